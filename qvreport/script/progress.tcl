# @(#) progress 1.3 2026-12-21 -- the progress line on a terminal while files are checked
#
# One line on standard error, rewritten in place: the files checked of all,
# and the seconds gone. Only on a terminal, never with --quiet, so that logs
# and pipes get nothing of it. What the checks themselves write on standard
# error comes through the relay, so that it never lands inside the line.

namespace eval qv {
    variable progress {}        ;# total done start timer, while the line is shown
    variable relayed            ;# relay -> what it has read of a line so far
    array set relayed {}
}

# QVREPORT_TRACE=FILE: a line a step of the run, appended to FILE, with
# the microseconds of the clock: "ready F" when F's results are there (the
# report learns that its check ended, or they are reused), "loaded F" once
# they are loaded, "linking F" when its link file goes to the link step,
# "settled" once the completion records are written, "linked" once the
# link step has ended, "writing" as the report begins, "done" as the run
# ends. What a run overlaps, and what is left after its
# last check, can be read from it.
proc qv::traceStep {args} {
    variable traceTo
    if {![info exists traceTo]} {
        set traceTo ""
        if {[info exists ::env(QVREPORT_TRACE)] && [catch {open $::env(QVREPORT_TRACE) a} traceTo]} {
            set traceTo ""
        }
    }
    if {$traceTo ne ""} {
        puts $traceTo "[clock microseconds] [join $args]"
        flush $traceTo
    }
}

proc qv::progressWanted {} {
    variable opt
    if {$opt(quiet) || [catch {fstat stderr tty} tty]} {
        return 0
    }
    return $tty
}

proc qv::progressStart {total} {
    variable progress
    set progress [dict create total $total done 0 half 0 start [clock milliseconds] timer ""]
    progressTick
}

proc qv::progressText {} {
    variable progress
    set secs [expr {([clock milliseconds] - [dict get $progress start]) / 1000}]
    set half [dict get $progress half]
    set note [expr {$half > 0 ? ", $half half-checked" : ""}]
    return "checked [dict get $progress done]/[dict get $progress total] files$note, $secs s"
}

proc qv::progressDraw {} {
    puts -nonewline stderr "\r[progressText]\033\[K"
    flush stderr
}

# Redraws the line every second, so that the time goes on between files.
proc qv::progressTick {} {
    variable progress
    progressDraw
    dict set progress timer [after 1000 qv::progressTick]
}

# A unit of words is checked: its files count as done, and as half-checked
# when the checker said it stopped early in one.
proc qv::progressDone {{words {}}} {
    variable progress
    if {$progress ne ""} {
        dict incr progress done
        foreach w $words {
            if {[string match -* $w] || [catch {open [resultName $w .qve] r} in]} {
                continue
            }
            set stopped [string match *TCHK_CHECK_STOPPED* [read $in]]
            close $in
            if {$stopped} {
                dict incr progress half
            }
        }
        progressDraw
    }
}

proc qv::progressEnd {} {
    variable progress
    if {$progress ne ""} {
        after cancel [dict get $progress timer]
        set progress {}
        puts -nonewline stderr "\r\033\[K"
        flush stderr
    }
}

# The read end of a pipe the checks write their standard error to: whole
# lines go out above the progress line.
proc qv::relayOpen {} {
    lassign [chan pipe] in out
    fconfigure $in -blocking 0 -translation binary
    fileevent $in readable [list qv::relayRead $in]
    return [list $in $out]
}

proc qv::relayRead {in} {
    variable relayed
    variable progress
    append relayed($in) [read $in]
    set end [string last \n $relayed($in)]
    if {$end >= 0 || [eof $in]} {
        if {[eof $in]} {set end [expr {[string length $relayed($in)] - 1}]}
        set lines [string range $relayed($in) 0 $end]
        set relayed($in) [string range $relayed($in) [expr {$end + 1}] end]
        if {$lines ne ""} {
            if {$progress ne ""} {
                puts -nonewline stderr "\r\033\[K"
            }
            fconfigure stderr -translation binary
            puts -nonewline stderr $lines
            fconfigure stderr -translation auto
            if {$progress ne ""} {
                progressDraw
            }
            flush stderr
        }
    }
    if {[eof $in]} {
        fileevent $in readable {}
        close $in
        unset relayed($in)
    }
}

# Reads what is left once the checks are done.
proc qv::relayClose {in} {
    if {$in in [chan names]} {
        fconfigure $in -blocking 1
        qv::relayRead $in
    }
}
