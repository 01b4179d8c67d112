# Shared by the Tcl suites: tcltest, the test locations, and an exit status
# that tells CTest whether anything failed.
package require tcltest 2
namespace import ::tcltest::*
configure -verbose {error}

set QV_BIN $env(QV_BIN)
set QV_TEST_SRC $env(QV_TEST_SRC)
set QV_FIXTURES [file join $QV_TEST_SRC fixtures]

proc qvtest_done {} {
    set failed $::tcltest::numTests(Failed)
    cleanupTests
    exit [expr {$failed > 0}]
}
