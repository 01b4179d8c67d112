# @(#) wrap 1.3 2027-01-03 -- qvcc-wrap: checking each C file a build compiles, as it compiles it
#
# qvcc-wrap runs the build's compiler, then, when it succeeded, this with
# the compiler's words. Each C file the command compiles is checked with
# the command's own options, mapped as a compilation database's are, into
# the results directory (QVREPORT_RESULTS): its results under the file's
# path in the tree (QVREPORT_TREE, else the directory that holds the
# results directory), after the checker options of the nearest .qvreport. Checks of one build run side by side, as make -j runs
# the compiles, so none takes a lock: each checks into a directory of its
# own and puts every result in place by a rename, its completion record
# last, so that a reader sees whole results or none. A link command leaves a
# record of the program and the objects it links. Nothing goes to standard
# output or standard error, which belong to the build (configure reads a
# compiler's messages): the checks' messages go to qvcc-wrap.log there.

namespace eval qv {
    # gcc's options whose argument may stand in the next word.
    variable compilerArgOptions {-o -x -I -D -U -include -imacros -isystem -iquote -idirafter
        -iprefix -iwithprefix -iwithprefixbefore -isysroot -MF -MT -MQ -L -l -u -T -z
        -Xlinker -Xassembler -Xpreprocessor -Xclang -arch -aux-info}
}

proc qv::wrapFail {msg} {
    puts stderr "qvcc-wrap: $msg"
    exit 2
}

# What a compiler command does: {stage output operands}, the stage being
# none (it only preprocesses or lists dependencies: -E, -M, -MM), compile
# (-c, -S) or link; output the -o name or "".
proc qv::compilePlan {words} {
    variable compilerArgOptions
    set operands {}
    set stage link
    set output ""
    set n [llength $words]
    for {set i 1} {$i < $n} {incr i} {
        set w [lindex $words $i]
        if {$w in {-E -M -MM}} {
            set stage none
        } elseif {$w in {-c -S}} {
            if {$stage ne "none"} {set stage compile}
        } elseif {$w eq "-o"} {
            set output [lindex $words [incr i]]
        } elseif {[string match -o?* $w]} {
            set output [string range $w 2 end]
        } elseif {$w in $compilerArgOptions} {
            incr i
        } elseif {![string match -* $w]} {
            lappend operands $w
        }
    }
    return [list $stage $output $operands]
}

# Where the results of source go under dir: its path in tree, or its
# absolute path outside it, without the extension.
proc qv::wrapStem {dir tree source} {
    set rel [treePath $source $tree]
    return [file join $dir [string trimleft [file rootname $rel] /]]
}

# Writes text to path whole: a reader finds the old file or the new one.
proc qv::renameInto {path text} {
    file mkdir [file dirname $path]
    set tmp $path.[pid]
    set out [open $tmp w]
    puts -nonewline $out $text
    close $out
    file rename -force $tmp $path
}

proc qv::wrapMain {words} {
    global env
    variable resultExts
    variable resultStems
    set dir [expr {[info exists env(QVREPORT_RESULTS)] ? $env(QVREPORT_RESULTS) : ""}]
    if {$dir eq ""} {
        wrapFail "no results directory: set QVREPORT_RESULTS or give --results-dir=DIR"
    }
    # The compiles of one build run in many directories.
    if {[file pathtype $dir] ne "absolute"} {
        wrapFail "the results directory must be an absolute path: '$dir'"
    }
    set dir [file normalize $dir]
    set tree [file dirname $dir]
    if {[info exists env(QVREPORT_TREE)] && $env(QVREPORT_TREE) ne ""} {
        if {[file pathtype $env(QVREPORT_TREE)] ne "absolute"} {
            wrapFail "QVREPORT_TREE must be an absolute path: '$env(QVREPORT_TREE)'"
        }
        set tree [file normalize $env(QVREPORT_TREE)]
    }
    # A compiler launcher in front of the compiler: the compiler is the
    # word after it.
    while {[llength $words] > 1 && [file tail [lindex $words 0]] in {ccache distcc icecc}} {
        set words [lrange $words 1 end]
    }
    lassign [compilePlan $words] stage output operands
    if {$stage eq "none"} {
        exit 0
    }
    set sources {}
    set members {}
    foreach op $operands {
        if {$op ne "-" && [compilesC $op $words] && [file isfile $op]} {
            lappend sources $op
        } else {
            lappend members $op
        }
    }
    if {$sources eq {} && ($stage ne "link" || $members eq {})} {
        exit 0
    }
    if {[catch {file mkdir $dir} msg]} {
        wrapFail "cannot create the results directory '$dir': $msg"
    }
    if {[catch {open [file join $dir qvcc-wrap.log] {WRONLY APPEND CREAT}} log]} {
        wrapFail "cannot write in the results directory '$dir': $log"
    }
    fconfigure $log -buffering line
    dup $log stderr
    close $log
    # The checker options of the tree's .qvreport come first, as on a
    # report's command line; its report options are the report's.
    variable argOptions
    set ccopts {}
    set cfg [configWords {}]
    for {set i 0} {$i < [llength $cfg]} {incr i} {
        set w [lindex $cfg $i]
        if {[string match --* $w]} continue
        lappend ccopts $w
        if {$w in $argOptions && $i + 1 < [llength $cfg]} {
            lappend ccopts [lindex $cfg [incr i]]
        }
    }
    set withMode [expr {![hasMode $ccopts]}]
    set withGnuc [expr {![hasGnuc $ccopts]}]
    set work [file join $dir .qvcc-wrap [pid]]
    set ::qvcc_resultdir $work
    set status 0
    foreach src $sources {
        set source [file normalize $src]
        if {$stage eq "compile" && $output ne "" && [llength $sources] == 1} {
            set object $output
        } else {
            set object [file rootname [file tail $src]].o
        }
        set opts [concat $ccopts [compileOptions $words [pwd] $withMode $withGnuc]]
        set s [runQvcc [concat $opts [list -c [operand $source]]]]
        if {$s & ~1} {
            puts stderr "qvcc-wrap: the check of '$source' failed (status $s): no results kept"
            set status 2
            continue
        }
        set final [wrapStem $dir $tree $source]
        dict set resultStems $source [file rootname [resultName $source .qve]]
        set notes "tree $tree\n"
        if {$stage ne "link"} {
            append notes "object [file normalize $object]\n"
        }
        set text [recordText $source $source $notes]
        file mkdir [file dirname $final]
        file delete $final.qvc
        foreach ext $resultExts {
            set from [resultName $source $ext]
            if {[file exists $from]} {
                file rename -force $from $final$ext
            } else {
                file delete $final$ext
            }
        }
        renameInto $final.qvc $text
    }
    catch {file delete -force $work}
    # The working directory goes with the last check that used it.
    catch {file delete [file dirname $work]}
    if {$stage eq "link"} {
        if {$output eq ""} {set output a.out}
        set program [file normalize $output]
        set text "program $program\ntree $tree\n"
        foreach src $sources {
            append text "source [file normalize $src]\n"
        }
        foreach m $members {
            if {[file isfile $m]} {
                append text "object [file normalize $m]\n"
            }
        }
        renameInto [file join $dir [string trimleft [treePath $program $tree] /]].qvl $text
    }
    exit $status
}
