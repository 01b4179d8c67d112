# @(#) baseline 1.3 2026-12-21 -- baselines: the fingerprints of findings, kept to report only new ones
#
# A fingerprint must survive the edits that do not touch a finding: lines
# added above it, a changed indentation. So it takes the message id, the
# file (from the top of the project), the quoted parameters of the message and the text of the source
# line without blanks, never the line number; identical lines of one file
# are told apart by their order.

namespace eval qv {
    variable baselineFormat "qvreport baseline 1"
    variable baseline {}        ;# fingerprint -> 1, of the --baseline file
    variable fingerprints       ;# record number -> its fingerprint
}

# Reads the fingerprints of a baseline file; any other line is a usage error.
proc qv::readBaseline {path} {
    variable baseline
    if {[catch {openFile $path} ch]} {
        usageError "cannot read the baseline '$path': $ch"
    }
    if {[catch {read $ch} text]} {
        close $ch
        usageError "cannot read the baseline '$path': [excerpt $text 120]"
    }
    close $ch
    set baseline [dict create]
    set no 0
    foreach line [split $text \n] {
        incr no
        set line [string trim $line]
        if {$line eq "" || [string index $line 0] eq "#"} continue
        set fp [lindex [split $line] 0]
        if {![regexp {^[0-9a-f]{32}$} $fp]} {
            usageError "$path:$no: not a fingerprint: '[excerpt $fp]'"
        }
        dict set baseline $fp 1
    }
}

# The text a fingerprint is made of, without its order: id, file,
# parameters and the source line without blanks, the record's own source
# text when the file cannot be read.
proc qv::fingerprintKey {n} {
    set file [shownName [msgdb get file $n]]
    set line [msgdb get line $n]
    set text [sourceLine $file $line]
    set file [projectName $file]
    if {$text eq "" && $line > 0} {
        foreach l [split [msgdb get srctxt $n] \x02] {
            if {[string first "!!!!" $l] >= 0} {
                set text [string map {!!!! ""} $l]
            }
        }
    }
    set errmsg [msgdb get errmsg $n]
    set params [regexp -all -inline {'[^']*'} $errmsg]
    return [join [list [msgdb get msgid $n] $file $params [regsub -all {\s+} $text ""]] \x1f]
}

# The fingerprints of all records, whatever the filter shows, so that a
# filter cannot change the order of identical lines. Identical keys share
# their file, so each file's records are ordered and counted apart, and
# only one file's keys and lines are held at a time; the fingerprints are
# kept in a list by record number.
proc qv::fingerprintAll {} {
    variable fingerprints
    variable lineCache
    if {[info exists fingerprints]} {
        return
    }
    package require md5
    set byFile [dict create]
    for {set n 1} {[msgdb get line $n] ne ""} {incr n} {
        dict lappend byFile [projectName [shownName [msgdb get file $n]]] $n
    }
    set fingerprints [lrepeat $n ""]
    foreach f [dict keys $byFile] {
        set records {}
        foreach n [dict get $byFile $f] {
            lappend records [msgdb get line $n] $n
        }
        dict unset byFile $f
        set seen [dict create]
        foreach {line n} [lsort -integer -stride 2 -index 0 $records] {
            set key [fingerprintKey $n]
            dict incr seen $key
            lset fingerprints $n [string tolower \
                [md5::md5 -hex [encoding convertto utf-8 "$key\x1f[dict get $seen $key]"]]]
        }
        array unset lineCache
    }
}

proc qv::fingerprintOf {n} {
    variable fingerprints
    fingerprintAll
    return [lindex $fingerprints $n]
}

# The baseline's word for record n: new or unchanged; empty without one.
proc qv::baselineStateOf {n} {
    variable opt
    variable baseline
    if {$opt(baseline) eq ""} {
        return ""
    }
    return [expr {[dict exists $baseline [fingerprintOf $n]] ? "unchanged" : "new"}]
}

# The fingerprints of the baseline that no record has now: fixed, or gone.
proc qv::baselineAbsent {} {
    variable baseline
    variable fingerprints
    fingerprintAll
    set now [dict create]
    foreach fp [lrange $fingerprints 1 end] {
        dict set now $fp 1
    }
    set absent 0
    dict for {fp -} $baseline {
        if {![dict exists $now $fp]} {
            incr absent
        }
    }
    return $absent
}

# --write-baseline: the fingerprints of the records, each with its id and
# place for a reader of the file. Written aside and renamed, so that a
# failed run keeps the old baseline, even when it is the one read.
proc qv::writeBaseline {path records} {
    variable baselineFormat
    set lines [list "# $baselineFormat: [plural [llength $records] finding] (fingerprint, id, file:line)"]
    foreach n $records {
        set n [fresh $n]
        lappend lines "[fingerprintOf $n] [ruleId [msgdb get msgid $n]] [projectName [shownName [msgdb get file $n]]]:[msgdb get line $n]"
    }
    if {[file isdirectory $path]} {
        toolError "cannot write the baseline '$path': it is a directory"
        return
    }
    set tmp $path.tmp[pid]
    if {[catch {
        set ch [openFile $tmp w]
        fconfigure $ch -encoding utf-8
        puts $ch [join $lines \n]
        close $ch
        file rename -force $tmp $path
    } msg]} {
        catch {close $ch}
        catch {file delete $tmp}
        toolError "cannot write the baseline '$path': $msg"
    }
}
