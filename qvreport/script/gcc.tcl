# @(#) gcc 1.3 2027-01-03 -- the findings as a compiler prints them, one line each
#
# "file:line:column: warning: message [ID]": the form that vim's quickfix,
# Emacs' compilation mode and editors' problem matchers already read. Only
# the reported findings (not suppressed, not in the baseline), by file and
# line as a compiler meets them.

namespace eval qv {}

proc qv::report_gcc {} {
    variable out
    foreach n [inPlaceOrder [reportedRecords]] {
        puts $out [gccLine [diagnostic $n]]
    }
}

proc qv::gccLine {d} {
    set place [dict get $d file]
    if {[dict get $d line] > 0} {
        append place :[dict get $d line]
        if {[dict get $d column] > 0} {
            append place :[dict get $d column]
        }
    }
    set kind [expr {[dict get $d type] eq "Warning" ? "warning" : "error"}]
    # A line a finding: control characters and line ends of a message would
    # break that, and a terminal would obey them.
    set message [regsub -all {[\x00-\x1f\x7f]+} [dict get $d message] " "]
    return "$place: $kind: $message \[[dict get $d id]\]"
}
