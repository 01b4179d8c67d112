# @(#) suppress 1.3 2026-12-21 -- suppressions: qv-ignore comments in the sources and --suppressions files
#
# A finding judged harmless is silenced where it stands, by a comment on its
# line or alone on the line before (qv-ignore ID,...; no id: all), by a
# qv-ignore-file comment anywhere in its file, or by a line of a suppression
# file: ID[:FILE-GLOB[:LINE]]. An ID is a message id, a class word or, in
# a suppression file, * for every id.

namespace eval qv {
    variable suppressRules {}   ;# {id glob line where} of each rule of the files
    variable pendingIds {}      ;# {id where} not known before the policies are read
    # The file as shown last read -> its text, empty when unreadable: one
    # file's text is held at a time, since a tree's sources would be many;
    # each file's comments and lines are made from it once.
    variable sourceCache
    array set sourceCache {}
    variable lineCache          ;# file as shown -> its lines
    array set lineCache {}
    variable directiveCache     ;# file as shown -> its qv-ignore comments
    array set directiveCache {}
}

# The words an ID may be beside the message ids: the classes, and Standards
# for a diagnostic with a standard reference, as --class takes them.
proc qv::classWords {} {
    variable classNames
    return [concat $classNames Standards]
}

# 1 for an id the report knows: one of the annotation file, which lists every
# message of the checker and of the post-scanner, or of a policy; a class.
proc qv::knownId {id} {
    return [expr {[info exists ::MSG_Infobase($id)] || $id in [classWords]}]
}

# Reads a suppression file into suppressRules. Ids unknown before the
# policies are read wait in pendingIds for checkPendingIds.
proc qv::readSuppressions {path} {
    variable opt
    variable suppressRules
    variable pendingIds
    if {[catch {openFile $path} ch]} {
        usageError "cannot read the suppression file '$path': $ch"
    }
    fconfigure $ch -encoding utf-8
    if {[catch {read $ch} text]} {
        close $ch
        usageError "cannot read the suppression file '$path': $text"
    }
    close $ch
    set no 0
    foreach line [split $text \n] {
        incr no
        set line [string trim [regsub {(^|\s)#.*$} $line ""]]
        if {$line eq ""} continue
        set where "$path:$no"
        set fields [split $line :]
        if {[llength $fields] > 3} {
            usageError "$where: too many fields in '$line': use ID\[:FILE-GLOB\[:LINE\]\]"
        }
        lassign $fields id glob lineNo
        set id [string trim $id]
        set glob [string trim $glob]
        set lineNo [string trim $lineNo]
        if {![regexp {^(\*|[A-Za-z_][A-Za-z0-9_]*)$} $id]} {
            usageError "$where: not an id: '$id'"
        }
        # ASCII digits: [string is digit] takes every script's.
        if {$lineNo ne "" && (![regexp {^[0-9]+$} $lineNo] || $lineNo == 0)} {
            usageError "$where: not a line number: '$lineNo'"
        }
        if {$id ne "*" && ![knownId $id]} {
            if {$opt(policies) eq {}} {
                usageError "$where: unknown id '$id'"
            }
            lappend pendingIds [list $id $where]
        }
        if {$glob eq ""} {set glob *}
        lappend suppressRules [list $id $glob [scan $lineNo %d] $where]
    }
}

# Once the policies are read, their ids are known too.
proc qv::checkPendingIds {} {
    variable pendingIds
    foreach p $pendingIds {
        lassign $p id where
        if {![knownId $id]} {
            usageError "$where: unknown id '$id'"
        }
    }
    set pendingIds {}
}

# 1 when ID names record n: its message id, its class, a flag of it.
proc qv::idMatches {id n} {
    if {$id eq "*" || $id eq [msgdb get msgid $n]} {
        return 1
    }
    set classes [msgdb get class $n]
    if {$id eq "Standards"} {
        return [expr {"Standard" in $classes}]
    }
    return [expr {$id in $classes}]
}

# ---- The sources' own lines ----

# Where a file of the records is: as shown, else beside one of the checked
# files (the records name a header as the checker saw it, from its file's
# directory).
proc qv::sourcePath {name} {
    variable opt
    if {[file isfile $name]} {
        return $name
    }
    if {[file pathtype $name] eq "relative"} {
        foreach f $opt(files) {
            set path [file join [file dirname $f] $name]
            if {[file isfile $path]} {
                return $path
            }
        }
    }
    return ""
}

# The text of a file as shown, read once; empty when it cannot be read.
# Bytes stay bytes: the comments looked for are ASCII whatever the encoding.
proc qv::sourceText {name} {
    variable sourceCache
    if {![info exists sourceCache($name)]} {
        array unset sourceCache
        set sourceCache($name) ""
        set path [sourcePath $name]
        if {$path ne "" && ![catch {openFile $path} ch]} {
            fconfigure $ch -encoding iso8859-1
            if {![catch {read $ch} text]} {
                set sourceCache($name) $text
            }
            close $ch
        }
    }
    return $sourceCache($name)
}

# Its lines, split once when first asked for.
proc qv::sourceLines {name} {
    variable lineCache
    if {![info exists lineCache($name)]} {
        set lineCache($name) [split [sourceText $name] \n]
    }
    return $lineCache($name)
}

# Line no (1-based) of a file as shown, or empty.
proc qv::sourceLine {name no} {
    if {$no < 1} {
        return ""
    }
    return [lindex [sourceLines $name] [expr {$no - 1}]]
}

# The qv-ignore comment whose text (after its opener, to its close or the
# end of its line) is body: {file-wide alone ids justification}, alone being
# 1 when before and after, the line's text around the comment, are blank;
# empty when the comment is no qv-ignore comment.
proc qv::directive {body before after} {
    if {![regexp -indices {^[ \t]*qv-ignore(-file)?(?![-\w])} $body at]} {
        return ""
    }
    set to [lindex $at 1]
    set fileWide [expr {[string range $body [expr {$to - 4}] $to] eq "-file"}]
    set rest [string range $body [expr {$to + 1}] end]
    set alone [expr {[string trim $before] eq "" && [string trim $after] eq ""}]
    # The ids, separated by commas or blanks; a colon or "--" begins the
    # reason for the suppression.
    set justification ""
    set cut [string first : $rest]
    set dashes [string first -- $rest]
    if {$dashes >= 0 && ($cut < 0 || $dashes < $cut)} {
        set cut $dashes
        set skip 2
    } else {
        set skip 1
    }
    if {$cut >= 0} {
        set justification [string trim [string range $rest [expr {$cut + $skip}] end]]
        set rest [string range $rest 0 [expr {$cut - 1}]]
    }
    set ids [regexp -all -inline {[^\s,]+} $rest]
    return [list $fileWide $alone $ids $justification]
}

# The tokens that hide comment delimiters, as the C front end reads them
# once line splices are joined: comments of both forms (one never closed
# runs to the end), string literals and character constants (one never
# closed ends with its line), and what keeps a quote from opening a
# constant: a digit separator inside a number (1'000) and the name before
# a prefixed constant (u8'x', L'x'), taken whole so that its quote opens
# the constant.
namespace eval qv {
    variable commentTokens [join {
        {//[^\n]*}
        {/\*(?:[^*]|\*+[^*/])*(?:\*+/|\**\Z)}
        {"(?:[^"\\\n]|\\.)*"?}
        {'(?:[^'\\\n]|\\.)*'?}
        {[A-Za-z_][0-9A-Za-z_]*(?=')}
        {\.?[0-9][0-9A-Za-z_.]*(?:'[0-9A-Za-z_][0-9A-Za-z_.]*)+}
    } |]
}

# The qv-ignore comments of a text, found where the C front end finds
# comments. A list of {line directive}, line being the physical line of the
# comment's opener and directive what qv::directive makes of it.
proc qv::ignoreComments {text} {
    variable commentTokens
    # A backslash, blanks at most, and the line end join two lines; each
    # such join is remembered where it was, to count physical lines.
    set joins {}
    set splice {\\[ \t\f\v]*\r?\n}
    if {[string first \\ $text] >= 0 && [regexp $splice $text]} {
        set joined ""
        set from 0
        foreach m [regexp -all -indices -inline $splice $text] {
            lassign $m a b
            append joined [string range $text $from [expr {$a - 1}]]
            lappend joins [string length $joined]
            set from [expr {$b + 1}]
        }
        set text [append joined [string range $text $from end]]
    }
    set ends [lmap m [regexp -all -indices -inline \n $text] {lindex $m 0}]
    set found {}
    # The next qv-ignore from the token on, looked for again only once passed.
    set word -1
    foreach m [regexp -all -indices -inline $commentTokens $text] {
        lassign $m i last
        if {$word < $i && [set word [string first qv-ignore $text $i]] < 0} break
        if {$word > $last || [string index $text $i] ne "/"} continue
        set lineEnd [string first \n $text $i]
        if {$lineEnd < 0} {set lineEnd [string length $text]}
        # Where a /* */ comment closes, if it does.
        set close -1
        if {[string index $text [expr {$i + 1}]] eq "*" && $last - $i >= 3 &&
            [string range $text [expr {$last - 1}] $last] eq "*/"} {
            set close [expr {$last - 1}]
        }
        set bodyEnd [expr {$close >= 0 && $close < $lineEnd ? $close : $lineEnd}]
        set body [string range $text [expr {$i + 2}] [expr {$bodyEnd - 1}]]
        # The line ends before the opener.
        set ended [expr {[lsearch -sorted -integer -bisect $ends [expr {$i - 1}]] + 1}]
        set lineStart [expr {$ended == 0 ? 0 : [lindex $ends [expr {$ended - 1}]] + 1}]
        set before [string range $text $lineStart [expr {$i - 1}]]
        set after [expr {$bodyEnd == $close ? [string range $text [expr {$close + 2}] [expr {$lineEnd - 1}]] : ""}]
        set d [directive $body $before $after]
        if {$d eq ""} continue
        # Those and the lines joined before it.
        set line [expr {$ended + [lsearch -sorted -integer -bisect $joins $i] + 2}]
        lappend found [list $line $d]
    }
    return $found
}

# The qv-ignore comments of a file as shown, read once: a dict with lines,
# line number -> {alone ids justification}, and file, a list of {line ids
# justification}. Names an unknown id once, as a warning.
proc qv::directives {name} {
    variable directiveCache
    if {[info exists directiveCache($name)]} {
        return $directiveCache($name)
    }
    set lines [dict create]
    set whole {}
    # Most files have none: they are not scanned for comments.
    set text [sourceText $name]
    set all [expr {[string first qv-ignore $text] < 0 ? {} : [ignoreComments $text]}]
    foreach entry $all {
        lassign $entry no d
        lassign $d fileWide alone ids justification
        foreach id $ids {
            if {![knownId $id]} {
                puts stderr "qvreport: warning: $name:$no: unknown id '$id' in a qv-ignore comment"
            }
        }
        if {$fileWide} {
            lappend whole [list $no $ids $justification]
        } elseif {![dict exists $lines $no]} {
            dict set lines $no [list $alone $ids $justification]
        }
    }
    set directiveCache($name) [dict create lines $lines file $whole]
    return $directiveCache($name)
}

# A comment's ids name record n: none names all.
proc qv::idsMatch {ids n} {
    if {$ids eq {}} {
        return 1
    }
    foreach id $ids {
        if {[knownId $id] && [idMatches $id $n]} {
            return 1
        }
    }
    return 0
}

# The suppressions of record n, each a dict: kind (inSource or external),
# file and line where the suppression stands, justification (maybe empty).
proc qv::suppressionsOf {n} {
    variable suppressRules
    set n [fresh $n]
    set file [shownName [msgdb get file $n]]
    set line [msgdb get line $n]
    set found {}
    if {![linkName $file]} {
        set d [directives $file]
        set lines [dict get $d lines]
        foreach at [list $line [expr {$line - 1}]] {
            if {$at < 1 || ![dict exists $lines $at]} continue
            lassign [dict get $lines $at] alone ids justification
            if {($at == $line || $alone) && [idsMatch $ids $n]} {
                lappend found [dict create kind inSource file $file line $at \
                    justification $justification]
                break
            }
        }
        foreach entry [dict get $d file] {
            lassign $entry at ids justification
            if {[idsMatch $ids $n]} {
                lappend found [dict create kind inSource file $file line $at \
                    justification $justification]
                break
            }
        }
    }
    foreach rule $suppressRules {
        lassign $rule id glob ruleLine where
        if {([string match $glob $file] || [string match $glob [projectName $file]]) &&
            ($ruleLine eq "" || $ruleLine == $line) && [idMatches $id $n]} {
            regexp {^(.*):(\d+)$} $where -> ruleFile ruleNo
            lappend found [dict create kind external file $ruleFile line $ruleNo justification ""]
            break
        }
    }
    return $found
}
