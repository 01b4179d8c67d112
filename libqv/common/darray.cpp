#include "common/darray.h"

#include <climits>
#include <cstdlib>
#include <cstring>

int DArrayInit(DArray *da, int elementSize, int growBy, int initialCapacity)
{
    // malloc(0) may answer NULL; ask for at least one byte so that success is certain.
    size_t bytes = (size_t)elementSize * (size_t)initialCapacity;
    char *block = static_cast<char *>(std::malloc(bytes ? bytes : 1));
    if (block == nullptr)
        return 0;
    da->elementSize = elementSize;
    da->growBy = growBy;
    da->capacity = initialCapacity;
    da->count = 0;
    da->data = block;
    da->next = block;
    return 1;
}

DArray *DArrayCreate(int elementSize, int growBy, int initialCapacity)
{
    DArray *da = static_cast<DArray *>(std::malloc(sizeof(DArray)));
    if (da == nullptr)
        return nullptr;
    if (!DArrayInit(da, elementSize, growBy, initialCapacity)) {
        std::free(da);
        return nullptr;
    }
    return da;
}

void DArrayFree(DArray *da)
{
    std::free(da->data);
    da->data = nullptr;
    da->next = nullptr;
    da->count = 0;
}

void DArrayDestroy(DArray *da)
{
    if (da == nullptr)
        return;
    std::free(da->data);
    std::free(da);
}

int DArrayResize(DArray *da)
{
    // A growth that adds no room would let the append write past the block.
    if (da->data == nullptr || da->growBy < 1 || da->capacity > INT_MAX - da->growBy)
        return 0;
    int capacity = da->capacity + da->growBy;
    size_t bytes = (size_t)capacity * (size_t)da->elementSize;
    char *block = static_cast<char *>(std::realloc(da->data, bytes ? bytes : 1));
    if (block == nullptr)
        return 0;
    da->capacity = capacity;
    da->data = block;
    da->next = block + (size_t)da->count * (size_t)da->elementSize;
    return 1;
}

int DArrayAddElement(DArray *da, const void *element)
{
    // A released array has no block to write into.
    if (da->data == nullptr || (da->count == da->capacity && !DArrayResize(da)))
        return -1;
    if (element != nullptr)
        std::memcpy(da->next, element, (size_t)da->elementSize);
    da->count++;
    da->next += da->elementSize;
    return da->count;
}
