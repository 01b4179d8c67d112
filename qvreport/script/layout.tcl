# @(#) layout 1.3 2026-12-21 -- the text layout (lines, headings, tables, wrapping) and the rows the page shares

namespace eval qv {
    variable width ""           ;# no report line is wider, unless a name forces it; set once asked
    variable sectionCount 0
}

# The width the text is broken to: on a terminal its own (COLUMNS, else
# what the terminal says, else 80), so that nothing wraps twice; in a pipe
# or a file none, so that editors and grep get each message on one line.
proc qv::reportWidth {} {
    global env
    variable out
    if {$out ne "stdout" || [catch {fstat stdout tty} tty] || !$tty} {
        return 1000000
    }
    if {[info exists env(COLUMNS)] && [regexp {^[0-9]{1,4}$} $env(COLUMNS)] && $env(COLUMNS) >= 20} {
        return [scan $env(COLUMNS) %d]
    }
    if {![catch {exec stty size < /dev/tty 2> /dev/null} size] && [regexp {^[0-9]+ ([0-9]+)$} $size -> cols] && $cols >= 20} {
        return $cols
    }
    return 80
}

proc qv::out {text} {
    variable out
    puts $out $text
}

proc qv::heading {title} {
    variable sectionCount
    if {[incr sectionCount] > 1} {
        out ""
    }
    out $title
    out [string repeat = [string length $title]]
}

proc qv::subheading {title} {
    out ""
    out $title
}

# Prints rows under a header, each column as wide as its widest cell; columns
# whose cells are all numbers are aligned right.
proc qv::table {header rows {indent 2}} {
    set ncols [llength $header]
    for {set c 0} {$c < $ncols} {incr c} {
        set w($c) [string length [lindex $header $c]]
        set numeric($c) 1
    }
    foreach row $rows {
        for {set c 0} {$c < $ncols} {incr c} {
            set cell [lindex $row $c]
            if {[string length $cell] > $w($c)} {set w($c) [string length $cell]}
            if {![string is integer -strict $cell] && $cell ne "-"} {set numeric($c) 0}
        }
    }
    set pad [string repeat " " $indent]
    foreach row [linsert $rows 0 $header] {
        set line $pad
        for {set c 0} {$c < $ncols} {incr c} {
            set cell [lindex $row $c]
            if {$c > 0} {append line "  "}
            if {$numeric($c) && $c > 0} {
                append line [format %*s $w($c) $cell]
            } elseif {$c == $ncols - 1} {
                append line $cell
            } else {
                append line [format %-*s $w($c) $cell]
            }
        }
        out [string trimright $line]
    }
}

# Breaks text into lines of at most width columns (or cols): the first line
# starts at column 0 after first, the others after indent blanks; a word
# longer than a line stands alone.
# The width of this report, asked once.
proc qv::textWidth {} {
    variable width
    if {$width eq ""} {set width [reportWidth]}
    return $width
}

proc qv::hang {text indent {first ""} {cols ""}} {
    if {$cols eq ""} {set cols [textWidth]}
    set pad [string repeat " " $indent]
    set lines {}
    set line $first
    set lead $first
    # A single line break belongs to the text's own layout; a blank line
    # ends a paragraph.
    regsub -all {\n[ \t]*\n\s*} [string trim $text] \x01 text
    foreach para [split [string map {\n " "} $text] \x01] {
        foreach word [regexp -all -inline {\S+} $para] {
            if {$line ne $lead && [string length "$line $word"] > $cols} {
                lappend lines $line
                set line $pad$word
            } elseif {$line eq $lead} {
                append line $word
            } else {
                append line " $word"
            }
        }
        lappend lines $line
        set line $pad
        set lead $pad
    }
    return [join $lines \n]
}

# Text in lines of at most width columns, each after indent blanks.
proc qv::wrap {text indent} {
    set pad [string repeat " " $indent]
    return [hang $text $indent $pad]
}

proc qv::plural {n word} {
    return "$n $word[expr {$n == 1 ? "" : "s"}]"
}

# ---- Rows shared by the text and the page ----

# A dict as rows of {key value}.
proc qv::dictRows {d} {
    return [lmap {key value} $d {list $key $value}]
}

# The counts of lineCounts as rows of {kind count}.
proc qv::lineRows {counts} {
    variable lineKinds
    return [lmap {key name} $lineKinds {list $name [dict get $counts $key]}]
}

# An API of apiEntry as a row of {API uses}: a function with its "()".
proc qv::apiRow {entry} {
    lassign $entry name fn uses
    return [list $name[expr {$fn ? "()" : ""}] $uses]
}

# APIs of apiEntry as rows, the most used first.
proc qv::apiRows {entries} {
    return [lsort -index 1 -integer -decreasing [lmap e $entries {apiRow $e}]]
}

# The counts of totals by type as rows of {type count}, the total last.
proc qv::typeRows {t} {
    return [concat [dictRows [dict get $t types]] [list [list Total [dict get $t total]]]]
}

# How the results came: from an earlier check, or checked and reused now.
proc qv::resultsNote {} {
    variable opt
    variable checked
    variable reused
    if {$opt(nocheck)} {
        return ", results of an earlier check"
    }
    return ": [llength $checked] checked, [llength $reused] reused"
}
