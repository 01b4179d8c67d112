# @(#) text 1.3 2026-12-21 -- the text sections

namespace eval qv {}

# The text format: the sections of --report, in order.
proc qv::report_text {} {
    variable opt
    foreach section $opt(report) {
        [sectionProc $section]
    }
}

proc qv::report_summary {} {
    variable opt
    heading "Summary"
    set files [filesMet]
    set line "[plural [llength $files] file][resultsNote]"
    if {$opt(ccopts) ne {}} {
        append line " (checker options: [join $opt(ccopts) { }])"
    }
    out [wrap $line 0]
    foreach f $files {
        out "  $f"
    }
    dict for {cause c} [halfCheckedCauses] {
        set line "[plural [dict get $c files] file] stopped early: $cause (first in [dict get $c first])"
        if {[dict get $c fix] ne ""} {
            append line "; [dict get $c fix]"
        }
        out [wrap $line 0]
    }
    dict for {f why} [notChecked] {
        out [wrap "[shownName $f] could not be checked: $why" 0]
    }

    set t [totals]
    subheading "Diagnostics"
    table {Type Count} [typeRows $t]
    out ""
    table {Class Count} [concat [dictRows [dict get $t classes]] \
        [list [list "with a standard reference" [dict get $t standard]]]]
    out "  [plural [dict get $t messages] {distinct message}] of [plural [dict get $t forms] form]"
    if {[filtered]} {
        out "  Shown after the filter: [plural [llength [shownRecords]] diagnostic]"
    }
    foreach line [triageLines] {
        out [wrap $line 2]
    }

    subheading "Lines"
    table {Kind Count} [lineRows [lineCounts]]

    set rows [lmap s [standardUses] {dict values $s}]
    subheading "Standards used"
    if {$rows eq {}} {
        out "  none recorded"
    } else {
        table {Standard Uses APIs} $rows
    }
    textPlatformSummary
    textModelSummary
}

proc qv::report_messages {} {
    heading "Messages"
    set reported [reportedRecords]
    set forms [messageForms [expr {[llength $reported] == [llength [shownRecords]] ? "all" : $reported}]]
    if {$forms eq {}} {
        out "  no diagnostics"
        return
    }
    set w [string length [dict get [lindex $forms 0] count]]
    foreach m $forms {
        dict with m {}
        set line [format "  %*d  %s" $w $count $form]
        if {$id ne ""} {
            append line "  \[$id\]"
        }
        out $line
        if {[llength $variants] > 1 || [lindex $variants 0 0] ne $form} {
            foreach v $variants {
                lassign $v text n
                out [format "  %*s    %*d  %s" $w "" $w $n $text]
            }
        }
        if {$annotation ne ""} {
            out [wrap $annotation [expr {$w + 6}]]
        }
    }
}

proc qv::report_details {} {
    variable opt
    set width [textWidth]
    heading "Details"
    set numbers [reportedRecords]
    if {$numbers eq {}} {
        out "  no diagnostics"
        return
    }
    # By file and line, as a reader walks the sources; one line's
    # diagnostics keep the order they were found in. Each is written as it
    # is read.
    foreach n [inPlaceOrder $numbers] {
        set r [record $n]
        dict with r {}
        set type [string tolower $type]
        if {$type eq "fatal"} {set type "fatal error"}
        set tag "\[[join [concat $id [list $class]] {, }]\]"
        set message [visible $message]
        set file [visible $file]
        # The first line is what editors parse; a long message goes on below.
        set lines [split [hang $message 4 "$file:$line: $type: "] \n]
        if {[string length "[lindex $lines end] $tag"] <= $width || [llength $lines] == 1 && [string length [lindex $lines 0]] > $width} {
            lset lines end "[lindex $lines end] $tag"
        } else {
            lappend lines "    $tag"
        }
        out [join $lines \n]
        showSource $srctxt $message
        if {$stdref ne "" && $stdref ne "None"} {
            out [wrap "see $stdref" 4]
        }
        foreach reason $reasons {
            out [wrap [reasonText {*}$reason] 4]
        }
        if {$opt(annotate)} {
            set note [annotation $id]
            if {$note ne ""} {
                out [wrap $note 4]
            }
        }
    }
}

proc qv::report_apis {} {
    heading "Standards, headers and APIs"
    set stds [standards]
    foreach s $stds {
        subheading [dict get $s name]
        foreach hd [dict get $s headers] {
            out "  <[headerName [dict get $hd name]]>: [plural [dict get $hd uses] use]"
            table {API Uses} [apiRows [dict get $hd apis]] 4
        }
    }
    if {$stds eq {}} {
        out "  no API of a standard is used"
    }
    textPortability
    set undefined [undefinedGlobals]
    subheading "Globals used but not defined"
    if {$undefined eq {}} {
        out "  none"
    } else {
        table {Name Uses} [lsort -index 0 [lmap e $undefined {apiRow $e}]]
    }
}

proc qv::report_xref {} {
    heading "Cross reference"
    set names [identifiers]
    if {$names eq {}} {
        out "  no identifiers recorded"
        return
    }
    foreach name $names {
        if {![identifierLines $name lines]} continue
        out $name
        foreach l $lines {
            if {[string trim $l] ne ""} {
                out "  [string trimright $l]"
            }
        }
    }
}

proc qv::report_metrics {} {
    heading "Metrics"
    set rows {}
    set sum {0 0 0 0 0}
    foreach f [sourceFiles] {
        set counts [lineCounts $f]
        if {$counts eq ""} {
            lappend rows [list $f - - - - -]
            continue
        }
        set row [dict values $counts]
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

# Tabs to blanks, so that the caret lines up whatever the terminal's tab stops.
proc qv::expandTabs {text} {
    set out ""
    foreach c [split $text ""] {
        if {$c eq "\t"} {
            append out [string repeat " " [expr {8 - [string length $out] % 8}]]
        } else {
            append out $c
        }
    }
    return $out
}

# Source text for a terminal: a control character (ESC, CR, ...) is shown
# as \xNN, as the page shows it inert, rather than acted on.
proc qv::visible {text} {
    if {![regexp {[\x00-\x08\x0a-\x1f\x7f-\x9f]} $text]} {
        return $text
    }
    set out ""
    foreach c [split $text ""] {
        if {[regexp {[\x00-\x08\x0a-\x1f\x7f-\x9f]} $c]} {
            scan $c %c code
            append out [format "\\x%02x" $code]
        } else {
            append out $c
        }
    }
    return $out
}

# Where the caret goes: the marker stands just after the construct, so when
# a quoted part of the message ends right before it, the caret goes under
# that part's start and tildes under the rest. Answers {column length}.
proc qv::caretSpan {line col message} {
    foreach {- quoted} [regexp -all -inline {'([^']+)'} $message] {
        set from [expr {$col - [string length $quoted] - 3}]
        set at [string last $quoted $line [expr {$col - 1}]]
        if {$at >= 0 && $at >= $from} {
            return [list $at [string length $quoted]]
        }
    }
    return [list $col 1]
}

# The source text of a record: its lines, and under the one holding the
# marker a caret line; the marker itself is not shown.
proc qv::showSource {srctxt message} {
    set width [textWidth]
    if {[string trim $srctxt] eq ""} {
        return
    }
    foreach line [split $srctxt \x02] {
        set at [string first "!!!!" $line]
        if {$at >= 0} {
            set before [visible [expandTabs [string range $line 0 [expr {$at - 1}]]]]
            set line $before[string range $line [expr {$at + 4}] end]
            set col [string length $before]
        } else {
            set col -1
        }
        set line [visible [expandTabs [string trimright $line]]]
        set len 1
        if {$col >= 0} {
            lassign [caretSpan $line $col $message] col len
        }
        # A long line is shown as a window around the caret.
        set room [expr {$width - 4}]
        set shift 0
        if {[string length $line] > $room} {
            if {$col > $room - 20} {
                set shift [expr {$col - $room / 2}]
                set line "...[string range $line [expr {$shift + 3}] end]"
            }
            if {[string length $line] > $room} {
                set line "[string range $line 0 [expr {$room - 4}]]..."
            }
        }
        out "    $line"
        if {$col >= 0} {
            out "    [string repeat " " [expr {$col - $shift}]]^[string repeat ~ [expr {$len - 1}]]"
        }
    }
}

# A reason's label holds its standard section and its class.
proc qv::reasonText {label text} {
    set notes {}
    if {[regexp {class: (\S+)} $label -> class]} {
        lappend notes $class
    }
    if {[regexp {See std section: (.*?)(  class:|$)} $label -> section] && $section ne ""} {
        lappend notes "section $section"
    }
    if {$label ne "" && $notes eq {}} {
        lappend notes [string trim $label]
    }
    if {$notes ne {}} {
        append text " ([join $notes {, }])"
    }
    return "reason: [string trim $text]"
}
