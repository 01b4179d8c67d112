# @(#) mrr 1.2 2026-12-20 -- the message, detail and cross-reference sections

namespace eval qv {}

# The annotation of a message id, or empty.
proc qv::annotation {id} {
    if {$id ne "" && [info exists ::MSG_Infobase($id)]} {
        return [string trim $::MSG_Infobase($id)]
    }
    return ""
}

# The message id of the first record that has this expanded message.
proc qv::messageId {expanded} {
    set first [lindex [msgdb formatted $expanded] 0]
    if {$first eq ""} {
        return ""
    }
    return [msgdb get msgid [scan $first %u]]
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

proc qv::report_details {} {
    variable opt
    variable width
    heading "Details"
    set numbers [shownRecords]
    if {$numbers eq {}} {
        out "  no diagnostics"
        return
    }
    foreach n $numbers {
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
