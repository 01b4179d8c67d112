# @(#) process 1.2 2026-12-20 -- checking the files and loading the results

namespace eval qv {
    variable checked {}      ;# files handed to the checker in this run
    variable reused {}       ;# files whose earlier results were reused
    variable linked 0        ;# 1 when the link step's spec.qve belongs to this report
    variable displayName     ;# record file name -> the name shown
    array set displayName {}
    variable tempFiles {}    ;# removed at the end of the run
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
            set value [list [cksum $f] $opt(ccopts)]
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
    # Reused files take part in the link step through their link files.
    set words $opt(ccopts)
    lappend words {*}$checked
    if {![compileOnly]} {
        foreach f $reused {
            lappend words [resultName $f .k]
        }
    }
    set ::qvcc_status 0
    # The driver's progress and warnings go with the other messages on
    # standard error, so that standard output carries the report alone.
    flush stdout
    set saved [dup stdout]
    dup stderr stdout
    qvcc {*}$words
    dup $saved stdout
    close $saved
    if {$::qvcc_status != 0} {
        toolError "the checker failed (status $::qvcc_status)"
    }
    set linked [expr {![compileOnly]}]
    if {$opt(incremental)} {
        cacheWrite $digests
    }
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
