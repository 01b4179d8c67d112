# @(#) qvreport 1.1 2026-12-20 -- the main report script
# qvreport [report options] [checker options] file ...

proc qv_usage {chan} {
    puts $chan "usage: qvreport \[report options\] \[checker options\] file ..."
    puts $chan ""
    puts $chan "Checks C source files for portability and conformance to"
    puts $chan "ANSI/ISO C, POSIX and XPG4, and reports what it finds."
}

if {$argc == 0 || [lindex $argv 0] in {--help -h}} {
    qv_usage stdout
    exit 0
}
qv_usage stderr
exit 2
