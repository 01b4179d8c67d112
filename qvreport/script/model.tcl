# @(#) model 1.3 2026-12-21 -- the results: loading them, the filter, and the facts the reports show
#
# The one file that speaks to the databases (apidb, msgdb and the processed
# file table): the outputs take what they show from the procedures here.

namespace eval qv {
    variable displayName     ;# record file name -> the name shown
    array set displayName {}
    variable tempFiles {}    ;# removed at the end of the run
    # What the record counts are counted by, in the order of msgdb stats.
    variable typeNames {Fatal Error Warning}
    variable classNames {Syntax Portability Implementation Tokenization CodeSet Unknown}
    # The kinds of lines, in the order of msgdb metrics, with their names.
    variable lineKinds {
        code "code only" comment "comment only" both "code and comment"
        blank blank total total
    }
}

# Record files name sources as the checker saw them, relative to the file's
# directory; the databases name each file once, by the path it was given or
# from where qvreport was called (qv_given_files), as editors want.
proc qv::noteDisplayNames {} {
    variable opt
    variable displayName
    qv_given_files {*}$opt(files)
    foreach f $opt(files) {
        set displayName($f) $f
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

# What the run's outputs ask the API database of the identifiers, as the
# words of apidb load -keep: the cross reference every identifier, the
# lists of globals used but not defined (the text's apis section, JSON and
# the page) the globals; the rest only the APIs, which it always keeps.
proc qv::identifiersNeeded {} {
    variable opt
    if {$opt(format) eq "text" && "xref" in $opt(report)} {
        return idents
    }
    if {$opt(format) in {json html} || ($opt(format) eq "text" && "apis" in $opt(report))} {
        return globals
    }
    return {}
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
                lappend tempFiles $qve $f
            }
            set words [list -f $qve $qvs]
        }
        if {[catch {apidb load -source $f -keep [identifiersNeeded] {*}$words} msg]} {
            toolError "cannot load '$qvs': $msg"
        }
    }
    resultsSettled
    msgdb init
    # Each result file with the source its records are about ("" for the
    # link step's, whose records name the files themselves).
    set errorFiles {}
    foreach f $opt(files) {
        set qve [resultName $f .qve]
        if {![file exists $qve]} {
            toolError "no results for '$f': '$qve' is missing"
            continue
        }
        lappend errorFiles $qve $f
    }
    lappend errorFiles {*}$tempFiles
    linkFinish
    if {$linked} {
        lappend errorFiles [resultName spec .qve] ""
    }
    variable loadedFrom {}
    foreach {qve f} $errorFiles {
        set words [expr {$f eq "" ? {} : [list -source $f]}]
        set failed [catch {msgdb load -strict {*}$words $qve} msg]
        # Records are numbered in load order: the last number of each load.
        lappend loadedFrom [list [loadedCount] $f]
        if {$failed} {
            # The load keeps every record it read; the tool lines fail the run.
            set lines $msg
            if {[catch {llength $lines}]} {set lines [list $msg]}
            foreach line $lines {
                toolError "tool failure in '$qve': $line"
            }
            if {[lsearch -glob $lines {*malformed record*}] >= 0} {
                countAbandoned $f
            }
            # A checker that could not check the file said so in its results.
            set first [lsearch -inline -glob $lines {tchk: *}]
            if {$f ne "" && $first ne ""} {
                variable notChecked
                dict set notChecked $f [string range $first 6 end]
            }
        }
    }
    foreach {t f} $tempFiles {
        file delete $t
    }
}

# The count of the records loaded so far.
proc qv::loadedCount {} {
    set s [msgdb stats]
    return [expr {$s eq "" ? 0 : [lindex $s 0]}]
}

# The source whose results record n was read with ("" for the link step's).
proc qv::loadedWith {n} {
    variable loadedFrom
    foreach l $loadedFrom {
        if {$n <= [lindex $l 0]} {
            return [lindex $l 1]
        }
    }
    return ""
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

# A record number as an object of its own: msgdb takes its arguments as
# strings, and the string form it gave a number held in a list of every
# finding would stay with the list, some dozens of bytes a finding.
proc qv::fresh {n} {
    return [expr {$n + 0}]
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
        # Scanned into a variable, the number is a plain integer; scan's
        # answer would be a list of it, three objects a record.
        scan [msgdb get fmted] %u n
        lappend shown $n
        msgdb set next
    }
    return $shown
}

# 1 when a reported diagnostic is an Error or a Fatal (or a Warning, with
# --warnings-as-errors) or when a file was not checked to its end, else 0.
proc qv::shownStatus {} {
    variable opt
    if {[halfChecked] ne {}} {
        return 1
    }
    foreach n [reportedRecords] {
        set type [msgdb get type [fresh $n]]
        if {$type in {Error Fatal} || ($type eq "Warning" && $opt(werror))} {
            return 1
        }
    }
    return 0
}

# ---- The facts the reports show, as lists and dicts ----

# The names of the checked files, as shown.
proc qv::sourceFiles {} {
    variable opt
    return $opt(files)
}

# 1 for the file name of the link step's records: spec.qve's records name
# spec.c, unless a checked file has that name.
proc qv::linkName {name} {
    variable opt
    return [expr {$name eq "spec.c" && "spec.c" ni $opt(files)}]
}

# The files of the report, each once, sorted.
proc qv::filesMet {} {
    return [lsort -unique [sourceFiles]]
}

# 1 when the filter options are in force.
proc qv::filtered {} {
    return [msgdb filter]
}

# The counts of the records, of all files or of one: total; types, a dict
# of the count of each type in typeNames; classes, likewise of classNames;
# standard, the records with a standard reference; forms and messages, the
# distinct forms and messages. Empty for a file the database did not read.
proc qv::totals {args} {
    variable typeNames
    variable classNames
    variable abandoned
    set s [msgdb stats {*}$args]
    # The records of files whose load stopped at a malformed record.
    set extra {}
    dict for {f counts} $abandoned {
        if {$args eq {} || $args eq [list $f]} {
            lappend extra $counts
        }
    }
    if {$s eq ""} {
        if {$extra eq {}} {
            return ""
        }
        set s [lreplace [msgdb stats] 0 10 0 0 0 0 0 0 0 0 0 0 0]
    }
    foreach counts $extra {
        for {set i 0} {$i <= 10} {incr i} {
            lset s $i [expr {[lindex $s $i] + [lindex $counts $i]}]
        }
    }
    set types [dict create]
    foreach name $typeNames n [lrange $s 1 3] {
        dict set types $name $n
    }
    set classes [dict create]
    foreach name $classNames n [lrange $s 4 9] {
        dict set classes $name $n
    }
    return [dict create total [lindex $s 0] types $types classes $classes \
        standard [lindex $s 10] forms [lindex $s 11] messages [lindex $s 12]]
}

# The load of a result file stops at a malformed record, keeping the
# records before it, but the message database counts only the files it read
# to their end: the kept records of f ("" for the link step's) are counted
# here, in the order of msgdb stats, so that the counts agree with the
# records shown.
namespace eval qv {
    variable abandoned [dict create]
}
proc qv::countAbandoned {f} {
    variable abandoned
    variable classNames
    set known [lindex [msgdb stats] 0]
    dict for {g counts} $abandoned {
        incr known [lindex $counts 0]
    }
    set counts {0 0 0 0 0 0 0 0 0 0 0}
    set where [dict create Fatal 1 Error 2 Warning 3]
    set i 0
    foreach name $classNames {
        dict set where $name [expr {4 + $i}]
        incr i
    }
    for {set n [expr {$known + 1}]} {[msgdb get line $n] ne ""} {incr n} {
        lset counts 0 [expr {[lindex $counts 0] + 1}]
        set class [msgdb get class $n]
        set words [list [msgdb get type $n] [lindex $class 0]]
        if {"Tokenization" in [lrange $class 1 end]} {
            lappend words Tokenization
        }
        foreach w $words {
            if {[dict exists $where $w]} {
                set k [dict get $where $w]
                lset counts $k [expr {[lindex $counts $k] + 1}]
            }
        }
        if {"Standard" in [lrange $class 1 end]} {
            lset counts 10 [expr {[lindex $counts 10] + 1}]
        }
    }
    dict set abandoned $f $counts
}

# The checks the front end did not get through, in the order met: one dict
# each with the checked file, where it stopped (file, line) and why: the
# message of the record it stopped on, at the same place. The filter and
# the merging of equal records leave them all in.
proc qv::halfChecked {} {
    variable halfChecked
    if {[info exists halfChecked]} {
        return $halfChecked
    }
    set halfChecked {}
    # The stops come from their message's form, so that a report without
    # any reads no record for them; the filter must not hide them.
    set stops {}
    set filtered [filtered]
    if {$filtered} {
        msgdb filter off
    }
    foreach u [msgdb unexpanded] {
        set form [lindex $u 1]
        if {[string first ": the check of \[*\] stopped here" $form] < 0} continue
        foreach e [msgdb expanded $form] {
            foreach f [msgdb formatted [lindex $e 1]] {
                lappend stops [scan $f %u]
            }
        }
    }
    if {$filtered} {
        msgdb filter on
    }
    if {$stops eq {}} {
        return $halfChecked
    }
    set stops [lsort -integer -unique $stops]
    # The cause of each: the first other record at the place it stopped.
    set cause [dict create]
    foreach n $stops {
        dict set cause [list [msgdb get file $n] [msgdb get line $n]] ""
    }
    set total [dict get [totals] total]
    for {set n 1} {$n <= $total} {incr n} {
        set place [list [msgdb get file $n] [msgdb get line $n]]
        if {[dict exists $cause $place] && [dict get $cause $place] eq "" &&
                [msgdb get msgid $n] ne "TCHK_CHECK_STOPPED"} {
            dict set cause $place [dict get [record $n] message]
        }
    }
    foreach n $stops {
        set r [record $n]
        if {![regexp {^the check of '(.*)' stopped here} [dict get $r message] -> file]} {
            continue
        }
        # The message names the file as its own directory sees it.
        set source [loadedWith $n]
        if {$source eq ""} {
            set source [checkedName $file]
        }
        set file $source
        set why [dict get $cause [list [msgdb get file $n] [msgdb get line $n]]]
        if {$why eq ""} {
            set why "a syntax error"
        }
        lappend halfChecked [dict create file $file cause $why \
            stopFile [dict get $r file] stopLine [dict get $r line] \
            newerSyntax [newerSyntax $why [dict get $r srctxt]]]
    }
    return $halfChecked
}

# A checked file as a stop message names it, as its own directory sees it:
# the one file of the run of that name, if there is one.
proc qv::checkedName {name} {
    variable opt
    set same [lmap f $opt(files) {
        if {$f ne $name && [file tail $f] ne $name} continue
        set f
    }]
    return [expr {[llength $same] == 1 ? [lindex $same 0] : $name}]
}

# The files the checker could not check at all: file -> the checker's own
# message.
namespace eval qv {
    variable notChecked [dict create]
}
proc qv::notChecked {} {
    variable notChecked
    return $notChecked
}

# Whether a check stopped on the syntax of a dialect newer than the one it
# was checked in (restrict or inline under C89, typeof under strict C): the
# stopping message names the keyword, or the keyword stands on the line
# before the place it stopped, or at it (srctxt marks it with "!!!!").
proc qv::newerSyntax {message srctxt} {
    set words {restrict inline _Bool _Complex _Imaginary _Static_assert _Noreturn
        _Alignas _Alignof _Thread_local _Generic _Atomic typeof asm}
    if {[regexp {'([A-Za-z_]+)'} $message -> w] && $w in $words} {
        return 1
    }
    if {[string match "*// comments*" $message]} {
        return 1
    }
    foreach l [split $srctxt \x02] {
        set at [string first !!!! $l]
        if {$at < 0} continue
        set ids [regexp -all -inline {[A-Za-z_][A-Za-z0-9_]*} [string range $l 0 $at-1]]
        if {[regexp {^\s*([A-Za-z_][A-Za-z0-9_]*)} [string range $l $at+4 end] -> at]} {
            lappend ids $at
        }
        foreach id $ids {
            if {$id in $words} {
                return 1
            }
        }
        return 0
    }
    return 0
}

# The half-checked files by cause, in the order met: cause, the count of
# files, the place of the first, and the likely fix ("" for none known).
proc qv::halfCheckedCauses {} {
    set causes [dict create]
    foreach h [halfChecked] {
        set c [dict get $h cause]
        if {![dict exists $causes $c]} {
            dict set causes $c [dict create files 0 \
                first "[dict get $h stopFile]:[dict get $h stopLine]" fix ""]
        }
        dict with causes $c {incr files}
        if {[dict get $h newerSyntax]} {
            dict set causes $c fix "use -Xgnu17 or give the files' -std"
        }
    }
    return $causes
}

# The counts of lines, of all files or of one, as a dict in the order of
# lineKinds; empty for a file the database did not read.
proc qv::lineCounts {args} {
    set m [msgdb metrics {*}$args]
    if {$m eq ""} {
        return ""
    }
    lassign $m code comment both blank allcode allcomment total
    return [dict create code $code comment $comment both $both blank $blank total $total]
}

# Per checked file: {name checked lines totals}, as lineCounts and totals
# answer them for the file.
proc qv::fileFacts {} {
    variable checked
    set list {}
    foreach f [sourceFiles] {
        lappend list [list $f [expr {$f in $checked}] [lineCounts $f] [totals $f]]
    }
    return $list
}

# The annotation of a message id, or empty.
proc qv::annotation {id} {
    if {$id ne "" && [info exists ::MSG_Infobase($id)]} {
        return [string trim $::MSG_Infobase($id)]
    }
    return ""
}

# The message id of the first record that has this expanded message. The
# ids of the first records of all messages are read in one pass over the
# shown records, since msgdb's list of a message's records would hold a
# million entries for a message of a million findings; a message the pass
# did not meet is asked for, its first number read from the head of the
# answer.
proc qv::messageId {expanded} {
    variable firstIds
    if {![info exists firstIds]} {
        set firstIds [dict create]
        foreach n [shownRecords] {
            set n [fresh $n]
            set m [msgdb get errmsg $n]
            if {![dict exists $firstIds $m]} {
                dict set firstIds $m [msgdb get msgid $n]
            }
        }
    }
    if {[dict exists $firstIds $expanded]} {
        return [dict get $firstIds $expanded]
    }
    if {![regexp {\d+} [string range [msgdb formatted $expanded] 0 63] first]} {
        return ""
    }
    return [msgdb get msgid $first]
}

# The fields of record n that outputs group and index by, without the rest
# of the record: {id type class file line}, class without its flags and
# file as shown.
proc qv::recordFacets {n} {
    set n [fresh $n]
    return [list [msgdb get msgid $n] [msgdb get type $n] \
        [lindex [msgdb get class $n] 0] [shownName [msgdb get file $n]] [msgdb get line $n]]
}

# One record as the database keeps it: its number, file (as shown), line,
# type, message id, class (with its flags), message (without the type),
# source text (lines joined by \x02, the marker in place), standard
# reference and reasons ({label text} each).
proc qv::record {n} {
    set n [fresh $n]
    set errmsg [msgdb get errmsg $n]
    return [dict create number $n file [shownName [msgdb get file $n]] \
        line [msgdb get line $n] type [msgdb get type $n] id [msgdb get msgid $n] \
        class [msgdb get class $n] \
        message [string range $errmsg [expr {[string first ": " $errmsg] + 2}] end] \
        srctxt [msgdb get srctxt $n] stdref [msgdb get stdref $n] \
        reasons [msgdb get reasons $n]]
}

# One shown diagnostic as a dict: where it is (with the column of the
# marker, 1-based, 0 when the text has none), what it says and why.
proc qv::diagnostic {n} {
    set r [record $n]
    set std [dict get $r stdref]
    if {$std eq "None"} {set std ""}
    set column 0
    set source {}
    foreach l [split [dict get $r srctxt] \x02] {
        set at [string first "!!!!" $l]
        if {$at >= 0 && $column == 0} {
            set column [expr {$at + 1}]
        }
        lappend source [string map {!!!! ""} $l]
    }
    set reasons {}
    foreach reason [dict get $r reasons] {
        lassign $reason label text
        lappend reasons [list [string trim $label] [string trim $text]]
    }
    set classes [dict get $r class]
    return [dict create number $n file [dict get $r file] \
        line [dict get $r line] column $column type [dict get $r type] \
        id [dict get $r id] class [lindex $classes 0] \
        flags [lrange $classes 1 end] message [dict get $r message] \
        standard $std source [join $source \n] reasons $reasons]
}

# Record numbers by file (as shown), then line, as a reader walks the
# sources; one line's keep the order of the list. Only numbers are held,
# so that the outputs take each record's dict as they write it.
proc qv::inPlaceOrder {numbers} {
    set byFile [dict create]
    foreach n $numbers {
        dict lappend byFile [shownName [msgdb get file [fresh $n]]] $n
    }
    set list {}
    foreach f [lsort -dictionary [dict keys $byFile]] {
        set keyed {}
        foreach n [dict get $byFile $f] {
            lappend keyed [msgdb get line [fresh $n]] $n
        }
        dict unset byFile $f
        foreach {line n} [lsort -integer -stride 2 -index 0 $keyed] {
            lappend list $n
        }
    }
    return $list
}

# The message forms, most frequent first: form, id, count of records,
# annotation and the expanded messages with their counts; of the records
# of the list only, unless it is "all".
proc qv::messageForms {{only all}} {
    set keep [dict create]
    if {$only ne "all"} {
        foreach n $only {
            dict set keep $n 1
        }
    }
    set forms {}
    foreach u [msgdb unexpanded] {
        set form [lindex $u 1]
        set total 0
        set variants {}
        foreach e [msgdb expanded $form] {
            lassign $e n text
            set n [string trim $n]
            if {$only ne "all"} {
                set n 0
                foreach r [msgdb formatted $text] {
                    if {[dict exists $keep [scan $r %u]]} {incr n}
                }
                if {$n == 0} continue
            }
            incr total $n
            lappend variants [list $text $n]
        }
        if {$variants eq {}} continue
        set id [messageId [lindex $variants 0 0]]
        lappend forms [dict create form $form id $id count $total \
            annotation [annotation $id] variants $variants]
    }
    return [lsort -integer -decreasing -command {apply {{a b} {
        expr {[dict get $a count] - [dict get $b count]}}}} $forms]
}

# An API as the database lists it, {word ... uses}, as {name function uses}:
# function is 1 and the name without "()" for a function.
proc qv::apiEntry {element} {
    set uses [lindex $element end]
    set name [join [lrange $element 0 end-1] " "]
    set fn [string match *() $name]
    if {$fn} {set name [string range $name 0 end-2]}
    return [list $name $fn $uses]
}

# The standards by year, as their lists give it; on a tie ISO C comes
# before POSIX and POSIX before X/Open, as in the checker's attribution.
namespace eval qv {
    variable standardOrder {
        ansi posix xpg4 posix1993 unix95 c95 posix1995 unix98 c99
        posix2001 xsi2001 posix2008 xsi2008 c11 c23 posix2024 xsi2024
    }
}

# Orders two standard names: those of standardOrder in its order, then the
# others (the platform's own names, a list of another's) by name.
proc qv::compareStandards {a b} {
    variable standardOrder
    set i [lsearch -exact $standardOrder $a]
    set j [lsearch -exact $standardOrder $b]
    if {$i < 0 && $j < 0} {
        return [string compare $a $b]
    }
    if {$i < 0} {return 1}
    if {$j < 0} {return -1}
    return [expr {$i - $j}]
}

# The standards used, in the order of their years: each {name uses apis},
# uses of their APIs and the number of those APIs.
proc qv::standardUses {} {
    set list {}
    foreach s [lsort -command compareStandards -index 0 [apidb stds]] {
        lassign $s name a c na nc
        if {$name eq "None"} continue
        lappend list [dict create name $name uses [expr {$a + $c}] apis [expr {$na + $nc}]]
    }
    return $list
}

# The standards used, with their headers: each header {name uses apis},
# each API as apiEntry gives it.
proc qv::standards {} {
    set list {}
    foreach s [standardUses] {
        set headers {}
        if {![catch {apidb hdrs [dict get $s name]} hdrs]} {
            foreach h $hdrs {
                lassign $h hdr uses
                set apis {}
                if {![catch {apidb apis [dict get $s name] $hdr} elements]} {
                    foreach e $elements {
                        lappend apis [apiEntry $e]
                    }
                }
                lappend headers [dict create name $hdr uses $uses apis $apis]
            }
        }
        lappend list [dict set s headers $headers]
    }
    return $list
}

# The globals used but defined nowhere, by name, as apiEntry gives them.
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

# The identifiers recorded, each once, sorted as a dictionary.
proc qv::identifiers {} {
    return [lsort -dictionary -unique [apidb idents]]
}

# The lines the database answers for an identifier, into the variable
# linesVar, one identifier at a time (a name used everywhere has as many
# lines as uses); 0 when it cannot tell of it.
proc qv::identifierLines {name linesVar} {
    upvar 1 $linesVar lines
    return [expr {![catch {apidb info $name} lines]}]
}

# The database keys a header by its path with dots for the directories.
proc qv::headerName {key} {
    return [string map {. /} $key].h
}
