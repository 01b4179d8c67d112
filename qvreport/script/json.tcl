# @(#) json 1.3 2026-12-21 -- the report as JSON, written with tcllib's json::write

namespace eval qv {}

# Readies json::write and the report channel for a JSON document.
proc qv::jsonStart {} {
    variable out
    package require json::write
    json::write indented 1
    json::write aligned 0
    fconfigure $out -encoding utf-8
}

proc qv::jstr {s} {
    return [json::write string $s]
}

# A string of hex digits needs no escaping: quoted as it is, it keeps the
# fingerprint held for each finding free of the wide form that json::write's
# escaping would give it.
proc qv::jhex {s} {
    return "\"$s\""
}

proc qv::jbool {b} {
    return [expr {$b ? "true" : "false"}]
}

proc qv::jtext {text} {
    return [json::write object text [jstr $text]]
}

# An array of strings.
proc qv::jstrings {list} {
    return [json::write array {*}[lmap s $list {jstr $s}]]
}

# The reasons of a diagnostic, {label text} each.
proc qv::jreasons {reasons} {
    return [json::write array {*}[lmap r $reasons {
        json::write object label [jstr [lindex $r 0]] text [jstr [lindex $r 1]]
    }]]
}

# The counts of lineCounts.
proc qv::jlines {counts} {
    return [json::write object {*}$counts]
}

# The counts of totals by type: total, fatal, error, warning.
proc qv::jcounts {t} {
    set pairs [list total [dict get $t total]]
    dict for {type n} [dict get $t types] {
        lappend pairs [string tolower $type] $n
    }
    return [json::write object {*}$pairs]
}

proc qv::japi {e} {
    lassign $e name fn uses
    return [json::write object name [jstr $name] function [jbool $fn] uses $uses]
}

proc qv::jsonFile {facts} {
    lassign $facts name isChecked counts t
    return [json::write object name [jstr $name] checked [jbool $isChecked] \
        lines [expr {$counts eq "" ? "null" : [jlines $counts]}] \
        diagnostics [expr {$t eq "" ? "null" : [jcounts $t]}]]
}

proc qv::jsonDiagnostic {d} {
    return [json::write object \
        file [jstr [dict get $d file]] line [dict get $d line] \
        column [dict get $d column] type [jstr [dict get $d type]] \
        id [jstr [dict get $d id]] class [jstr [dict get $d class]] \
        flags [jstrings [dict get $d flags]] \
        message [jstr [dict get $d message]] \
        standard [jstr [dict get $d standard]] \
        source [jstr [dict get $d source]] \
        reasons [jreasons [dict get $d reasons]] \
        {*}[jsonModelProps $d] \
        {*}[jtriage [dict get $d number]]]
}

# What became of a diagnostic: its fingerprint, its suppressions (kind,
# file, line, justification) and, with a baseline, its state.
proc qv::jtriage {n} {
    set list {}
    foreach s [suppressionsOfShown $n] {
        lappend list [json::write object kind [jstr [dict get $s kind]] \
            file [jstr [dict get $s file]] line [dict get $s line] \
            justification [jstr [dict get $s justification]]]
    }
    set pairs [list fingerprint [jhex [fingerprintOf $n]] \
        suppressions [json::write array {*}$list]]
    if {[changeGiven]} {
        lappend pairs inChange [jbool [expr {![outsideChange $n]}]]
    }
    set state [baselineStateOf $n]
    if {$state ne ""} {
        lappend pairs baselineState [jstr $state]
    }
    return $pairs
}

# The triage's counts: suppressed, of which inSource and external, reported,
# and with a baseline its new, unchanged and absent findings, else null.
proc qv::jtriageCounts {} {
    set c [triageCounts]
    set baseline null
    if {[dict exists $c new]} {
        set baseline [json::write object new [dict get $c new] \
            unchanged [dict get $c unchanged] absent [dict get $c absent]]
    }
    return [list suppressed [json::write object total [dict get $c suppressed] \
            inSource [dict get $c inSource] external [dict get $c external]] \
        reported [llength [reportedRecords]] baseline $baseline \
        outsideChange [expr {[dict exists $c outsideChange] ? [dict get $c outsideChange] : "null"}]]
}

proc qv::jsonMessage {m} {
    set variants [lmap v [dict get $m variants] {
        json::write object message [jstr [lindex $v 0]] count [lindex $v 1]
    }]
    return [json::write object form [jstr [dict get $m form]] \
        id [jstr [dict get $m id]] count [dict get $m count] \
        annotation [jstr [dict get $m annotation]] \
        variants [json::write array {*}$variants]]
}

proc qv::jsonStandard {s} {
    set headers [lmap h [dict get $s headers] {
        json::write object name [jstr [dict get $h name]] uses [dict get $h uses] \
            apis [json::write array {*}[lmap e [dict get $h apis] {japi $e}]]
    }]
    return [json::write object name [jstr [dict get $s name]] \
        uses [dict get $s uses] apis [dict get $s apis] \
        headers [json::write array {*}$headers]]
}

proc qv::jsonSummary {t} {
    variable opt
    variable checked
    variable reused
    return [json::write object \
        files [llength $opt(files)] checked [llength $checked] reused [llength $reused] \
        diagnostics [jcounts $t] \
        classes [json::write object {*}[dict get $t classes] standard [dict get $t standard]] \
        forms [dict get $t forms] messages [dict get $t messages] \
        shown [llength [shownRecords]] filtered [jbool [filtered]] \
        halfChecked [llength [halfChecked]] \
        {*}[jtriageCounts] \
        lines [jlines [lineCounts]]]
}

# The document is written member by member, and the diagnostics one by
# one as they are made, so that a report holds one diagnostic at a time
# rather than the whole text; the layout is json::write's own (members
# indented four blanks a level, arrays on one line).
proc qv::report_json {} {
    variable opt
    variable out
    jsonStart
    set summary [jsonSummary [totals]]
    jbegin
    jmember 1 tool [json::write object name [jstr qvreport] version [jstr $qv::version] \
        built [jstr [qv_build_date]]]
    jmember 1 options [jstrings $opt(ccopts)]
    jmember 1 summary $summary
    jmembers 1 files [fileFacts] jsonFile
    jmembers 1 messages [messageForms] jsonMessage
    jmembers 1 diagnostics [shownRecords] {apply {{n} {jsonDiagnostic [diagnostic $n]} qv}}
    jmembers 1 standards [standards] jsonStandard
    jmembers 1 undefined [undefinedGlobals] japi
    jmember 1 portability [jsonPortability]
    jmember 1 dataModels [jsonModels]
    jmembers 1 halfChecked [halfChecked] jsonHalfChecked
    jmembers 1 notChecked [notChecked] {apply {{pair} {
        lassign $pair f why
        json::write object file [jstr [shownName $f]] cause [jstr $why]
    } qv}} 2
    jend 0
    puts $out ""
}

# ---- Writing a document piece by piece ----
#
# json::write makes a nested value's lines after its first start four
# blanks further in for each level: a piece written at a level is shifted
# so, and comes out as the whole document would have had it.

namespace eval qv {
    variable jfirst {}          ;# per open object: 1 until its first member
}

proc qv::jput {text} {
    variable out
    puts -nonewline $out $text
}

# A value made whole, shifted to its level.
proc qv::jat {level text} {
    if {$level == 0} {
        return $text
    }
    return [string map [list \n \n[string repeat "    " $level]] $text]
}

proc qv::jbegin {} {
    variable jfirst
    lappend jfirst 1
    jput "\{"
}

# The end of the object opened last, whose own lines are at level.
proc qv::jend {level} {
    variable jfirst
    set jfirst [lrange $jfirst 0 end-1]
    jput "\n[string repeat "    " $level]\}"
}

# The name of a member of the object opened last, whose members are at level.
proc qv::jname {level name} {
    variable jfirst
    jput "[expr {[lindex $jfirst end] ? "" : ","}]\n[string repeat "    " $level][jstr $name] : "
    lset jfirst end 0
}

proc qv::jmember {level name value} {
    jname $level $name
    jput [jat $level $value]
}

# A member whose value is an array of the items, each made by the command
# (given one item, or stride items as one list) as it is written.
proc qv::jmembers {level name items command {stride 1}} {
    jname $level $name
    jarray $level $items $command $stride
}

proc qv::jarray {level items command {stride 1}} {
    jput "\["
    set sep ""
    for {set i 0} {$i < [llength $items]} {incr i $stride} {
        set item [expr {$stride == 1 ? [lindex $items $i] : [lrange $items $i [expr {$i + $stride - 1}]]}]
        jput $sep[jat $level [{*}$command $item]]
        set sep ,
    }
    jput "\]"
}

proc qv::jsonHalfChecked {h} {
    return [json::write object file [jstr [dict get $h file]] cause [jstr [dict get $h cause]] \
        stop [json::write object file [jstr [dict get $h stopFile]] line [dict get $h stopLine]]]
}
