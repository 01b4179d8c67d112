# @(#) collect 1.3 2027-01-03 -- the results that results directories hold, reported as one tree
#
# --no-check with results directories and no files named reports on every
# complete result they hold: those qvcc-wrap left in a build, those of
# several build hosts or CI jobs. A result is found by its completion
# record, which names its source and the tree it was checked in; files are
# one file when their paths in their trees are the same, the first
# directory's result taken. A file is reported as it stands in the calling
# directory under that path, else where it was checked; a source that is
# gone (configure's conftest.c) leaves nothing in the report. The link step
# then runs over all of them.

namespace eval qv {
    variable collectedSources [dict create] ;# file -> the source its results were checked from
    variable collectedTrees [dict create]   ;# file -> the tree it was checked in, when not the calling directory's
    variable relocated                      ;# the directory of the results read with this tree's paths
}

proc qv::collected {} {
    variable collectedSources
    return [expr {[dict size $collectedSources] > 0}]
}

# The completion records under dir, the link step's left out (glob's *
# passes over qvcc-wrap's working directory, .qvcc-wrap).
proc qv::recordsUnder {dir {top 1}} {
    set found {}
    foreach r [glob -nocomplain -types f -directory $dir *.qvc] {
        if {!$top || [file tail $r] ne "spec.qvc"} {
            lappend found $r
        }
    }
    foreach sub [glob -nocomplain -types d -directory $dir *] {
        lappend found {*}[recordsUnder $sub 0]
    }
    return $found
}

# A record's source and tree: {SOURCE TREE}; the tree is empty for a record
# of a check that named none (its place under the directory tells the path).
proc qv::recordHead {path} {
    if {[catch {open $path r} in]} {
        return {}
    }
    set source ""
    set tree ""
    while {[gets $in line] >= 0} {
        if {[regexp {^source (.+)$} $line -> s]} {
            set source $s
        } elseif {[regexp {^tree (.+)$} $line -> t]} {
            set tree $t
        } else {
            break
        }
    }
    close $in
    return [list $source $tree]
}

# The path of a source in its tree: relative below the tree, else absolute.
proc qv::treePath {source tree} {
    if {[string first $tree/ $source] == 0} {
        return [string range $source [string length $tree/] end]
    }
    return $source
}

# Finds the results of dirs; answers the files as shown.
proc qv::collectResults {dirs} {
    variable collectedSources
    variable collectedTrees
    variable resultStems
    set here [file normalize [pwd]]
    set seen [dict create]
    set files {}
    foreach dir $dirs {
        if {![file isdirectory $dir]} {
            usageError "cannot read the results directory '$dir': no such directory"
        }
        set top [file normalize $dir]
        foreach r [lsort [recordsUnder $dir]] {
            lassign [recordHead $r] source tree
            if {$source eq ""} continue
            set stem [file rootname $r]
            if {$tree eq ""} {
                # Its place under the directory is its path in its tree.
                set rel [string range [file normalize $stem] [string length $top/] end][file extension $source]
                set tree [string range $source 0 end-[expr {[string length $rel] + 1}]]
                if {[file join $tree $rel] ne $source} {
                    set rel $source
                    set tree ""
                }
            } else {
                set rel [treePath $source $tree]
            }
            if {[dict exists $seen $rel]} continue
            dict set seen $rel 1
            set local [file join $here $rel]
            if {[file pathtype $rel] eq "relative" && [file isfile $local]} {
                set from $here
            } elseif {[file isfile $source]} {
                set local $source
                set from $tree
            } else {
                continue
            }
            set f [callerPath $local]
            dict set resultStems $f $stem
            dict set collectedSources $f $source
            if {$tree ne "" && $tree ne $from} {
                dict set collectedTrees $f [list $tree $from]
            }
            lappend files $f
        }
    }
    return $files
}

# Results checked in another tree name its files by that tree's paths (the
# headers of the tree, the link file's source): once their records are
# verified, they are read from copies that name this tree's, so that a
# header of two trees is one file and the link step's findings name the
# files as the rest of the report does.
proc qv::relocateCollected {} {
    variable collectedTrees
    variable resultStems
    variable resultExts
    variable relocated
    if {[dict size $collectedTrees] == 0} return
    set tmp [expr {[info exists ::env(TMPDIR)] && $::env(TMPDIR) ne "" ? $::env(TMPDIR) : "/tmp"}]
    set relocated [file join $tmp qvreport-[pid]-[clock microseconds]]
    file mkdir $relocated
    trace add execution ::exit enter qv::collectCleanup
    set n 0
    dict for {f trees} $collectedTrees {
        lassign $trees tree here
        set map [list @$tree/ @$here/ \t$tree/ \t$here/]
        set stem [file join $relocated [incr n] [file tail [dict get $resultStems $f]]]
        file mkdir [file dirname $stem]
        foreach ext $resultExts {
            set from [resultName $f $ext]
            if {![file exists $from]} continue
            set in [open $from rb]
            set text [string map $map [read $in]]
            close $in
            set out [open $stem$ext wb]
            puts -nonewline $out $text
            close $out
        }
        dict set resultStems $f $stem
    }
}

proc qv::collectCleanup {args} {
    variable relocated
    if {[info exists relocated]} {
        catch {file delete -force $relocated}
    }
}
