# @(#) lock 1.3 2027-01-03 -- one run at a time over the results a run shares
#
# Two runs over one tree would write the same result files, the link
# results and the cache, and each would report a mixture. A run holds
# qvreport.lock in the directory of the link results (the calling
# directory, or --results-dir) and, with --incremental, in the cache
# directory: a file made only if it is not there, naming the process that
# holds it. A second run waits for it a bounded time (QVREPORT_LOCK_WAIT
# seconds, 60 unless set), then is refused with status 2, naming the
# holder. A lock whose process is gone (a killed run) is taken over.

namespace eval qv {
    variable locks {}          ;# the lock files this run holds
    variable lockWaitDefault 60
}

# The seconds a run waits for a lock.
proc qv::lockWait {} {
    global env
    variable lockWaitDefault
    if {[info exists env(QVREPORT_LOCK_WAIT)]} {
        set w $env(QVREPORT_LOCK_WAIT)
        if {[string is double -strict $w] && $w >= 0} {
            return $w
        }
        puts stderr "qvreport: QVREPORT_LOCK_WAIT is not a number of seconds: '$w'; waiting $lockWaitDefault"
    }
    return $lockWaitDefault
}

# The directories whose lock this run takes, each once.
proc qv::lockDirs {} {
    variable opt
    set dirs [list [file normalize [file dirname [resultName spec .qve]]]]
    if {$opt(incremental) && !$opt(nocheck)} {
        lappend dirs [file normalize $opt(cachedir)]
    }
    return [lsort -unique $dirs]
}

proc qv::lockTakeAll {} {
    foreach dir [lockDirs] {
        lockTake [file join $dir qvreport.lock]
    }
}

# What a lock file says of its holder: {pid host since}, or {} when it
# cannot be read (being written, or just gone).
proc qv::lockHolder {path} {
    if {[catch {openFile $path r} in]} {
        return {}
    }
    set text [read $in]
    close $in
    if {![regexp {^process (\d+) on (\S+) since (.+)\n$} $text -> pid host since]} {
        return {}
    }
    return [list $pid $host $since]
}

# 1 when the holder is a process of this machine that no longer runs (one
# of another user that runs cannot be signalled either).
proc qv::lockStale {holder} {
    lassign $holder pid host
    if {$host ne [info hostname] || ![catch {kill 0 $pid} msg]} {
        return 0
    }
    return [string match -nocase "*no such process*" $msg]
}

proc qv::lockTake {path} {
    variable locks
    set me "process [pid] on [info hostname] since [clock format [clock seconds] -format {%Y-%m-%d %H:%M:%S}]\n"
    set deadline [expr {[clock milliseconds] + int([lockWait] * 1000)}]
    while 1 {
        if {![catch {openFile $path {WRONLY CREAT EXCL}} out]} {
            puts -nonewline $out $me
            close $out
            lappend locks $path
            lockExitHook
            return
        }
        if {[lindex $::errorCode 1] ne "EEXIST"} {
            # A directory this run may not write (a report on a read-only
            # tree) has no writer to keep out.
            if {[lindex $::errorCode 1] in {EACCES EROFS EPERM}} return
            puts stderr "qvreport: cannot make the lock '$path': $out"
            exit 2
        }
        set holder [lockHolder $path]
        if {$holder ne {} && [lockStale $holder]} {
            # Renamed first: of two runs that found it stale, one takes it over.
            set aside $path.stale.[pid]
            if {![catch {file rename $path $aside}]} {
                if {[lockHolder $aside] eq $holder} {
                    file delete $aside
                } else {
                    catch {file rename $aside $path}
                }
            }
            continue
        }
        if {[clock milliseconds] >= $deadline} {
            set who "another run"
            if {$holder ne {}} {
                lassign $holder pid host since
                set who "process $pid on $host (since $since)"
            }
            puts stderr "qvreport: '$path' is held by $who: this run waited [lockWait] seconds for it and gives up"
            exit 2
        }
        after 100
    }
}

proc qv::lockRelease {} {
    variable locks
    foreach path $locks {
        catch {file delete $path}
    }
    set locks {}
}

# The locks go with the run, however it ends.
proc qv::lockExitHook {} {
    if {[info commands ::qv::exitHeld] ne ""} return
    rename ::exit ::qv::exitHeld
    proc ::exit {{code 0}} {
        qv::lockRelease
        qv::exitHeld $code
    }
}
