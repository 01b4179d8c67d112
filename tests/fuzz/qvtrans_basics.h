// Control of the in-process translator helpers (qvtrans_basics.cpp).
#ifndef QV_FUZZ_QVTRANS_BASICS_H
#define QV_FUZZ_QVTRANS_BASICS_H

#include <string>

namespace fz {

// What fault throws: the message of the banner.
struct qvtrans_fault {
    std::string message;
};

// While on, every block the helpers hand out belongs to the database being
// read; qvtrans_release gives all of them back.
void qvtrans_keep(bool on);
void qvtrans_release();

} // namespace fz

#endif
