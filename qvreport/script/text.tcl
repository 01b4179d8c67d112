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

proc qv::report_messages {} {
    heading "Messages"
    # Each form with its records in all, most frequent first.
    set forms {}
    foreach u [msgdb unexpanded] {
        set form [lindex $u 1]
        set total 0
        set variants [msgdb expanded $form]
        foreach e $variants {
            incr total [lindex $e 0]
        }
        lappend forms [list $total $form $variants]
    }
    if {$forms eq {}} {
        out "  no diagnostics"
        return
    }
    set forms [lsort -integer -decreasing -index 0 $forms]
    set w [string length [lindex $forms 0 0]]
    foreach f $forms {
        lassign $f total form variants
        set id [messageId [lindex $variants 0 1]]
        set line [format "  %*d  %s" $w $total $form]
        if {$id ne ""} {
            append line "  \[$id\]"
        }
        out $line
        if {[llength $variants] > 1 || [lindex $variants 0 1] ne $form} {
            foreach e $variants {
                lassign $e n text
                out [format "  %*s    %*d  %s" $w "" $w [string trim $n] $text]
            }
        }
        set note [annotation $id]
        if {$note ne ""} {
            out [wrap $note [expr {$w + 6}]]
        }
    }
}

proc qv::report_details {} {
    variable opt
    variable width
    heading "Details"
    set numbers [shownRecords]
    if {$numbers eq {}} {
        out "  no diagnostics"
        return
    }
    # By file and line, as a reader walks the sources; the sorts are stable,
    # so one line's diagnostics keep the order they were found in.
    set keyed [lmap n $numbers {list [shownName [msgdb get file $n]] [msgdb get line $n] $n}]
    set keyed [lsort -dictionary -index 0 [lsort -integer -index 1 $keyed]]
    foreach n [lmap k $keyed {lindex $k 2}] {
        set file [shownName [msgdb get file $n]]
        set line [msgdb get line $n]
        set type [string tolower [msgdb get type $n]]
        if {$type eq "fatal"} {set type "fatal error"}
        set id [msgdb get msgid $n]
        set class [msgdb get class $n]
        set errmsg [msgdb get errmsg $n]
        set message [string range $errmsg [expr {[string first ": " $errmsg] + 2}] end]
        set tag "\[[join [concat $id [list $class]] {, }]\]"
        # The first line is what editors parse; a long message goes on below.
        set lines [split [hang $message 4 "$file:$line: $type: "] \n]
        if {[string length "[lindex $lines end] $tag"] <= $width || [llength $lines] == 1 && [string length [lindex $lines 0]] > $width} {
            lset lines end "[lindex $lines end] $tag"
        } else {
            lappend lines "    $tag"
        }
        out [join $lines \n]
        showSource [msgdb get srctxt $n] $message
        set std [msgdb get stdref $n]
        if {$std ne "" && $std ne "None"} {
            out [wrap "see $std" 4]
        }
        foreach r [msgdb get reasons $n] {
            out [wrap [reasonText {*}$r] 4]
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
            out "  <[headerName $hdr]>: [plural $uses use]"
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

proc qv::report_xref {} {
    heading "Cross reference"
    set names [lsort -dictionary [apidb idents]]
    if {$names eq {}} {
        out "  no identifiers recorded"
        return
    }
    foreach name $names {
        if {[catch {apidb info $name} lines]} {
            continue
        }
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
    variable width
    if {[string trim $srctxt] eq ""} {
        return
    }
    foreach line [split $srctxt \x02] {
        set at [string first "!!!!" $line]
        if {$at >= 0} {
            set before [expandTabs [string range $line 0 [expr {$at - 1}]]]
            set line $before[string range $line [expr {$at + 4}] end]
            set col [string length $before]
        } else {
            set col -1
        }
        set line [expandTabs [string trimright $line]]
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
