# @(#) process 1.3 2026-12-21 -- checking the files, compilation databases, jobs and loading the results

namespace eval qv {
    variable checked {}      ;# files handed to the checker in this run
    variable reused {}       ;# files whose earlier results were reused
    variable linked 0        ;# 1 when the link step's spec.qve belongs to this report
    variable displayName     ;# record file name -> the name shown
    array set displayName {}
    variable tempFiles {}    ;# removed at the end of the run
    variable fileOpts        ;# file -> its own checker options (compilation database)
    array set fileOpts {}
    variable workers         ;# --jobs: running child -> what it checks
    variable workerDone 0    ;# set by each child that ends
}

# Splits a command line the way a POSIX shell splits words, quotes and
# backslashes included; nothing in it is expanded or run.
proc qv::shellWords {line} {
    set words {}
    set word ""
    set inWord 0
    set n [string length $line]
    for {set i 0} {$i < $n} {incr i} {
        set c [string index $line $i]
        if {$c eq "'"} {
            set end [string first ' $line [expr {$i + 1}]]
            if {$end < 0} {error "unbalanced quote"}
            append word [string range $line [expr {$i + 1}] [expr {$end - 1}]]
            set i $end
            set inWord 1
        } elseif {$c eq "\""} {
            set inWord 1
            for {incr i} {$i < $n && [string index $line $i] ne "\""} {incr i} {
                set c [string index $line $i]
                if {$c eq "\\" && [string index $line $i+1] in {\" \\ $ `}} {
                    incr i
                    set c [string index $line $i]
                }
                append word $c
            }
            if {$i >= $n} {error "unbalanced quote"}
        } elseif {$c eq "\\"} {
            incr i
            append word [string index $line $i]
            set inWord 1
        } elseif {[string is space $c]} {
            if {$inWord} {lappend words $word}
            set word ""
            set inWord 0
        } else {
            append word $c
            set inWord 1
        }
    }
    if {$inWord} {lappend words $word}
    return $words
}

# A path as shown: relative to the calling directory when it lies below it.
proc qv::callerPath {path} {
    set here [file normalize [pwd]]
    set path [file normalize $path]
    if {[string first $here/ $path] == 0} {
        return [string range $path [string length $here/] end]
    }
    return $path
}

# The checker options of one compile command: -D, -U and -I (with the
# directory of an -I made absolute, since the checker runs in the file's own
# directory). Everything else is dropped.
proc qv::compileOptions {words dir} {
    set opts {}
    set n [llength $words]
    for {set i 1} {$i < $n} {incr i} {
        set w [lindex $words $i]
        if {![regexp {^-([DUI])(.*)$} $w -> letter arg]} {
            # Options that take their argument in the next word.
            if {$w in {-o -include -imacros -isystem -iquote -idirafter -MF -MT -MQ -x -arch -Xclang -Xlinker}} {
                incr i
            }
            continue
        }
        if {$arg eq ""} {
            if {$i + 1 >= $n} break
            set arg [lindex $words [incr i]]
        }
        if {$letter eq "I"} {
            set arg [file normalize [file join $dir $arg]]
        }
        lappend opts -$letter$arg
    }
    return $opts
}

# Reads a compilation database: answers its files as shown, in order, and
# keeps each one's options in fileOpts. With names given, only those files
# are checked; a name the database lacks is checked with the command line's
# options alone.
proc qv::compileCommandFiles {path names} {
    variable fileOpts
    package require json
    if {[catch {open $path} ch]} {
        usageError "cannot read compilation database '$path': $ch"
    }
    fconfigure $ch -encoding utf-8
    set text [read $ch]
    close $ch
    if {[catch {json::json2dict $text} entries] || [catch {llength $entries}]} {
        usageError "'$path' is not a compilation database: $entries"
    }
    set base [file dirname [file normalize $path]]
    set files {}
    set i 0
    foreach e $entries {
        incr i
        if {[catch {dict size $e}] || ![dict exists $e file]} {
            usageError "'$path': entry $i has no \"file\""
        }
        set dir $base
        if {[dict exists $e directory]} {
            set dir [file join $base [dict get $e directory]]
        }
        if {[dict exists $e arguments]} {
            set words [dict get $e arguments]
        } elseif {[dict exists $e command]} {
            if {[catch {shellWords [dict get $e command]} words]} {
                usageError "'$path': entry $i: $words in its command"
            }
        } else {
            usageError "'$path': entry $i has neither \"arguments\" nor \"command\""
        }
        set f [callerPath [file join $dir [dict get $e file]]]
        # A file compiled twice is checked once, with its first options.
        if {[info exists fileOpts($f)]} continue
        set fileOpts($f) [compileOptions $words $dir]
        lappend files $f
    }
    if {$names eq {}} {
        return $files
    }
    set wanted {}
    foreach name $names {
        lappend wanted [callerPath $name]
    }
    return $wanted
}

# The checker option words of file f.
proc qv::fileOptions {f} {
    variable opt
    variable fileOpts
    if {[info exists fileOpts($f)]} {
        return [concat $opt(ccopts) $fileOpts($f)]
    }
    return $opt(ccopts)
}

# The result file of source f with extension ext, beside f.
proc qv::resultName {f ext} {
    return [file rootname $f]$ext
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

# --incremental: each file's digest together with the checker options it was
# checked with, in a file array.
proc qv::cachePath {} {
    variable opt
    return [file join $opt(cachedir) qvcache.mph]
}

proc qv::cacheKey {f} {
    return [file normalize $f]
}

proc qv::cacheRead {} {
    set entries [dict create]
    set path [cachePath]
    if {![file exists $path]} {
        return $entries
    }
    if {[catch {open_file_array $path} id]} {
        puts stderr "qvreport: ignoring the cache: $id"
        return $entries
    }
    variable opt
    foreach f $opt(files) {
        set value [read_file_array $id [cacheKey $f]]
        if {$value ne ""} {
            dict set entries $f $value
        }
    }
    close_file_array $id
    return $entries
}

proc qv::cacheWrite {digests} {
    variable opt
    file mkdir $opt(cachedir)
    # A file array needs two elements at least: the format entry is always there.
    set qvcache(#qvreport) $qv::version
    dict for {f value} $digests {
        if {[string length [cacheKey $f]] <= 255} {
            set qvcache([cacheKey $f]) $value
        }
    }
    set ::file_array_path [list $opt(cachedir)]
    if {[catch {make_file_array qvcache} msg]} {
        puts stderr "qvreport: cannot write the cache: $msg"
    }
}

proc qv::checkFiles {} {
    variable opt
    variable checked
    variable reused
    variable linked
    if {$opt(nocheck)} {
        set reused $opt(files)
        set linked [expr {![compileOnly] && [file exists spec.qve]}]
        return
    }
    set todo $opt(files)
    set digests [dict create]
    if {$opt(incremental)} {
        set old [cacheRead]
        set todo {}
        foreach f $opt(files) {
            set value [list [cksum $f] [fileOptions $f]]
            dict set digests $f $value
            if {[dict exists $old $f] && [dict get $old $f] eq $value && [haveResults $f]} {
                lappend reused $f
            } else {
                lappend todo $f
            }
        }
    }
    set checked $todo
    if {$checked eq {}} {
        set linked [expr {![compileOnly] && [file exists spec.qve]}]
        return
    }
    set linked [runChecks $checked $reused]
    if {$opt(incremental)} {
        cacheWrite $digests
    }
}

# One qvcc call, with the driver's progress and warnings on standard error
# beside the other messages, so that standard output carries the report alone.
proc qv::runQvcc {words} {
    set ::qvcc_status 0
    flush stdout
    set saved [dup stdout]
    dup stderr stdout
    qvcc {*}$words
    dup $saved stdout
    close $saved
    return $::qvcc_status
}

# The checker's bit 0 says it found errors (their records are in the .qve
# files); any other bit, that it or a program of the check failed.
proc qv::checkerStatus {status} {
    if {$status & ~1} {
        toolError "the checker failed (status $status)"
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

# Checks the files of todo. Files that share their options are checked
# together; with one such group and one job, in a single call that links
# too. Otherwise every group (and, with --jobs, every share of a group, in
# child processes) is checked with -c, and the link step then runs once over
# the link files of all files, those of reused results included. Answers 1
# when the link step ran.
proc qv::runChecks {todo reused} {
    variable opt
    set groups [dict create]
    foreach f $todo {
        dict lappend groups [fileOptions $f] [operand $f]
    }
    if {$opt(jobs) <= 1 && [dict size $groups] == 1} {
        set words [lindex [dict keys $groups] 0]
        lappend words {*}[dict get $groups $words]
        if {![compileOnly]} {
            foreach f $reused {
                lappend words [operand [resultName $f .k]]
            }
        }
        checkerStatus [runQvcc $words]
        return [expr {![compileOnly]}]
    }
    set units {}
    dict for {opts files} $groups {
        set words [compileWords $opts]
        if {$opt(jobs) <= 1} {
            lappend units [concat $words $files]
            continue
        }
        # One file a unit, the largest first, so that the jobs end together.
        foreach f $files {
            lappend units [list [file size $f] [concat $words [list $f]]]
        }
    }
    if {$opt(jobs) > 1} {
        set units [lmap u [lsort -integer -decreasing -index 0 $units] {lindex $u 1}]
    }
    set status 0
    if {$opt(jobs) <= 1} {
        foreach words $units {
            set status [expr {$status | [runQvcc $words]}]
        }
    } else {
        set status [runWorkers $units]
    }
    checkerStatus $status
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
    if {$links ne {}} {
        # As in a single call, which links too: bit 0 is errors found.
        checkerStatus [runQvcc [concat $opt(ccopts) $links]]
        return 1
    }
    return 0
}

# --jobs: opt(jobs) child qvreport processes, each taking one unit of qvcc
# words at a time on its standard input and answering the unit's status on
# its standard output; a child is given the next unit as soon as it answers,
# so that large files do not hold up a share of small ones. The words never
# pass through a command line, so nothing in them can act as a redirection
# of the pipeline. Answers the combined checker status. A child that ends
# without answering met a fatal error of the driver (already shown): the run
# then ends as it would have serially.
proc qv::runWorkers {units} {
    variable opt
    variable workers
    variable workerDone
    set workers [dict create]
    set status 0
    set fatal 0
    set queue $units
    set n [expr {min($opt(jobs), [llength $units])}]
    for {set i 0} {$i < $n} {incr i} {
        set pipe [open |[list [info nameofexecutable] --worker 2>@stderr] r+]
        fconfigure $pipe -buffering line -blocking 0
        dict set workers $pipe [dict create out "" busy 0]
        fileevent $pipe readable [list qv::workerOutput $pipe]
    }
    while {[dict size $workers] > 0} {
        dict for {pipe w} $workers {
            if {[dict exists $w code] || [dict get $w busy]} continue
            if {$queue eq {}} {
                # No more work: the child ends when its input does.
                chan close $pipe write
                dict set workers $pipe busy 1
                continue
            }
            set queue [lassign $queue words]
            puts $pipe $words
            dict set workers $pipe busy 1
        }
        vwait qv::workerDone
        dict for {pipe w} $workers {
            set out [dict get $w out]
            while {[regexp {^qvcc_status (\d+)\n(.*)$} $out -> s out]} {
                set status [expr {$status | $s}]
                dict set workers $pipe busy 0
            }
            dict set workers $pipe out $out
            if {![dict exists $w code]} continue
            dict unset workers $pipe
            if {[dict get $w code] == 127} {
                set fatal 1
            } elseif {[dict get $w code] != 0} {
                toolError "a checking job failed (status [dict get $w code])"
            }
        }
    }
    if {$fatal} {
        exit 127
    }
    return $status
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
        set code 0
        if {[catch {close $pipe} msg opts]} {
            set ec [dict get $opts -errorcode]
            set code [expr {[lindex $ec 0] eq "CHILDSTATUS" ? [lindex $ec 2] : 255}]
        }
        dict set workers $pipe code $code
    }
    incr workerDone
}

# The child's side: reads units of qvcc words, one Tcl list each, from
# standard input until it ends, checks each and answers its status.
proc qv::workerMain {} {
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

# Record files name sources as the checker saw them, relative to the file's
# directory; show them relative to where qvreport was called, as editors want.
proc qv::noteDisplayNames {} {
    variable opt
    variable displayName
    set count [dict create]
    foreach f $opt(files) {
        dict incr count [file tail $f]
    }
    foreach f $opt(files) {
        set displayName($f) $f
        if {[dict get $count [file tail $f]] == 1} {
            set displayName([file tail $f]) $f
        }
        set displayName([file normalize $f]) $f
    }
}

proc qv::shownName {name} {
    variable displayName
    if {[info exists displayName($name)]} {
        return $displayName($name)
    }
    return $name
}

proc qv::loadResults {} {
    variable opt
    variable checked
    variable linked
    variable tempFiles
    noteDisplayNames
    apidb init
    foreach p $opt(policies) {
        if {[catch {apidb policy add $p} msg]} {
            usageError "cannot use policy '$p': $msg"
        }
    }
    # Symbol files first: a policy writes its records into the error files.
    foreach f $opt(files) {
        set qvs [resultName $f .qvs]
        if {![file exists $qvs] || [file size $qvs] == 0} {
            continue
        }
        set words [list $qvs]
        if {$opt(policies) ne {}} {
            # Results kept from an earlier run stay as they are: their policy
            # records go into a file of this run only.
            if {$f in $checked} {
                set qve [resultName $f .qve]
            } else {
                close [file tempfile qve policy.qve]
                lappend tempFiles $qve
            }
            set words [list -f $qve $qvs]
        }
        if {[catch {apidb load {*}$words} msg]} {
            toolError "cannot load '$qvs': $msg"
        }
    }
    msgdb init
    set errorFiles {}
    foreach f $opt(files) {
        set qve [resultName $f .qve]
        if {![file exists $qve]} {
            toolError "no results for '$f': '$qve' is missing"
            continue
        }
        lappend errorFiles $qve
    }
    lappend errorFiles {*}$tempFiles
    if {$linked} {
        lappend errorFiles spec.qve
    }
    foreach qve $errorFiles {
        if {[catch {msgdb load $qve} msg]} {
            # The load keeps every record it read; the tool lines fail the run.
            set lines $msg
            if {[catch {llength $lines}]} {set lines [list $msg]}
            foreach line $lines {
                toolError "tool failure in '$qve': $line"
            }
        }
    }
    foreach t $tempFiles {
        file delete $t
    }
}

# The filter options become the message database's filter.
proc qv::applyFilter {} {
    variable opt
    set on 0
    foreach what {type class} {
        if {$opt($what) ne {}} {
            if {[catch {msgdb filter $what $opt($what)} msg]} {
                usageError "--$what: $msg"
            }
            set on 1
        }
    }
    if {$opt(file) ne {}} {
        set wanted {}
        foreach name [qv_processed_files -all] {
            if {$name in $opt(file) || [shownName $name] in $opt(file)} {
                lappend wanted $name
            }
        }
        if {$wanted eq {}} {
            usageError "--file: no diagnostics were read for [join $opt(file) {, }]"
        }
        msgdb filter file $wanted
        set on 1
    }
    if {$on} {
        msgdb filter on
    }
}

# The numbers of the records that pass the filter, in load order.
proc qv::shownRecords {} {
    variable shown
    if {[info exists shown]} {
        return $shown
    }
    set shown {}
    msgdb set first
    while {[msgdb get line] ne ""} {
        lappend shown [scan [msgdb get fmted] %u]
        msgdb set next
    }
    return $shown
}

# 1 when a shown diagnostic is an Error or a Fatal (or a Warning, with
# --warnings-as-errors), else 0.
proc qv::shownStatus {} {
    variable opt
    foreach n [shownRecords] {
        set type [msgdb get type $n]
        if {$type in {Error Fatal} || ($type eq "Warning" && $opt(werror))} {
            return 1
        }
    }
    return 0
}
