# @(#) sarif 1.3 2026-12-21 -- the report as a SARIF 2.1.0 log

namespace eval qv {}

# The log is written piece by piece as the JSON report is (json.tcl), the
# results one by one as they are made; the rules before them take one pass
# over the records.
proc qv::report_sarif {} {
    variable out
    jsonStart
    set shown [shownRecords]
    lassign [sarifRules $shown] rules ruleIndex
    set here [file normalize [pwd]]
    set driver [json::write object name [jstr qvreport] version [jstr $qv::version] \
        semanticVersion [jstr $qv::version.0] informationUri [jstr [informationUri]] \
        rules [json::write array {*}$rules]]
    unset rules
    jbegin
    jmember 1 \$schema [jstr https://json.schemastore.org/sarif-2.1.0.json]
    jmember 1 version [jstr 2.1.0]
    jname 1 runs
    jput "\["
    jbegin
    jmember 2 tool [json::write object driver $driver]
    jmember 2 originalUriBaseIds [json::write object SRCROOT \
        [json::write object uri [jstr file://[uriPath $here]/]]]
    jmember 2 invocations [json::write array [sarifInvocation]]
    jmember 2 columnKind [jstr unicodeCodePoints]
    jmember 2 properties [json::write object portability [jsonPortability] dataModels [jsonModels]]
    jmembers 2 results $shown [list apply {{ruleIndex n} {
        sarifResult [diagnostic $n] $ruleIndex
    } qv} $ruleIndex]
    jend 1
    jput "\]"
    jend 0
    puts $out ""
}

# Where the tool is described: the README an installation keeps beside its
# root (share/doc/qvreport of the prefix whose lib/quovis is the root).
proc qv::informationUri {} {
    set root [file normalize $::env(QUOVIS)]
    return file://[uriPath [file join [file dirname [file dirname $root]] share doc qvreport README.md]]
}

# The run itself: a half-checked file is a notification of the tool that
# the check of that file did not reach its end.
proc qv::sarifInvocation {} {
    set notes {}
    foreach h [halfChecked] {
        set loc [json::write object physicalLocation [json::write object \
            artifactLocation [json::write object uri [jstr [uriPath [dict get $h stopFile]]] \
                uriBaseId [jstr SRCROOT]] \
            region [json::write object startLine [dict get $h stopLine]]]]
        lappend notes [json::write object level [jstr error] \
            message [json::write object text [jstr "'[dict get $h file]' was not checked to its end: [dict get $h cause]"]] \
            locations [json::write array $loc]]
    }
    dict for {f why} [notChecked] {
        lappend notes [json::write object level [jstr error] \
            message [json::write object text [jstr "'[shownName $f]' could not be checked: $why"]]]
    }
    return [json::write object executionSuccessful true \
        toolExecutionNotifications [json::write array {*}$notes]]
}

# One rule per message id of the records, in the order they first come:
# the form of its first message, the annotation. Answers the rules and a
# dict of each rule's index.
proc qv::sarifRules {numbers} {
    set forms [dict create]
    foreach m [messageForms] {
        set id [dict get $m id]
        if {$id ne "" && ![dict exists $forms $id]} {
            dict set forms $id $m
        }
    }
    set ruleIndex [dict create]
    set rules {}
    foreach n $numbers {
        set id [ruleId [lindex [recordFacets $n] 0]]
        if {[dict exists $ruleIndex $id]} continue
        set d [diagnostic $n]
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
        set note [regsub -all {\s+} $note " "]
        if {$note ne ""} {
            lappend rule fullDescription [jtext $note]
        }
        # Code scanning shows a rule's help beside each alert: the message
        # form and what the catalogue says of it.
        set help [expr {$note eq "" ? $short : "$short\n\n$note"}]
        lappend rule help [json::write object text [jstr $help] \
            markdown [jstr [expr {$note eq "" ? "**$short**" : "**$short**\n\n$note"}]]]
        lappend rule defaultConfiguration \
            [json::write object level [jstr [sarifLevel [dict get $d type]]]]
        lappend rules [json::write object {*}$rule]
    }
    return [list $rules $ruleIndex]
}

# Where a diagnostic is: its file and region. The link step's records are
# about the program, not one file, and have none.
proc qv::sarifLocations {d} {
    set file [dict get $d file]
    if {[linkName $file]} {
        return ""
    }
    set location [sarifArtifact $file]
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
    return [json::write array [json::write object physicalLocation \
        [json::write object artifactLocation $location \
            region [json::write object {*}$region]]]]
}

proc qv::sarifResult {d ruleIndex} {
    set id [ruleId [dict get $d id]]
    set result [list ruleId [jstr $id] ruleIndex [dict get $ruleIndex $id] \
        level [jstr [sarifLevel [dict get $d type]]] \
        message [jtext [dict get $d message]]]
    set locations [sarifLocations $d]
    if {$locations ne ""} {
        lappend result locations $locations
    }
    set props [list class [jstr [dict get $d class]]]
    if {[dict get $d flags] ne {}} {
        lappend props flags [jstrings [dict get $d flags]]
    }
    if {[dict get $d standard] ne ""} {
        lappend props standard [jstr [dict get $d standard]]
    }
    lappend props reasons [jreasons [dict get $d reasons]]
    lappend props {*}[sarifPlatformProps $d]
    lappend props {*}[jsonModelProps $d]
    lappend result properties [json::write object {*}$props]
    lappend result {*}[sarifTriage [dict get $d number]]
    return [json::write object {*}$result]
}

# The fingerprint that tracks a result across commits, its suppressions and
# its state against the baseline.
proc qv::sarifTriage {n} {
    set pairs [list partialFingerprints \
        [json::write object qvreport/v1 [jhex [fingerprintOf $n]]]]
    set list {}
    foreach s [suppressionsOfShown $n] {
        set where [sarifArtifact [dict get $s file]]
        set entry [list kind [jstr [dict get $s kind]] \
            location [json::write object physicalLocation [json::write object \
                artifactLocation $where \
                region [json::write object startLine [dict get $s line]]]]]
        if {[dict get $s justification] ne ""} {
            lappend entry justification [jstr [dict get $s justification]]
        }
        lappend list [json::write object {*}$entry]
    }
    # An empty list says the result is not suppressed; none, that it is unknown.
    lappend pairs suppressions [json::write array {*}$list]
    set state [baselineStateOf $n]
    if {$state ne ""} {
        lappend pairs baselineState [jstr $state]
    }
    return $pairs
}

# The artifact location of a file: relative to SRCROOT unless absolute.
proc qv::sarifArtifact {file} {
    if {[file pathtype $file] eq "absolute"} {
        return [json::write object uri [jstr file://[uriPath $file]]]
    }
    return [json::write object uri [jstr [uriPath $file]] uriBaseId [jstr SRCROOT]]
}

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

# A record without an id still needs a rule.
proc qv::ruleId {id} {
    return [expr {$id eq "" ? "QV_NOID" : $id}]
}
