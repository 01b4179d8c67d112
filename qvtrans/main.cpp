// qvtrans INPUT DATABASE: turns a checker's raw error stream into error
// records, written with the stream's text lines to standard error.
#include "basics.h"
#include "database.h"
#include "input.h"
#include "output.h"

#include <cstdio>

using namespace qvtrans;

int main(int argc, char **argv)
{
    tot_out = stderr;

    if (argc != 3)
        fault("2 Parameters expected: Input file & Database file");
    FILE *input = std::fopen(argv[1], "r");
    if (input == nullptr) {
        std::snprintf(sp_buff, sizeof sp_buff, "Cannot open input file %s", argv[1]);
        fault(sp_buff);
    }
    FILE *dump = std::fopen(argv[2], "r");
    if (dump == nullptr) {
        std::snprintf(sp_buff, sizeof sp_buff, "Cannot open database file %s", argv[2]);
        fault(sp_buff);
    }
    std::setvbuf(input, nullptr, _IOFBF, 1 << 16);
    read_database(dump);
    file_in = input;

    int status = 0;
    error e;
    while (input_next_error(&e))
        if (LKF_tot(&e) == 0)
            status |= 1;
    out_flush();
    return status;
}
