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
    variable collectedPaths [dict create source {} object {}] ;# source or object -> path in its tree -> file
    variable collectedDirs {}               ;# the results directories, in order
    variable scratchDir                       ;# the run's own directory for what it makes of them
}

proc qv::collected {} {
    variable collectedSources
    return [expr {[dict size $collectedSources] > 0}]
}

# The completion records under dir, the link step's left out (glob's *
# passes over qvcc-wrap's working directory, .qvcc-wrap).
proc qv::recordsUnder {dir {pattern *.qvc} {top 1}} {
    set found {}
    foreach r [glob -nocomplain -types f -directory $dir $pattern] {
        if {!$top || [file tail $r] ne "spec.qvc"} {
            lappend found $r
        }
    }
    foreach sub [glob -nocomplain -types d -directory $dir *] {
        lappend found {*}[recordsUnder $sub $pattern 0]
    }
    return $found
}

# A record's source, tree and object file: {SOURCE TREE OBJECT}; the tree
# is empty for a record of a check that named none (its place under the
# directory tells the path), the object for one of a check outside a build.
proc qv::recordHead {path} {
    if {[catch {open $path r} in]} {
        return {}
    }
    set head [dict create source "" tree "" object ""]
    while {[gets $in line] >= 0} {
        if {![regexp {^(source|tree|object) (.+)$} $line -> key value]} break
        dict set head $key $value
    }
    close $in
    return [dict values $head]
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
    variable collectedPaths
    variable resultStems
    set here [file normalize [pwd]]
    variable collectedDirs $dirs
    set seen [dict create]
    set files {}
    foreach dir $dirs {
        if {![file isdirectory $dir]} {
            usageError "cannot read the results directory '$dir': no such directory"
        }
        set top [file normalize $dir]
        foreach r [lsort [recordsUnder $dir]] {
            lassign [recordHead $r] source tree object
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
            dict set collectedPaths source $rel $f
            if {$object ne "" && $tree ne ""} {
                dict set collectedPaths object [treePath $object $tree] $f
            }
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
    if {[dict size $collectedTrees] == 0} return
    set relocated [scratchDir]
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

# A directory of this run's own, removed when it ends.
proc qv::scratchDir {} {
    variable scratchDir
    if {![info exists scratchDir]} {
        set tmp [expr {[info exists ::env(TMPDIR)] && $::env(TMPDIR) ne "" ? $::env(TMPDIR) : "/tmp"}]
        set scratchDir [file join $tmp qvreport-[pid]-[clock microseconds]]
        file mkdir $scratchDir
        file attributes $scratchDir -permissions 0700
        trace add execution ::exit enter qv::collectCleanup
    }
    return $scratchDir
}

proc qv::collectCleanup {args} {
    variable scratchDir
    if {[info exists scratchDir]} {
        catch {file delete -force $scratchDir}
    }
}

# The programs of the build's link lines (PROGRAM.qvl, of qvcc-wrap), for
# the link step: a programs file that names, for each program, the link
# files of the objects and sources its line names, or none when no line
# names a file of the report. Of two lines for one program (its path in
# its tree), the first directory's is taken.
proc qv::programsOperand {} {
    variable collectedDirs
    variable collectedPaths
    set seen [dict create]
    set text ""
    foreach dir $collectedDirs {
        foreach r [lsort [recordsUnder $dir *.qvl]] {
            if {[catch {open $r r} in]} continue
            set lines [split [read $in] \n]
            close $in
            set program ""
            set tree ""
            set members {}
            foreach line $lines {
                if {[regexp {^(program|tree|source|object) (.+)$} $line -> key value]} {
                    switch -- $key {
                        program {set program $value}
                        tree {set tree $value}
                        default {lappend members $key $value}
                    }
                }
            }
            if {$program eq "" || $tree eq ""} continue
            set name [treePath $program $tree]
            if {[dict exists $seen $name]} continue
            dict set seen $name 1
            set links {}
            foreach {kind path} $members {
                set key [treePath $path $tree]
                if {[dict exists $collectedPaths $kind $key]} {
                    set k [operand [resultName [dict get $collectedPaths $kind $key] .k]]
                    if {[file exists $k] && $k ni $links} {
                        lappend links $k
                    }
                }
            }
            if {$links ne {}} {
                append text [join [concat program $name $links] \t] \n
            }
        }
    }
    if {$text eq ""} {
        return {}
    }
    set path [file join [scratchDir] programs.k]
    set out [open $path w]
    puts -nonewline $out "tchk-programs 1\n$text"
    close $out
    return [list $path]
}
