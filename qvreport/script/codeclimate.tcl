# @(#) codeclimate 1.3 2027-01-03 -- the findings as a Code Climate report, for GitLab's Code Quality
#
# A JSON array of issues, each with its description, check name, severity,
# fingerprint and location. GitLab keeps an issue across pipelines by its
# fingerprint, so that is the baseline's fingerprint of the finding, made
# unique where one line holds the same finding twice.

namespace eval qv {}

# The issues are written one by one as they are made. Equal fingerprints
# are of one file (the file is part of what is fingerprinted), so the
# fingerprints met are kept for one file at a time.
proc qv::report_codeclimate {} {
    variable out
    jsonStart
    set seen [dict create]
    set file ""
    set sep ""
    jput "\["
    foreach n [inPlaceOrder [reportedRecords]] {
        set d [diagnostic $n]
        if {[dict get $d file] ne $file} {
            set file [dict get $d file]
            set seen [dict create]
        }
        set fp [fingerprintOf $n]
        dict incr seen $fp
        if {[dict get $seen $fp] > 1} {
            append fp -[dict get $seen $fp]
        }
        jput $sep[codeClimateIssue $d $fp]
        set sep ,
    }
    puts $out "\]"
}

proc qv::codeClimateIssue {d fp} {
    set severity [dict get {Warning minor Error major Fatal critical} [dict get $d type]]
    return [json::write object \
        type [jstr issue] \
        check_name [jstr [dict get $d id]] \
        description [jstr [dict get $d message]] \
        categories [jstrings [codeClimateCategories [dict get $d class]]] \
        severity [jstr $severity] \
        fingerprint [jhex $fp] \
        location [json::write object path [jstr [dict get $d file]] \
            lines [json::write object begin [expr {max(1, [dict get $d line])}]]]]
}

# Code Climate's categories for a class of finding.
proc qv::codeClimateCategories {class} {
    switch -- $class {
        Syntax - Implementation {return {"Bug Risk"}}
        Portability - Standards - CodeSet {return {Compatibility}}
        default {return {Style}}
    }
}
