# @(#) gcc 1.3 2027-01-03 -- the findings as a compiler prints them, one line each
#
# "file:line:column: warning: message [ID]": the form that vim's quickfix,
# Emacs' compilation mode and editors' problem matchers already read. Only
# the reported findings (not suppressed, not in the baseline), by file and
# line as a compiler meets them.

namespace eval qv {}

proc qv::report_gcc {} {
    variable out
    foreach d [byPlace [lmap n [reportedRecords] {diagnostic $n}]] {
        puts $out [gccLine $d]
    }
}

# Diagnostics by file, then line; one line's keep the order they were found in.
proc qv::byPlace {diags} {
    set keyed [lmap d $diags {list [dict get $d file] [dict get $d line] $d}]
    return [lmap k [lsort -dictionary -index 0 [lsort -integer -index 1 $keyed]] {lindex $k 2}]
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
