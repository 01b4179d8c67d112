# @(#) change 1.3 2027-01-03 -- a change under review: the lines a unified diff added or changed
#
# With --diff=FILE (a unified diff, - for standard input) or
# --changed-since=REV (git's diff of the work tree against REV), the report
# keeps the findings on lines the change added or changed, and the link
# step's findings about a name the change touches: one on such a line, or
# one whose name an added or removed line holds. The whole tree is still
# checked and linked, so a name the change uses is found where it is
# defined, and nothing is "defined nowhere" only because its file was not
# part of the change.

namespace eval qv {
    variable change             ;# lines: path -> {line 1 ...}; words: word -> 1; none while no change is given
}

# Reads the change the options name. A bad diff or revision is a usage
# error before anything is checked.
proc qv::readChange {} {
    variable opt
    variable change
    if {$opt(diff) ne "" && $opt(changedsince) ne ""} {
        usageError "--diff and --changed-since cannot be given together"
    }
    if {$opt(diff) ne ""} {
        if {$opt(diff) eq "-"} {
            fconfigure stdin -translation binary
            set text [read stdin]
        } elseif {[catch {openFile $opt(diff) rb} ch]} {
            usageError "cannot read the diff '$opt(diff)': [string trim [lindex [split $ch :] end]]"
        } else {
            set text [read $ch]
            close $ch
        }
        set change [parseDiff $text [pwd]]
        return
    }
    if {$opt(changedsince) ne ""} {
        set rev $opt(changedsince)
        # A revision goes to git as one word: nothing in it may read as an
        # option of git's or a redirection of exec's.
        if {![regexp {^[A-Za-z0-9_][A-Za-z0-9_./~^@{}:+-]*$} $rev]} {
            usageError "--changed-since: '$rev' is not a revision name"
        }
        if {[catch {exec git rev-parse --show-toplevel 2>@1} top]} {
            usageError "--changed-since needs a git work tree: [string trim $top]"
        }
        if {[catch {exec git -C $top diff --no-color --no-ext-diff --no-renames --unified=0 $rev -- 2>@1} text]} {
            usageError "--changed-since: git diff against '$rev' failed: [lindex [split [string trim $text] \n] 0]"
        }
        set change [parseDiff $text $top]
    }
}

proc qv::changeGiven {} {
    variable change
    return [info exists change]
}

# A unified diff, as a dict: lines, the new side's added or changed line
# numbers of each file (its normalised path under base, or under the top of
# base's git work tree where only that holds it, as `git diff` writes paths); words, the
# identifiers of the lines added or removed. Git's a/ and b/ prefixes are
# taken off; a file the diff deletes has no lines.
proc qv::parseDiff {text base} {
    set lines [dict create]
    set words [dict create]
    set file ""
    set left 0
    set right 0
    set lineNo 0
    set gitTop ""
    foreach l [split $text \n] {
        set l [string trimright $l \r]
        if {$left > 0 || $right > 0} {
            switch -- [string index $l 0] {
                + {
                    if {$file ne ""} {dict set lines $file $lineNo 1}
                    incr lineNo
                    incr right -1
                    diffWords [string range $l 1 end] words
                }
                - {
                    incr left -1
                    diffWords [string range $l 1 end] words
                }
                "\\" {}
                default {
                    incr lineNo
                    incr left -1
                    incr right -1
                }
            }
            continue
        }
        if {[regexp {^\+\+\+ (.*)$} $l -> name]} {
            set name [lindex [split $name \t] 0]
            if {$name eq "/dev/null"} {
                set file ""
                continue
            }
            if {[regexp {^[ab]/(.*)$} $name -> rest]} {set name $rest}
            set file [diffPath $base $name gitTop]
            if {![dict exists $lines $file]} {dict set lines $file {}}
        } elseif {[regexp {^@@ -\d+(?:,(\d+))? \+(\d+)(?:,(\d+))? @@} $l -> nl start nr]} {
            set left [expr {$nl eq "" ? 1 : $nl}]
            set right [expr {$nr eq "" ? 1 : $nr}]
            set lineNo $start
        }
    }
    return [dict create lines $lines words $words]
}

# A diff's path under base, or, where no such file is there, under the top
# of base's git work tree (asked once).
proc qv::diffPath {base name topVar} {
    upvar 1 $topVar top
    set path [file normalize [file join $base $name]]
    if {[file exists $path]} {
        return $path
    }
    if {$top eq "" && [catch {exec git -C $base rev-parse --show-toplevel 2>/dev/null} top]} {
        set top -
    }
    if {$top ne "-"} {
        set there [file normalize [file join $top $name]]
        if {[file exists $there]} {
            return $there
        }
    }
    return $path
}

proc qv::diffWords {text wordsVar} {
    upvar 1 $wordsVar words
    foreach w [regexp -all -inline {[A-Za-z_][A-Za-z0-9_]*} $text] {
        dict set words $w 1
    }
}

# 1 when record n is about the change: on a line it added or changed, or,
# for the link step, about a name it touches.
proc qv::inChange {n} {
    variable change
    lassign [recordFacets $n] id - - file line
    if {[dict exists $change lines [file normalize [file join [pwd] $file]] $line]} {
        return 1
    }
    # Only a link finding's message is read: the name it is about.
    if {[string match TCHK_LINK_* $id] &&
        [regexp {^[^']*'([A-Za-z_][A-Za-z0-9_]*)'} [dict get [record $n] message] -> name]} {
        return [dict exists $change words $name]
    }
    return 0
}

# The summary's line of the change.
proc qv::changeLine {outside} {
    variable change
    set n 0
    dict for {f l} [dict get $change lines] {
        incr n [dict size $l]
    }
    return "In the change: [plural $n {added or changed line}] in\
        [plural [dict size [dict get $change lines]] file]; [plural $outside diagnostic] outside it (not shown)"
}
