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
# then runs over all of them, the build's link lines deciding the programs
# where it recorded them.

namespace eval qv {
    variable collectedSources [dict create] ;# file -> the source its results were checked from
    variable collectedTrees [dict create]   ;# file -> the tree it was checked in, when not the calling directory's
    variable linkCopies {}                  ;# link files rewritten for this tree, removed at the end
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

# The link file of f as the link step reads it: the one of its results, or
# for a file checked in another tree a copy whose paths in that tree name
# the calling directory's.
proc qv::linkFileOf {f} {
    variable collectedTrees
    variable linkCopies
    set k [resultName $f .k]
    if {![dict exists $collectedTrees $f] || ![file exists $k]} {
        return $k
    }
    lassign [dict get $collectedTrees $f] tree here
    set in [open $k r]
    set text [read $in]
    close $in
    set text [string map [list \t$tree/ \t$here/] $text]
    set out [file tempfile copy [file join [file dirname [resultName spec .qve]] relocated.k]]
    puts -nonewline $out $text
    close $out
    lappend linkCopies $copy
    return $copy
}

proc qv::collectCleanup {} {
    variable linkCopies
    foreach c $linkCopies {
        catch {file delete $c}
    }
    set linkCopies {}
}
