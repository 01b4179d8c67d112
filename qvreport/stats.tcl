# @(#) stats 1.2 2026-12-20 -- summary, metrics and API sections, and the layout helpers

namespace eval qv {
    variable width 100          ;# no report line is wider, unless a name forces it
    variable sectionCount 0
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

# Breaks text into lines of at most width columns: the first line starts at
# column 0 after first, the others after indent blanks; a word longer than a
# line stands alone.
proc qv::hang {text indent {first ""}} {
    variable width
    set pad [string repeat " " $indent]
    set lines {}
    set line $first
    set lead $first
    foreach para [split [string trim $text] \n] {
        foreach word [regexp -all -inline {\S+} $para] {
            if {$line ne $lead && [string length "$line $word"] > $width} {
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

# The names of the checked files, as shown.
proc qv::sourceFiles {} {
    variable opt
    return $opt(files)
}

proc qv::report_summary {} {
    variable opt
    variable checked
    variable reused
    heading "Summary"
    # The C files the databases met, each once, under the name shown.
    # (spec.c is only the name the link step's spec.qve maps to.)
    set files {}
    foreach f [qv_processed_files -cfiles] {
        set f [shownName $f]
        if {$f ne "spec.c" || "spec.c" in $opt(files)} {
            lappend files $f
        }
    }
    set files [lsort -unique $files]
    set line "[plural [llength $files] file]"
    if {$opt(nocheck)} {
        append line ", results of an earlier check"
    } else {
        append line ": [llength $checked] checked, [llength $reused] reused"
    }
    if {$opt(ccopts) ne {}} {
        append line " (checker options: [join $opt(ccopts) { }])"
    }
    out [wrap $line 0]
    foreach f $files {
        out "  $f"
    }

    lassign [msgdb stats] records fatals errors warnings syntax portability \
        implementation tokenization codeset unknown standard forms messages
    subheading "Diagnostics"
    table {Type Count} [list \
        [list Fatal $fatals] [list Error $errors] [list Warning $warnings] \
        [list Total $records]]
    out ""
    table {Class Count} [list \
        [list Syntax $syntax] [list Portability $portability] \
        [list Implementation $implementation] [list Tokenization $tokenization] \
        [list CodeSet $codeset] [list Unknown $unknown] \
        [list "with a standard reference" $standard]]
    out "  [plural $messages {distinct message}] of [plural $forms form]"
    if {[msgdb filter]} {
        out "  Shown after the filter: [plural [llength [shownRecords]] diagnostic]"
    }

    lassign [msgdb metrics] code comment both blank allcode allcomment total
    subheading "Lines"
    table {Kind Count} [list \
        [list "code only" $code] [list "comment only" $comment] \
        [list "code and comment" $both] [list blank $blank] [list total $total]]

    set rows {}
    foreach s [lsort -index 0 [apidb stds]] {
        lassign $s name a c na nc
        if {$name eq "None"} continue
        lappend rows [list $name [expr {$a + $c}] [expr {$na + $nc}]]
    }
    subheading "Standards used"
    if {$rows eq {}} {
        out "  none recorded"
    } else {
        table {Standard Uses APIs} $rows
    }
}

proc qv::report_metrics {} {
    heading "Metrics"
    set rows {}
    set sum {0 0 0 0 0}
    foreach f [sourceFiles] {
        set m [msgdb metrics $f]
        if {$m eq ""} {
            lappend rows [list $f - - - - -]
            continue
        }
        lassign $m code comment both blank allcode allcomment total
        set row [list $code $comment $both $blank $total]
        lappend rows [list $f {*}$row]
        set i 0
        foreach v $row {
            lset sum $i [expr {[lindex $sum $i] + $v}]
            incr i
        }
    }
    if {[llength $rows] > 1} {
        lappend rows [list total {*}$sum]
    }
    table {File Code Comment Both Blank Total} $rows
}

proc qv::report_apis {} {
    heading "Standards, headers and APIs"
    set any 0
    foreach s [lsort -index 0 [apidb stds]] {
        set std [lindex $s 0]
        if {$std eq "None"} continue
        set any 1
        subheading "$std"
        foreach h [apidb hdrs $std] {
            lassign $h hdr uses
            set rows {}
            foreach a [apidb apis $std $hdr] {
                set n [lindex $a end]
                lappend rows [list [lrange $a 0 end-1] $n]
            }
            out "  <$hdr.h>: [plural $uses use]"
            table {API Uses} [lsort -index 1 -integer -decreasing $rows] 4
        }
    }
    if {!$any} {
        out "  no API of a standard is used"
    }
    apidb calc
    set undefined [apidb apis None x]
    subheading "Globals used but not defined"
    if {$undefined eq {}} {
        out "  none"
    } else {
        set rows {}
        foreach a $undefined {
            lappend rows [list [lrange $a 0 end-1] [lindex $a end]]
        }
        table {Name Uses} [lsort -index 0 $rows]
    }
}
