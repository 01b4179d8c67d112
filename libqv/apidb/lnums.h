// The local-variable numbers of the symbol file being loaded, each bound
// to the definition that introduced it: a table of its own, probed at
// every local definition and use.
#ifndef QV_APIDB_LNUMS_H
#define QV_APIDB_LNUMS_H

#include <cstddef>
#include <vector>

struct LocalBinding;

struct LocalNum {
    long number;
    LocalBinding *binding;  // null while the binding could not be made
    bool used;
};

struct LocalNums {
    std::vector<LocalNum> slots;  // open addressing, a power of two long
    size_t count = 0;
};

// The entry of a number, created if absent (then *isNew is 1); null when
// the table cannot grow.
LocalNum *localNumEntry(LocalNums *nums, long number, int *isNew);
// The entry of a number, or null.
LocalNum *localNumFind(LocalNums *nums, long number);
// Forgets every number and releases the bindings.
void localNumsClear(LocalNums *nums);

#endif
