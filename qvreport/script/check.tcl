# @(#) check 1.3 2026-12-21 -- checking the files: qvcc calls, groups of options, the link step

namespace eval qv {
    variable checked {}      ;# files handed to the checker in this run
    variable reused {}       ;# files whose earlier results were reused
    variable linked 0        ;# 1 when the link step's spec.qve belongs to this report
    variable linkChild ""    ;# the running link step
    variable linkAnswer ""   ;# what it answered so far
    variable linkFeed {}     ;# while checks run: the list the link step reads (linkFeedStart)
    variable linkRelay ""    ;# the relay of its messages, under the progress line
    variable resultStems [dict create] ;# file -> where its results lie, when found there (collect)
    variable recordedEarly [dict create] ;# checked file -> its results' signatures, once its completion record is written
    variable recordFailed 0  ;# a completion record could not be written
}

# The result file of source f with extension ext: beside f, or under
# --results-dir as qvcc writes it ("spec" names the link step's), or where
# a results directory was found to hold it.
proc qv::resultName {f ext} {
    variable resultStems
    if {[dict exists $resultStems $f]} {
        return [dict get $resultStems $f]$ext
    }
    return [qvcc_resultname $f $ext]
}

# Before anything is written: a file named twice is checked once; two
# files whose results would share a name, or a file whose results cannot
# be written, make the run a usage error, since results lost in silence
# are worse than none.
proc qv::settleResults {} {
    variable opt
    set ::qvcc_resultdir $opt(resultsdir)
    if {$opt(resultsdir) ne ""} {
        if {[catch {file mkdir $opt(resultsdir)} msg]} {
            usageError "cannot create the results directory '$opt(resultsdir)': $msg"
        }
    }
    set seen [dict create]
    set files {}
    foreach f $opt(files) {
        set key [file normalize $f]
        if {[dict exists $seen $key]} continue
        dict set seen $key 1
        lappend files $f
    }
    set opt(files) $files
    if {$opt(nocheck)} return
    set owner [dict create]
    if {![compileOnly]} {
        dict set owner [file normalize [resultName spec .qve]] "the link step"
    }
    foreach f $files {
        set qve [resultName $f .qve]
        set key [file normalize $qve]
        if {[dict exists $owner $key]} {
            usageError "'$f' and [dict get $owner $key] would both write '$qve': check them in separate runs"
        }
        dict set owner $key '$f'
        set dir [file dirname $qve]
        if {[file isdirectory $dir] && ![file writable $dir]} {
            if {$opt(resultsdir) eq ""} {
                usageError "cannot write the results of '$f' in '$dir': use --results-dir=DIR"
            }
            usageError "cannot write the results of '$f' in '$dir'"
        }
    }
}

proc qv::compileOnly {} {
    variable opt
    return [expr {"-c" in $opt(ccopts)}]
}

# The results of f are complete when both files are there and, for the link
# step, the link file too.
proc qv::haveResults {f} {
    foreach ext [expr {[compileOnly] ? {.qve .qvs} : {.qve .qvs .k}}] {
        if {![file exists [resultName $f $ext]]} {
            return 0
        }
    }
    return 1
}

# 1 when the report takes the link step's results of an earlier check.
proc qv::earlierLink {} {
    return [expr {![compileOnly] && [file exists [resultName spec .qve]]}]
}

proc qv::checkFiles {} {
    variable opt
    variable checked
    variable reused
    variable linked
    if {$opt(nocheck)} {
        set reused $opt(files)
        if {[collected]} {
            # Results of compiles (qvcc-wrap), perhaps of several
            # directories: no link step ran over them as one.
            recordsVerify $opt(files)
            relocateCollected
            set linked [linkStep]
            return
        }
        set linked [earlierLink]
        recordsVerify [concat $opt(files) [expr {$linked ? "spec" : ""}]]
        return
    }
    set todo $opt(files)
    if {$opt(incremental)} {
        set todo {}
        foreach f $opt(files) {
            if {[cacheReuse $f]} {
                lappend reused $f
            } else {
                lappend todo $f
            }
        }
    }
    set checked $todo
    variable checkedSet [dict create]
    # Results being rewritten are incomplete until the check has ended.
    foreach f $checked {
        recordDrop $f
        dict set checkedSet $f 1
    }
    # With every file reused the link step still runs: the spec.qve there
    # may be the link of other files.
    set linked [runChecks $checked $reused]
}

# Once the checked files' results are final (the policies have written
# their records into them): their completion records, then the cache,
# which takes only results this run wrote or verified. A run that failed
# records none: those written as the files were loaded are taken back.
proc qv::resultsSettled {} {
    variable opt
    variable checked
    variable toolFailure
    variable recordedEarly
    variable recordFailed
    variable trusted
    if {$opt(nocheck)} return
    cacheClockNow
    if {!$toolFailure} {
        foreach f $checked {
            if {![dict exists $recordedEarly $f]} {
                recordWrite $f
            } elseif {$opt(incremental)} {
                # The cache keeps a signature only once it is old enough by
                # the clock read now: the signatures taken before the early
                # record's digests, when the files are still as they were.
                set sigs [dict get $recordedEarly $f]
                if {[resultSigs $f] eq $sigs} {
                    cacheNoteResults $f $sigs [dict get $trusted $f]
                }
            }
        }
    } else {
        dict for {f -} $recordedEarly {
            recordDrop $f
            dict unset trusted $f
        }
    }
    if {$recordFailed} {
        set toolFailure 1
    }
    if {$opt(incremental)} {
        cacheChecked $checked
        cacheWrite
    }
}

# A file's results are loaded: a checked file's are final, and their
# completion record is written now rather than at the end (its failure
# fails the run, but withholds no other file's record, as at the end); its
# link file goes to the link step.
proc qv::fileLoaded {f} {
    variable checkedSet
    variable recordedEarly
    variable recordFailed
    variable toolFailure
    if {[info exists checkedSet] && [dict exists $checkedSet $f] && !$toolFailure} {
        variable opt
        set sigs [expr {$opt(incremental) ? [resultSigs $f] : {}}]
        recordWrite $f
        if {$toolFailure} {
            set toolFailure 0
            set recordFailed 1
        } else {
            dict set recordedEarly $f $sigs
        }
    }
    linkFeed $f
}

# One qvcc call, with the driver's progress and warnings on standard error
# beside the other messages, so that standard output carries the report
# alone; a fatal error of the driver is said there too, and ends the run.
proc qv::runQvcc {words} {
    set ::qvcc_status 0
    set ::qvcc_messages stderr
    if {[catch {qvcc {*}$words} msg opts]} {
        if {[lrange [dict get $opts -errorcode] 0 1] ne {QVCC FATAL}} {
            return -options $opts $msg
        }
        puts stderr "qvreport: Error: $msg"
        exit 127
    }
    return $::qvcc_status
}

# Whether the driver's line per file ("/abs/path/file.c:", which it writes
# when a call checks several files) is wanted: on a terminal or with
# --verbose, never with --quiet. In a log it is noise: the files are then
# checked one a call.
proc qv::fileLinesShown {} {
    variable opt
    return [expr {!$opt(quiet) && ($opt(verbose) || (![catch {fstat stderr tty} tty] && $tty))}]
}

# The checker's bit 0 says it found errors (their records are in the .qve
# files); bit 256 that a result could not be written (the driver named the
# file); any other bit, that it or a program of the check failed.
proc qv::checkerStatus {status} {
    if {$status & 256} {
        toolError "some results could not be written: the report is incomplete"
    }
    if {$status & ~257} {
        toolError "the checker failed (status [expr {$status & ~256}])"
    }
}

# The words of a compile-only call: the options without an output name
# (which belongs to the link step) and with -c.
proc qv::compileWords {opts} {
    if {[compileOnly]} {
        return $opts
    }
    set words {}
    for {set i 0} {$i < [llength $opts]} {incr i} {
        set w [lindex $opts $i]
        if {$w eq "-o"} {
            incr i
            continue
        }
        if {[string match -o?* $w]} continue
        lappend words $w
    }
    if {"-c" ni $words} {
        lappend words -c
    }
    return $words
}

# A file name as an operand: one that looks like an option gets a leading ./
proc qv::operand {f} {
    if {[string match -* $f]} {
        return ./$f
    }
    return $f
}

# The driver's words for the link step that --link asks for.
proc qv::linkWords {} {
    variable opt
    return [expr {$opt(link) eq "all" ? {-X:link=all} : {}}]
}

# Checks the files of todo. Files that share their options are checked
# together; with one such group and one job, in a single call that links
# too. Otherwise every group (and, with --jobs, every share of a group, in
# child processes) is checked with -c, each file's results are loaded as
# its check ends (loadReady), and the link step, started with the checks,
# reads each file's link file then, those of reused results included.
# Answers 1 when the link step ran.
proc qv::runChecks {todo reused} {
    variable opt
    if {$todo eq {}} {
        return [linkStep]
    }
    set groups [dict create]
    foreach f $todo {
        dict lappend groups [fileOptions $f] $f
    }
    # The progress line counts files as child processes answer them.
    set workers [expr {$opt(jobs) > 1 || [progressWanted]}]
    set together [expr {!$workers && [fileLinesShown]}]
    if {$together && [dict size $groups] == 1} {
        set words [lindex [dict keys $groups] 0]
        lappend words {*}[lmap f [dict get $groups $words] {operand $f}]
        if {![compileOnly]} {
            foreach f $reused {
                lappend words [operand [resultName $f .k]]
            }
            lappend words {*}[linkWords]
        }
        if {![compileOnly]} {
            recordDrop spec
        }
        set status [runQvcc $words]
        checkerStatus $status
        if {![compileOnly]} {
            linkSettled $status
        }
        return [expr {![compileOnly]}]
    }
    # The files of each unit, by its words.
    set unitFiles [dict create]
    set units {}
    if {$together} {
        dict for {opts files} $groups {
            set unit [concat [compileWords $opts] [lmap f $files {operand $f}]]
            dict set unitFiles $unit $files
            lappend units $unit
        }
    } else {
        # One file a unit, in the order of the files.
        set words [dict create]
        dict for {opts files} $groups {
            set w [compileWords $opts]
            foreach f $files {
                dict set words $f $w
            }
        }
        foreach f $todo {
            set unit [concat [dict get $words $f] [list [operand $f]]]
            dict set unitFiles $unit [list $f]
            lappend units [list [file size $f] $unit]
        }
        set units [expr {$workers ? [jobOrder $units] : [lmap u $units {lindex $u 1}]}]
    }
    loadStart
    set fed [linkFeedStart]
    loadReady $reused
    set status 0
    if {!$workers} {
        foreach words $units {
            set status [expr {$status | [runQvcc $words]}]
            loadReady [dict get $unitFiles $words]
        }
    } else {
        set status [runWorkers $units $unitFiles]
    }
    # The link step's list ends with the last answer, before the children
    # have ended.
    set linked [expr {$fed ? [linkFeedEnd] : 0}]
    if {$workers} {
        workersEnd
    }
    checkerStatus $status
    if {$fed} {
        return $linked
    }
    return [linkStep]
}

# The order of --jobs units, each {size words}, one file a unit: the large
# files first, largest first, so that the jobs end together; the others
# (each at most a sixteenth of a job's share) in the order of the files,
# which is the order their results are loaded in, so that loading keeps up
# with the checks and the last checks to end are those of the last files.
proc qv::jobOrder {units} {
    variable opt
    set total 0
    foreach u $units {
        incr total [lindex $u 0]
    }
    set large [expr {$total / ($opt(jobs) * 16.0)}]
    set first {}
    set rest {}
    foreach u $units {
        if {[lindex $u 0] > $large} {
            lappend first $u
        } else {
            lappend rest [lindex $u 1]
        }
    }
    return [concat [lmap u [lsort -integer -decreasing -index 0 $first] {lindex $u 1}] $rest]
}

# The link step over the link files of every file, those of reused results
# included. It runs in a child process (a --jobs child given one unit)
# while the report reads the symbol files back, the other long part of the
# run's end; linkFinish waits for it. Answers 1 when it was started.
proc qv::linkStep {} {
    variable opt
    variable linkChild
    if {[compileOnly]} {
        return 0
    }
    # Through the pipe where there is one: a command line of every link
    # file passes the system's limit on a large tree.
    if {[linkFeedStart]} {
        foreach f $opt(files) {
            linkFeed $f
        }
        return [linkFeedEnd]
    }
    set links {}
    foreach f $opt(files) {
        set k [resultName $f .k]
        if {[file exists $k]} {
            lappend links [operand $k]
        }
    }
    if {$links eq {}} {
        return 0
    }
    # The build's link lines, where qvcc-wrap recorded them.
    if {[collected]} {
        lappend links {*}[programsOperand]
    }
    recordDrop spec
    set linkChild [workerStart stderr]
    puts $linkChild [concat $opt(ccopts) [linkWords] $links]
    chan close $linkChild write
    return 1
}

# The link step fed as checks end: a child (a --jobs child given one unit)
# started with the checks, whose one operand is a pipe (a FIFO named as a
# link file) on which the report names each file's link file, in the order
# of the files, once the file's results are there (linkFeed, from
# loadReady); the checker reads each as it is named and links once the
# pipe ends, so that only the link's resolution is left after the last
# check. The report holds the pipe open for reading and writing from the
# start: the checker's open never waits, and the pipe ends when the report
# does, however it ends. The checker removes the pipe's name once it holds
# it open, which tells the report that closing its end now ends the list
# rather than losing it. Answers 1 when the link step was started.
proc qv::linkFeedStart {} {
    variable opt
    variable linkChild
    variable linkFeed
    variable linkRelay
    if {[compileOnly] || [collected]} {
        return 0
    }
    # The temporary name reserves the pipe's beside it. Without a pipe the
    # link step runs after the checks.
    if {[catch {close [file tempfile stem link]}]} {
        return 0
    }
    set fifo $stem.k
    set made [expr {![catch {exec mkfifo -m 600 $fifo}]}]
    file delete $stem
    if {!$made || [catch {open $fifo {RDWR}} ch]} {
        file delete $fifo
        return 0
    }
    fconfigure $ch -translation binary -buffering full
    recordDrop spec
    # Under the progress line its messages come through a relay of its own,
    # which it holds until it ends.
    set relay [expr {[progressWanted] ? [relayOpen] : {}}]
    set linkChild [workerStart [expr {$relay eq {} ? "stderr" : [lindex $relay 1]}]]
    if {$relay ne {}} {
        close [lindex $relay 1]
        set linkRelay [lindex $relay 0]
    }
    puts $linkChild [concat $opt(ccopts) [linkWords] [list $fifo]]
    chan close $linkChild write
    fconfigure $linkChild -blocking 0
    set linkFeed [dict create fifo $fifo chan $ch]
    trace add execution ::exit enter qv::linkFeedGone
    return 1
}

# Names the link file of f, once f's results are there, to the link step.
proc qv::linkFeed {f} {
    variable linkFeed
    if {$linkFeed eq {} || [dict get $linkFeed chan] eq ""} return
    set k [resultName $f .k]
    if {![file exists $k]} return
    # A link step that ended early reads no more: the pipe would fill.
    if {[linkEnded]} {
        linkFeedClose
        return
    }
    set ch [dict get $linkFeed chan]
    if {[catch {
        puts -nonewline $ch [operand $k]\0
        flush $ch
    }]} {
        linkFeedClose
        return
    }
    traceStep linking $f
}

# 1 once the link step's child has ended; what it answered is kept.
proc qv::linkEnded {} {
    variable linkChild
    variable linkAnswer
    append linkAnswer [read $linkChild]
    return [eof $linkChild]
}

proc qv::linkFeedClose {} {
    variable linkFeed
    set ch [dict get $linkFeed chan]
    if {$ch ne ""} {
        catch {close $ch}
        dict set linkFeed chan ""
    }
}

# The last link file named: once the checker holds the pipe (or its step
# has ended), the pipe is closed, which ends the list. Answers 1.
proc qv::linkFeedEnd {} {
    variable linkFeed
    while {[file exists [dict get $linkFeed fifo]] && ![linkEnded]} {
        after 1
    }
    linkFeedClose
    linkFeedGone
    return 1
}

# The pipe's name goes with the run, whenever it ends (the checker removes
# it once it reads the list).
proc qv::linkFeedGone {args} {
    variable linkFeed
    if {$linkFeed ne {}} {
        file delete [dict get $linkFeed fifo]
        set linkFeed {}
    }
}

# A link step that went through records that its spec.qve is complete.
proc qv::linkSettled {status} {
    if {($status & ~1) == 0} {
        recordWrite spec
    }
}

# Waits for the link step and takes its status, as of a single call, which
# links too: bit 0 is errors found. A child that ends without its answer
# met a fatal error of the driver (already shown).
proc qv::linkFinish {} {
    variable linkChild
    variable linkAnswer
    variable linkRelay
    if {$linkChild eq ""} return
    # Its messages to their end first: a child held up writing them would
    # never answer.
    if {$linkRelay ne ""} {
        relayClose $linkRelay
        set linkRelay ""
    }
    fconfigure $linkChild -blocking 1
    # Its answer is all it has to say: the child's own end, which waits for
    # the link's memory to go, is not waited for.
    set answer $linkAnswer
    while {![regexp {^qvcc_status \d+\n$} $answer] && [gets $linkChild line] >= 0} {
        append answer $line \n
    }
    set pipe $linkChild
    set linkChild ""
    if {[regexp {^qvcc_status \d+\n$} $answer]} {
        fconfigure $pipe -blocking 0
        catch {close $pipe}
        set code 0
        set signal ""
    } else {
        append answer [read $pipe]
        lassign [workerClose $pipe] code signal
    }
    if {$signal ne ""} {
        toolError "the link step was cut short: its job was killed ($signal)"
        return
    }
    if {[regexp {^qvcc_status (\d+)\n$} $answer -> status]} {
        checkerStatus $status
        linkSettled $status
    } elseif {$code == 127} {
        exit 127
    } else {
        toolError "the link step failed (status $code)"
    }
}
