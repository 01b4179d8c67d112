# @(#) triage 1.3 2027-01-03 -- what the report keeps of the shown records: suppressions, the baseline, the change
#
# The text, the page and the exit status take the reported records: those
# the filter shows, less the suppressed ones, with --baseline those the
# baseline holds, and with --diff or --changed-since those outside the
# change. JSON and SARIF keep every shown record and say of each what
# became of it.

namespace eval qv {
    # Record number -> {suppressions state outside}, only for the records
    # where one of them is not the plain case ({} "" 0): most records keep
    # no entry, so that a large report does not hold one per finding.
    variable triaged
    variable reported           ;# the reported records, once made
}

# The suppression files and the baseline, read before the check, so that a
# bad line stops the run before it costs anything.
proc qv::readTriageFiles {} {
    variable opt
    foreach path $opt(suppressions) {
        readSuppressions $path
    }
    if {$opt(baseline) ne ""} {
        readBaseline $opt(baseline)
    }
    readChange
}

proc qv::triage {} {
    variable triaged
    variable opt
    if {[info exists triaged]} {
        return $triaged
    }
    set triaged [dict create]
    set change [changeGiven]
    foreach n [shownRecords] {
        set t [list [suppressionsOf $n] [baselineStateOf $n] \
            [expr {$change && ![inChange $n]}]]
        if {$t ne {{} {} 0}} {
            dict set triaged $n $t
        }
    }
    return $triaged
}

# What became of shown record n: {suppressions state outside}.
proc qv::triageOf {n} {
    set t [triage]
    # A lookup would give the number its string form (fresh).
    if {[dict size $t] == 0} {
        return {{} {} 0}
    }
    set n [fresh $n]
    return [expr {[dict exists $t $n] ? [dict get $t $n] : {{} {} 0}}]
}

proc qv::reportedRecords {} {
    variable reported
    if {[info exists reported]} {
        return $reported
    }
    set t [triage]
    if {[dict size $t] == 0} {
        set reported [shownRecords]
        return $reported
    }
    set reported {}
    foreach n [shownRecords] {
        if {![dict exists $t [fresh $n]]} {
            lappend reported $n
            continue
        }
        lassign [dict get $t [fresh $n]] suppressions state outside
        if {$suppressions eq {} && $state ne "unchanged" && !$outside} {
            lappend reported $n
        }
    }
    return $reported
}

proc qv::suppressionsOfShown {n} {
    return [lindex [triageOf $n] 0]
}

# 1 when a change is given and record n is not about it.
proc qv::outsideChange {n} {
    return [lindex [triageOf $n] 2]
}

# The counts of the triage: suppressed, of which inSource and external
# (a record both ways counts as inSource); with a baseline, new and
# unchanged among the others, and absent (the baseline's findings no record
# has now).
proc qv::triageCounts {} {
    variable opt
    set counts [dict create suppressed 0 inSource 0 external 0]
    set states [dict create new 0 unchanged 0]
    set outside 0
    dict for {n t} [triage] {
        lassign $t suppressions state away
        incr outside $away
        if {$suppressions ne {}} {
            dict incr counts suppressed
            dict incr counts [dict get [lindex $suppressions 0] kind]
        } elseif {$state ne ""} {
            dict incr states $state
        }
    }
    if {$opt(baseline) ne ""} {
        dict set states absent [baselineAbsent]
        set counts [dict merge $counts $states]
    }
    if {[changeGiven]} {
        dict set counts outsideChange $outside
    }
    return $counts
}

# The summary's lines of the triage; none when it hid nothing.
proc qv::triageLines {} {
    variable opt
    set c [triageCounts]
    set lines {}
    if {[dict get $c suppressed] > 0} {
        set parts {}
        if {[dict get $c inSource] > 0} {lappend parts "[dict get $c inSource] in the source"}
        if {[dict get $c external] > 0} {lappend parts "[dict get $c external] by the suppression file"}
        lappend lines "Suppressed: [plural [dict get $c suppressed] diagnostic] ([join $parts {, }])"
    }
    if {[dict exists $c new]} {
        lappend lines "Against the baseline: [dict get $c new] new,\
            [dict get $c unchanged] unchanged (not shown), [dict get $c absent] gone"
    }
    if {[dict exists $c outsideChange]} {
        lappend lines [changeLine [dict get $c outsideChange]]
    }
    return $lines
}

# The end of a run: --write-baseline saves the findings the report shows
# when no baseline hides any. A run whose check failed has not seen them
# all: the baseline stays as it was.
proc qv::finishTriage {} {
    variable opt
    variable toolFailure
    if {$opt(writebaseline) ne "" && $toolFailure} {
        puts stderr "qvreport: the baseline '$opt(writebaseline)' is left as it was: the check failed"
    } elseif {$opt(writebaseline) ne ""} {
        set records {}
        foreach n [shownRecords] {
            if {[lindex [triageOf $n] 0] eq {}} {
                lappend records $n
            }
        }
        writeBaseline $opt(writebaseline) $records
    }
}
