// DArray: a contiguous block of fixed-size elements that grows by a fixed
// number of elements at a time. Elements are copied in byte for byte; users
// read count and data directly and index the block themselves.
#ifndef QV_DARRAY_H
#define QV_DARRAY_H

struct DArray {
    int elementSize;
    int growBy;
    int capacity;
    int count;
    char *data;
    char *next;
};

int DArrayInit(DArray *da, int elementSize, int growBy, int initialCapacity);
DArray *DArrayCreate(int elementSize, int growBy, int initialCapacity);
void DArrayFree(DArray *da);
void DArrayDestroy(DArray *da);
int DArrayResize(DArray *da);
int DArrayAddElement(DArray *da, const void *element);

// Element i of an array of T.
template <typename T> inline T *DArrayAt(const DArray *da, int i)
{
    return reinterpret_cast<T *>(da->data) + i;
}

#endif
