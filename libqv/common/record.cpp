#include "common/record.h"

void recordNumber(RecordWriter *w, int f, unsigned long n)
{
    char digits[24];
    size_t k = 0;
    do {
        digits[k++] = (char)('0' + n % 10);
        n /= 10;
    } while (n != 0);
    for (; w->field < f; w->field++)
        *w->out++ = REC_SEP;
    while (k > 0)
        *w->out++ = digits[--k];
}

char *recordLineCounts(char *out, const char *file, const int counts[4])
{
    RecordWriter w;
    recordBegin(&w, out);
    recordField(&w, REC_FILE, file);
    recordFieldRaw(&w, REC_TYPE, REC_LINECOUNTS, sizeof REC_LINECOUNTS - 1);
    for (int i = 0; i < 4; i++) {
        if (i > 0)
            *w.out++ = ' ';
        int c = counts[i];
        if (c < 0) {
            *w.out++ = '-';
            recordNumber(&w, REC_COUNTS, (unsigned long)-(long)c);
        } else {
            recordNumber(&w, REC_COUNTS, (unsigned long)c);
        }
    }
    return recordEnd(&w);
}
