# @(#) workers 1.3 2026-12-21 -- --jobs: the child processes that check, and their side

namespace eval qv {
    variable workers         ;# --jobs: running child -> what it checks
    variable workerDone 0    ;# set by each child that ends
    variable workerRelay {}  ;# the relay of their messages, under the progress line
    variable workersFatal 0  ;# a child met a fatal error of the driver
}

# What every check of the run shares: a checker that dies is the failure of
# its file alone (qvcc records it in that file's results), and each check
# has a memory limit, which the driver and the checker server read from the
# environment: --check-memory, or half the machine's memory shared by the
# jobs (1 GB at least), so that runaway growth ends one check and not the
# machine.
proc qv::checkSetup {} {
    variable opt
    set ::qvcc_keepgoing 1
    set limit $opt(checkmemory)
    if {$limit eq "" && ![catch {open /proc/meminfo} ch]} {
        # A floor, so that many jobs do not stop checks of a common size.
        if {[regexp -line {^MemTotal:\s+([0-9]+) kB} [read $ch] -> kb]} {
            set half [expr {$kb * 1024 / 2}]
            set limit [expr {max($half / $opt(jobs), min($half, 1 << 30))}]
        }
        close $ch
    }
    if {$limit ne ""} {
        set ::env(QV_CHECK_MEMORY) $limit
    }
}

# --jobs: opt(jobs) child qvreport processes, each taking one unit of qvcc
# words at a time on its standard input and answering the unit's status on
# its standard output; a child is given the next unit as soon as it answers,
# so that large files do not hold up a share of small ones. The words never
# pass through a command line, so nothing in them can act as a redirection
# of the pipeline. The files of each unit that answered (unitFiles: unit ->
# its files) have their results loaded once the idle children have their
# next units, while the others check. Answers the combined checker status
# once every unit is answered; workersEnd waits for the children to end.
proc qv::runWorkers {units unitFiles} {
    variable opt
    variable workers
    variable workerDone
    variable workerRelay
    variable workersFatal
    set workers [dict create]
    set status 0
    set workersFatal 0
    set queue $units
    set ended {}
    set n [expr {min($opt(jobs), [llength $units])}]
    # Under the progress line the children's messages come through a relay.
    set workerRelay [expr {[progressWanted] ? [relayOpen] : {}}]
    set errors [expr {$workerRelay eq {} ? "stderr" : [lindex $workerRelay 1]}]
    for {set i 0} {$i < $n} {incr i} {
        set pipe [workerStart $errors]
        fconfigure $pipe -buffering line -blocking 0
        # Its first unit at once: it starts checking while the next
        # children are being started.
        set queue [lassign $queue words]
        puts $pipe $words
        dict set workers $pipe [dict create out "" busy 1 unit $words ending 0]
        fileevent $pipe readable [list qv::workerOutput $pipe]
    }
    if {$workerRelay ne {}} {
        close $errors
        progressStart [llength $units]
    }
    # Until every unit is answered; the children then end on their own,
    # and workersEnd takes how (after what the last answer lets go on).
    set checking [dict size $workers]
    while {$checking > 0} {
        dict for {pipe w} $workers {
            if {[dict exists $w code] || [dict get $w busy]} continue
            if {$queue eq {}} {
                # No more work: the child ends when its input does.
                chan close $pipe write
                dict set workers $pipe busy 1
                dict set workers $pipe ending 1
                incr checking -1
                continue
            }
            set queue [lassign $queue words]
            puts $pipe $words
            dict set workers $pipe busy 1
            dict set workers $pipe unit $words
        }
        if {$checking == 0} break
        if {$ended eq {}} {
            vwait qv::workerDone
        } else {
            loadReady $ended
            set ended {}
            # What came in meanwhile is taken without a wait.
            update
        }
        set status [expr {$status | [workersAnswered checking ended $unitFiles]}]
    }
    loadReady $ended
    return $status
}

# The answers the children have given, each a unit checked, whose files
# are added to the variable endedVar; a child that ended is taken off, its
# failure said (checkingVar counts those still checking). Answers the
# combined status of the answers.
proc qv::workersAnswered {checkingVar endedVar unitFiles} {
    variable workers
    variable workersFatal
    upvar 1 $checkingVar checking $endedVar ended
    set status 0
    dict for {pipe w} $workers {
        set out [dict get $w out]
        while {[regexp {^qvcc_status (\d+)\n(.*)$} $out -> s out]} {
            set status [expr {$status | $s}]
            dict set workers $pipe busy 0
            progressDone [dict get $w unit]
            lappend ended {*}[dict get $unitFiles [dict get $w unit]]
            dict set workers $pipe unit {}
        }
        dict set workers $pipe out $out
        if {![dict exists $w code]} continue
        set unit [dict get $workers $pipe unit]
        if {![dict get $w ending]} {
            incr checking -1
        }
        dict unset workers $pipe
        set code [dict get $w code]
        # The unit it had not answered for names what was lost.
        set what "a checking job"
        if {$unit ne {}} {
            set what "the check of '[lindex $unit end]'"
        }
        if {$code == 127} {
            set workersFatal 1
        } elseif {[dict exists $w signal]} {
            toolError "$what was cut short: its job was killed ([dict get $w signal])"
        } elseif {$code != 0 || $unit ne {}} {
            toolError "$what failed (status $code)"
        }
    }
    return $status
}

# Once every unit is answered: waits for the children to end, says how
# those that failed did, and ends the progress line. A child that ended
# without answering met a fatal error of the driver (already shown): the
# run then ends as it would have serially.
proc qv::workersEnd {} {
    variable workers
    variable workerRelay
    variable workersFatal
    set checking 0
    set ended {}
    workersAnswered checking ended {}
    while {[dict size $workers] > 0} {
        vwait qv::workerDone
        workersAnswered checking ended {}
    }
    if {$workerRelay ne {}} {
        relayClose [lindex $workerRelay 0]
        progressEnd
    }
    if {$workersFatal} {
        exit 127
    }
}

proc qv::workerOutput {pipe} {
    variable workers
    variable workerDone
    dict with workers $pipe {
        append out [read $pipe]
    }
    if {[eof $pipe]} {
        fileevent $pipe readable {}
        fconfigure $pipe -blocking 1
        lassign [workerClose $pipe] code signal
        if {$signal ne ""} {
            dict set workers $pipe signal $signal
        }
        dict set workers $pipe code $code
    }
    incr workerDone
}

# A child qvreport that takes units of qvcc words (see workerMain), its
# messages going to the channel errors.
proc qv::workerStart {errors} {
    variable opt
    return [open |[list [pipelineWord [info nameofexecutable]] --worker \
        [pipelineWord $opt(resultsdir)] 2>@$errors] r+]
}

# A path as a word of a pipeline (open |, exec), where a word that begins
# with <, >, 2> or | would be taken for a redirection: every relative path
# gets a leading ./ (so that the other side can take exactly one off), an
# absolute one, or none, is as it is.
proc qv::pipelineWord {path} {
    if {$path eq "" || [file pathtype $path] ne "relative"} {
        return $path
    }
    return ./$path
}

# Opens a file by its path: a relative path that begins with | would be
# taken by open for a command to run.
proc qv::openFile {path args} {
    if {[string index $path 0] eq "|"} {
        set path ./$path
    }
    return [open $path {*}$args]
}

# Closes a child's pipe: answers its exit code (255 when it did not exit)
# and the signal that killed it, or "".
proc qv::workerClose {pipe} {
    if {![catch {close $pipe} msg opts]} {
        return {0 {}}
    }
    set ec [dict get $opts -errorcode]
    switch -- [lindex $ec 0] {
        CHILDSTATUS {return [list [lindex $ec 2] {}]}
        CHILDKILLED {return [list 255 [lindex $ec 2]]}
    }
    return {255 {}}
}

# The child's side: reads units of qvcc words, one Tcl list each, from
# standard input until it ends, checks each and answers its status. Its
# results go where the parent's do.
proc qv::workerMain {resultsDir} {
    # As the parent named it: the ./ of pipelineWord off.
    if {[string match ./* $resultsDir]} {
        set resultsDir [string range $resultsDir 2 end]
    }
    set ::qvcc_resultdir $resultsDir
    set ::qvcc_keepgoing 1
    # The words are bytes, as the parent wrote them (standard input was
    # opened in the locale's encoding, before names became bytes).
    fconfigure stdin -encoding [encoding system]
    set unit ""
    while {[gets stdin line] >= 0} {
        append unit $line \n
        if {![info complete $unit]} continue
        set words $unit
        set unit ""
        if {[llength $words] == 0} continue
        set status [runQvcc $words]
        puts "qvcc_status $status"
        flush stdout
    }
    exit 0
}
