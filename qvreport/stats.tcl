# @(#) stats 1.3 2026-12-21 -- summary, metrics and API sections, layout helpers, JSON and SARIF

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
    # A single line break belongs to the text's own layout; a blank line
    # ends a paragraph.
    regsub -all {\n[ \t]*\n\s*} [string trim $text] \x01 text
    foreach para [split [string map {\n " "} $text] \x01] {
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

# The database keys a header by its path with dots for the directories.
proc qv::headerName {key} {
    return [string map {. /} $key].h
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

# ---- The report as data, for the machine-readable formats and the page ----

# One shown diagnostic as a dict: where it is (with the column of the
# marker, 1-based, 0 when the text has none), what it says and why.
proc qv::diagnostic {n} {
    set errmsg [msgdb get errmsg $n]
    set classes [msgdb get class $n]
    set std [msgdb get stdref $n]
    if {$std eq "None"} {set std ""}
    set column 0
    set source {}
    set line [msgdb get line $n]
    foreach l [split [msgdb get srctxt $n] \x02] {
        set at [string first "!!!!" $l]
        if {$at >= 0 && $column == 0} {
            set column [expr {$at + 1}]
        }
        lappend source [string map {!!!! ""} $l]
    }
    set reasons {}
    foreach r [msgdb get reasons $n] {
        lassign $r label text
        lappend reasons [list [string trim $label] [string trim $text]]
    }
    return [dict create number $n file [shownName [msgdb get file $n]] \
        line $line column $column type [msgdb get type $n] \
        id [msgdb get msgid $n] class [lindex $classes 0] \
        flags [lrange $classes 1 end] \
        message [string range $errmsg [expr {[string first ": " $errmsg] + 2}] end] \
        standard $std source [join $source \n] reasons $reasons]
}

proc qv::diagnostics {} {
    set list {}
    foreach n [shownRecords] {
        lappend list [diagnostic $n]
    }
    return $list
}

# The message forms, most frequent first: form, id, count of records,
# annotation and the expanded messages with their counts.
proc qv::messageForms {} {
    set forms {}
    foreach u [msgdb unexpanded] {
        set form [lindex $u 1]
        set total 0
        set variants {}
        foreach e [msgdb expanded $form] {
            lassign $e n text
            set n [string trim $n]
            incr total $n
            lappend variants [list $text $n]
        }
        set id [messageId [lindex $variants 0 0]]
        lappend forms [dict create form $form id $id count $total \
            annotation [annotation $id] variants $variants]
    }
    return [lsort -integer -decreasing -command {apply {{a b} {
        expr {[dict get $a count] - [dict get $b count]}}}} $forms]
}

# Standards with their headers and APIs; each API {name function uses}.
proc qv::apiEntry {element} {
    set uses [lindex $element end]
    set name [join [lrange $element 0 end-1] " "]
    set fn [string match *() $name]
    if {$fn} {set name [string range $name 0 end-2]}
    return [list $name $fn $uses]
}

proc qv::standards {} {
    set list {}
    foreach s [lsort -index 0 [apidb stds]] {
        lassign $s name a c na nc
        if {$name eq "None"} continue
        set headers {}
        if {![catch {apidb hdrs $name} hdrs]} {
            foreach h $hdrs {
                lassign $h hdr uses
                set apis {}
                if {![catch {apidb apis $name $hdr} list2]} {
                    foreach e $list2 {
                        lappend apis [apiEntry $e]
                    }
                }
                lappend headers [dict create name $hdr uses $uses apis $apis]
            }
        }
        lappend list [dict create name $name uses [expr {$a + $c}] \
            apis [expr {$na + $nc}] headers $headers]
    }
    return $list
}

proc qv::undefinedGlobals {} {
    catch {apidb calc}
    set list {}
    if {![catch {apidb apis None x} undefined]} {
        foreach e $undefined {
            lappend list [apiEntry $e]
        }
    }
    return [lsort -index 0 $list]
}

# Per checked file: {name checked metrics stats}; metrics and stats are
# empty for a file the message database did not read.
proc qv::fileFacts {} {
    variable checked
    set list {}
    foreach f [sourceFiles] {
        lappend list [list $f [expr {$f in $checked}] [msgdb metrics $f] [msgdb stats $f]]
    }
    return $list
}

# ---- JSON, written with tcllib's json::write ----

proc qv::jstr {s} {
    return [json::write string $s]
}

proc qv::jbool {b} {
    return [expr {$b ? "true" : "false"}]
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

# ---- SARIF 2.1.0 ----

# A path as a URI reference: unreserved bytes and "/" stay, the others are
# percent-encoded from their UTF-8 form.
proc qv::uriPath {path} {
    set uri ""
    foreach byte [split [encoding convertto utf-8 $path] ""] {
        if {[regexp {^[A-Za-z0-9._~/-]$} $byte]} {
            append uri $byte
        } else {
            append uri [format %%%02X [scan $byte %c]]
        }
    }
    return $uri
}

proc qv::sarifLevel {type} {
    return [expr {$type eq "Warning" ? "warning" : "error"}]
}

proc qv::jtext {text} {
    return [json::write object text [jstr $text]]
}

proc qv::report_sarif {} {
    variable out
    package require json::write
    json::write indented 1
    json::write aligned 0
    fconfigure $out -encoding utf-8

    set diags [diagnostics]
    # One rule per message id: the form of its first message, the annotation.
    set forms [dict create]
    foreach m [messageForms] {
        set id [dict get $m id]
        if {$id ne "" && ![dict exists $forms $id]} {
            dict set forms $id $m
        }
    }
    set ruleIndex [dict create]
    set rules {}
    foreach d $diags {
        set id [ruleId [dict get $d id]]
        if {[dict exists $ruleIndex $id]} continue
        dict set ruleIndex $id [llength $rules]
        set short [dict get $d message]
        set note ""
        if {[dict exists $forms [dict get $d id]]} {
            set m [dict get $forms [dict get $d id]]
            set short [dict get $m form]
            regsub {^[A-Za-z]+: } $short "" short
            set note [dict get $m annotation]
        }
        set rule [list id [jstr $id] shortDescription [jtext $short]]
        if {$note ne ""} {
            lappend rule fullDescription [jtext [regsub -all {\s+} $note " "]]
        }
        lappend rule defaultConfiguration \
            [json::write object level [jstr [sarifLevel [dict get $d type]]]]
        lappend rules [json::write object {*}$rule]
    }
    set here [file normalize [pwd]]
    set results {}
    foreach d $diags {
        set id [ruleId [dict get $d id]]
        set file [dict get $d file]
        if {[linkRecord $d]} {
            set location ""
        } elseif {[file pathtype $file] eq "absolute"} {
            set location [json::write object uri [jstr file://[uriPath $file]]]
        } else {
            set location [json::write object uri [jstr [uriPath $file]] uriBaseId [jstr SRCROOT]]
        }
        # A record of line 0 is about its file as a whole: it points at the
        # file's start, since a location needs a region.
        set region {startLine 1}
        if {[dict get $d line] > 0} {
            set region [list startLine [dict get $d line]]
            if {[dict get $d column] > 0} {
                lappend region startColumn [dict get $d column]
            }
            if {[string trim [dict get $d source]] ne ""} {
                lappend region snippet [jtext [dict get $d source]]
            }
        }
        set reasons {}
        foreach r [dict get $d reasons] {
            lappend reasons [json::write object label [jstr [lindex $r 0]] text [jstr [lindex $r 1]]]
        }
        set props [list class [jstr [dict get $d class]]]
        if {[dict get $d flags] ne {}} {
            lappend props flags [json::write array {*}[lmap f [dict get $d flags] {jstr $f}]]
        }
        if {[dict get $d standard] ne ""} {
            lappend props standard [jstr [dict get $d standard]]
        }
        lappend props reasons [json::write array {*}$reasons]
        set result [list ruleId [jstr $id] ruleIndex [dict get $ruleIndex $id] \
            level [jstr [sarifLevel [dict get $d type]]] \
            message [jtext [dict get $d message]]]
        # The link step's records are about the program, not one file.
        if {$location ne ""} {
            lappend result locations [json::write array [json::write object physicalLocation \
                [json::write object artifactLocation $location \
                    region [json::write object {*}$region]]]]
        }
        lappend result properties [json::write object {*}$props]
        lappend results [json::write object {*}$result]
    }
    set driver [json::write object name [jstr qvreport] version [jstr $qv::version] \
        semanticVersion [jstr $qv::version.0] rules [json::write array {*}$rules]]
    puts $out [json::write object \
        \$schema [jstr https://json.schemastore.org/sarif-2.1.0.json] \
        version [jstr 2.1.0] \
        runs [json::write array [json::write object \
            tool [json::write object driver $driver] \
            originalUriBaseIds [json::write object SRCROOT \
                [json::write object uri [jstr file://[uriPath $here]/]]] \
            columnKind [jstr unicodeCodePoints] \
            results [json::write array {*}$results]]]]
}

# 1 for a record of the link step: spec.qve's records name spec.c.
proc qv::linkRecord {d} {
    variable opt
    return [expr {[dict get $d file] eq "spec.c" && "spec.c" ni $opt(files)}]
}

# A record without an id still needs a rule.
proc qv::ruleId {id} {
    return [expr {$id eq "" ? "QV_NOID" : $id}]
}
