# @(#) check 1.3 2026-12-21 -- checking the files: qvcc calls, groups of options, the link step

namespace eval qv {
    variable checked {}      ;# files handed to the checker in this run
    variable reused {}       ;# files whose earlier results were reused
    variable linked 0        ;# 1 when the link step's spec.qve belongs to this report
    variable linkChild ""    ;# the running link step
    variable resultStems [dict create] ;# file -> where its results lie, when found there (collect)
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
    # Results being rewritten are incomplete until the check has ended.
    foreach f $checked {
        recordDrop $f
    }
    # With every file reused the link step still runs: the spec.qve there
    # may be the link of other files.
    set linked [runChecks $checked $reused]
}

# Once the checked files' results are final (the policies have written
# their records into them): their completion records, then the cache,
# which takes only results this run wrote or verified. A run that failed
# records none.
proc qv::resultsSettled {} {
    variable opt
    variable checked
    variable toolFailure
    if {$opt(nocheck)} return
    cacheClockNow
    if {!$toolFailure} {
        foreach f $checked {
            recordWrite $f
        }
    }
    if {$opt(incremental)} {
        cacheChecked $checked
        cacheWrite
    }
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
# child processes) is checked with -c, and the link step then runs once over
# the link files of all files, those of reused results included. Answers 1
# when the link step ran.
proc qv::runChecks {todo reused} {
    variable opt
    if {$todo eq {}} {
        return [linkStep]
    }
    set groups [dict create]
    foreach f $todo {
        dict lappend groups [fileOptions $f] [operand $f]
    }
    # The progress line counts files as child processes answer them.
    set workers [expr {$opt(jobs) > 1 || [progressWanted]}]
    set together [expr {!$workers && [fileLinesShown]}]
    if {$together && [dict size $groups] == 1} {
        set words [lindex [dict keys $groups] 0]
        lappend words {*}[dict get $groups $words]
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
    set units {}
    dict for {opts files} $groups {
        set words [compileWords $opts]
        if {$together} {
            lappend units [concat $words $files]
            continue
        }
        # One file a unit, under --jobs the largest first, so that the jobs
        # end together.
        foreach f $files {
            lappend units [list [file size $f] [concat $words [list $f]]]
        }
    }
    if {!$together && !$workers} {
        set units [lmap u $units {lindex $u 1}]
    } elseif {$workers} {
        set units [lmap u [lsort -integer -decreasing -index 0 $units] {lindex $u 1}]
    }
    set status 0
    if {!$workers} {
        foreach words $units {
            set status [expr {$status | [runQvcc $words]}]
        }
    } else {
        set status [runWorkers $units]
    }
    checkerStatus $status
    return [linkStep]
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
    if {$linkChild eq ""} return
    set answer [read $linkChild]
    set pipe $linkChild
    set linkChild ""
    lassign [workerClose $pipe] code signal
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
