# @(#) json 1.3 2026-12-21 -- the report as JSON, written with tcllib's json::write

namespace eval qv {}

proc qv::jstr {s} {
    return [json::write string $s]
}

proc qv::jbool {b} {
    return [expr {$b ? "true" : "false"}]
}

proc qv::jtext {text} {
    return [json::write object text [jstr $text]]
}

proc qv::jlines {m} {
    lassign $m code comment both blank allcode allcomment total
    return [json::write object code $code comment $comment both $both blank $blank total $total]
}

proc qv::jcounts {s} {
    lassign $s records fatals errors warnings
    return [json::write object total $records fatal $fatals error $errors warning $warnings]
}

proc qv::japi {e} {
    lassign $e name fn uses
    return [json::write object name [jstr $name] function [jbool $fn] uses $uses]
}

proc qv::report_json {} {
    variable opt
    variable checked
    variable reused
    variable out
    package require json::write
    json::write indented 1
    json::write aligned 0
    fconfigure $out -encoding utf-8

    lassign [msgdb stats] records fatals errors warnings syntax portability \
        implementation tokenization codeset unknown standard forms messages
    set files {}
    foreach ff [fileFacts] {
        lassign $ff name isChecked m s
        set lines [expr {$m eq "" ? "null" : [jlines $m]}]
        set counts [expr {$s eq "" ? "null" : [jcounts $s]}]
        lappend files [json::write object name [jstr $name] \
            checked [jbool $isChecked] lines $lines diagnostics $counts]
    }
    set diags {}
    foreach d [diagnostics] {
        set reasons {}
        foreach r [dict get $d reasons] {
            lappend reasons [json::write object label [jstr [lindex $r 0]] text [jstr [lindex $r 1]]]
        }
        lappend diags [json::write object \
            file [jstr [dict get $d file]] line [dict get $d line] \
            column [dict get $d column] type [jstr [dict get $d type]] \
            id [jstr [dict get $d id]] class [jstr [dict get $d class]] \
            flags [json::write array {*}[lmap f [dict get $d flags] {jstr $f}]] \
            message [jstr [dict get $d message]] \
            standard [jstr [dict get $d standard]] \
            source [jstr [dict get $d source]] \
            reasons [json::write array {*}$reasons]]
    }
    set msgs {}
    foreach m [messageForms] {
        set variants {}
        foreach v [dict get $m variants] {
            lappend variants [json::write object message [jstr [lindex $v 0]] count [lindex $v 1]]
        }
        lappend msgs [json::write object form [jstr [dict get $m form]] \
            id [jstr [dict get $m id]] count [dict get $m count] \
            annotation [jstr [dict get $m annotation]] \
            variants [json::write array {*}$variants]]
    }
    set stds {}
    foreach s [standards] {
        set headers {}
        foreach h [dict get $s headers] {
            lappend headers [json::write object name [jstr [dict get $h name]] \
                uses [dict get $h uses] \
                apis [json::write array {*}[lmap e [dict get $h apis] {japi $e}]]]
        }
        lappend stds [json::write object name [jstr [dict get $s name]] \
            uses [dict get $s uses] apis [dict get $s apis] \
            headers [json::write array {*}$headers]]
    }
    set summary [json::write object \
        files [llength $opt(files)] checked [llength $checked] reused [llength $reused] \
        diagnostics [json::write object total $records fatal $fatals error $errors warning $warnings] \
        classes [json::write object Syntax $syntax Portability $portability \
            Implementation $implementation Tokenization $tokenization CodeSet $codeset \
            Unknown $unknown standard $standard] \
        forms $forms messages $messages \
        shown [llength [shownRecords]] filtered [jbool [msgdb filter]] \
        lines [jlines [msgdb metrics]]]
    puts $out [json::write object \
        tool [json::write object name [jstr qvreport] version [jstr $qv::version] \
            built [jstr [qv_build_date]]] \
        options [json::write array {*}[lmap w $opt(ccopts) {jstr $w}]] \
        summary $summary \
        files [json::write array {*}$files] \
        messages [json::write array {*}$msgs] \
        diagnostics [json::write array {*}$diags] \
        standards [json::write array {*}$stds] \
        undefined [json::write array {*}[lmap e [undefinedGlobals] {japi $e}]]]
}
