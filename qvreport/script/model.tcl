# @(#) model 1.3 2026-12-21 -- the results: loading them, the filter, and the facts the reports show

namespace eval qv {
    variable displayName     ;# record file name -> the name shown
    array set displayName {}
    variable tempFiles {}    ;# removed at the end of the run
}

# Record files name sources as the checker saw them, relative to the file's
# directory; show them relative to where qvreport was called, as editors want.
proc qv::noteDisplayNames {} {
    variable opt
    variable displayName
    set count [dict create]
    foreach f $opt(files) {
        dict incr count [file tail $f]
    }
    foreach f $opt(files) {
        set displayName($f) $f
        if {[dict get $count [file tail $f]] == 1} {
            set displayName([file tail $f]) $f
        }
        set displayName([file normalize $f]) $f
    }
}

proc qv::shownName {name} {
    variable displayName
    if {[info exists displayName($name)]} {
        return $displayName($name)
    }
    return $name
}

proc qv::loadResults {} {
    variable opt
    variable checked
    variable linked
    variable tempFiles
    noteDisplayNames
    apidb init
    foreach p $opt(policies) {
        if {[catch {apidb policy add $p} msg]} {
            usageError "cannot use policy '$p': $msg"
        }
    }
    # Symbol files first: a policy writes its records into the error files.
    foreach f $opt(files) {
        set qvs [resultName $f .qvs]
        if {![file exists $qvs] || [file size $qvs] == 0} {
            continue
        }
        set words [list $qvs]
        if {$opt(policies) ne {}} {
            # Results kept from an earlier run stay as they are: their policy
            # records go into a file of this run only.
            if {$f in $checked} {
                set qve [resultName $f .qve]
            } else {
                close [file tempfile qve policy.qve]
                lappend tempFiles $qve
            }
            set words [list -f $qve $qvs]
        }
        if {[catch {apidb load {*}$words} msg]} {
            toolError "cannot load '$qvs': $msg"
        }
    }
    msgdb init
    set errorFiles {}
    foreach f $opt(files) {
        set qve [resultName $f .qve]
        if {![file exists $qve]} {
            toolError "no results for '$f': '$qve' is missing"
            continue
        }
        lappend errorFiles $qve
    }
    lappend errorFiles {*}$tempFiles
    if {$linked} {
        lappend errorFiles spec.qve
    }
    foreach qve $errorFiles {
        if {[catch {msgdb load $qve} msg]} {
            # The load keeps every record it read; the tool lines fail the run.
            set lines $msg
            if {[catch {llength $lines}]} {set lines [list $msg]}
            foreach line $lines {
                toolError "tool failure in '$qve': $line"
            }
        }
    }
    foreach t $tempFiles {
        file delete $t
    }
}

# The filter options become the message database's filter.
proc qv::applyFilter {} {
    variable opt
    set on 0
    foreach what {type class} {
        if {$opt($what) ne {}} {
            if {[catch {msgdb filter $what $opt($what)} msg]} {
                usageError "--$what: $msg"
            }
            set on 1
        }
    }
    if {$opt(file) ne {}} {
        set wanted {}
        foreach name [qv_processed_files -all] {
            if {$name in $opt(file) || [shownName $name] in $opt(file)} {
                lappend wanted $name
            }
        }
        if {$wanted eq {}} {
            usageError "--file: no diagnostics were read for [join $opt(file) {, }]"
        }
        msgdb filter file $wanted
        set on 1
    }
    if {$on} {
        msgdb filter on
    }
}

# The numbers of the records that pass the filter, in load order.
proc qv::shownRecords {} {
    variable shown
    if {[info exists shown]} {
        return $shown
    }
    set shown {}
    msgdb set first
    while {[msgdb get line] ne ""} {
        lappend shown [scan [msgdb get fmted] %u]
        msgdb set next
    }
    return $shown
}

# 1 when a shown diagnostic is an Error or a Fatal (or a Warning, with
# --warnings-as-errors), else 0.
proc qv::shownStatus {} {
    variable opt
    foreach n [shownRecords] {
        set type [msgdb get type $n]
        if {$type in {Error Fatal} || ($type eq "Warning" && $opt(werror))} {
            return 1
        }
    }
    return 0
}

# The names of the checked files, as shown.
proc qv::sourceFiles {} {
    variable opt
    return $opt(files)
}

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

# The database keys a header by its path with dots for the directories.
proc qv::headerName {key} {
    return [string map {. /} $key].h
}
