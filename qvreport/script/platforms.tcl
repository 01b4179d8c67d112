# @(#) platforms 1.3 2026-12-21 -- the portability matrix: which platforms have each interface the program uses
#
# The platform lists (NAME.plat, beside the checker's standard lists) give,
# header by header, the names a program that includes the header sees on
# the platform. An interface is looked up as the checker's platform
# profiles do, in the header the checker attributed it to and then in the
# other headers the program reaches interfaces through: "yes" when the
# platform has it, "no" when it lacks the name or the header, "?" when the
# lists did not probe that header. Where it lacks the name, the branches of
# the uses decide whether that counts: "guarded" when every use tests the
# name or follows the program's own definition of it, "off" when every use
# lies in a branch not compiled for the platform. The system headers the
# program includes are looked up the same way, used or not.

namespace eval qv {
    variable defaultPlatforms {glibc musl windows}
    variable plat               ;# loaded lists: NAME,text NAME,release NAME,missing NAME,block,H (where H's block lies), and as read NAME,own,H NAME,also,H
    array set plat {}
    variable matrixCache        ;# the matrix, made once per report
    variable includedHeaders {} ;# the headers the program reaches interfaces through
}

# Where the lists are: beside the checker's, in the installation root.
proc qv::platformDir {} {
    return [file join $::env(QUOVIS) lin_i386 env]
}

# The platforms whose lists are installed.
proc qv::installedPlatforms {} {
    return [lsort [lmap f [glob -nocomplain -directory [platformDir] *.plat] {file rootname [file tail $f]}]]
}

# Reads NAME.plat. Raises an error naming the problem.
proc qv::loadPlatform {name} {
    variable plat
    if {[info exists plat($name,release)]} return
    set path [file join [platformDir] $name.plat]
    if {![file isfile $path]} {
        error "no platform list '$name.plat'"
    }
    # The lists are ASCII: read as bytes, without decoding.
    set ch [openFile $path rb]
    set text [read $ch]
    close $ch
    # Only where each header's block lies is found now; a block's names are
    # read when a lookup first needs them, as a report asks of few of the
    # headers and a list is large.
    set plat($name,text) $text
    set first [string first "\nheader " $text]
    if {$first < 0} {set first [string length $text]}
    set at $first
    while {$at < [string length $text]} {
        set nl [string first \n $text [expr {$at + 8}]]
        if {$nl < 0} {set nl [string length $text]}
        set next [string first "\nheader " $text $nl]
        if {$next < 0} {set next [string length $text]}
        set plat($name,block,[string range $text [expr {$at + 8}] $nl-1]) [list [expr {$nl + 1}] [expr {$next - 1}]]
        set at $next
    }
    set plat($name,missing) {}
    set release ""
    foreach line [split [string range $text 0 $first] \n] {
        set rest [string trim [string range $line [string first " " $line] end]]
        switch -- [lindex [split $line] 0] {
            release {set release $rest}
            missing {lappend plat($name,missing) {*}$rest}
        }
    }
    if {$release eq ""} {
        error "$path: no release"
    }
    set plat($name,release) $release
}

# Whether the list of platform has header; reads its block the first time:
# own, its names between blanks, and also, the headers it shows whole.
proc qv::platformHeader {platform header} {
    variable plat
    if {[info exists plat($platform,own,$header)]} {
        return 1
    }
    if {![info exists plat($platform,block,$header)]} {
        return 0
    }
    # The "also" lines come first, then the names, a tab before each line.
    set block [string range $plat($platform,text) {*}$plat($platform,block,$header)]
    set also {}
    while {[string match "also *" $block]} {
        set nl [string first \n $block]
        if {$nl < 0} {set nl [string length $block]}
        lappend also {*}[lrange [split [string range $block 0 $nl-1]] 1 end]
        set block [string range $block $nl+1 end]
    }
    set own " [string map {\t " " \n " "} $block] "
    set plat($platform,also,$header) $also
    set plat($platform,own,$header) $own
    return 1
}

# yes, no or ? for name in header (as written, "sys/types.h") on platform.
proc qv::platformHas {platform header name} {
    variable plat
    if {![info exists plat($platform,own,$header)] && ![platformHeader $platform $header]} {
        return [expr {$header in $plat($platform,missing) ? "no" : "?"}]
    }
    # Most names are the header's own.
    if {[string first " $name " $plat($platform,own,$header)] >= 0} {
        return yes
    }
    return [expr {[platformSees $platform $header $name] ? "yes" : "no"}]
}

# Whether header shows name on platform: its own names, then those of its
# "also" headers, nearest first, to any depth; the search stops at the
# first that has it.
proc qv::platformSees {platform header name} {
    variable plat
    set seen [dict create]
    set todo [list $header]
    while {$todo ne {}} {
        set todo [lassign $todo h]
        if {[dict exists $seen $h] || ![platformHeader $platform $h]} continue
        if {[string first " $name " $plat($platform,own,$h)] >= 0} {
            return 1
        }
        dict set seen $h 1
        lappend todo {*}$plat($platform,also,$h)
    }
    return 0
}

# What the platform shows through any of the headers, each header once, as
# one string of names between blanks; made once per platform.
proc qv::includedNames {platform headers} {
    variable plat
    if {![info exists plat($platform,included)]} {
        set seen [dict create]
        set todo $headers
        while {$todo ne {}} {
            set todo [lassign $todo h]
            if {[dict exists $seen $h] || ![platformHeader $platform $h]} continue
            dict set seen $h 1
            lappend todo {*}$plat($platform,also,$h)
        }
        set plat($platform,included) [join [lmap h [dict keys $seen] {set plat($platform,own,$h)}] ""]
    }
    return $plat($platform,included)
}

# The platforms --platforms chose, each loaded; a list that cannot be read
# is a tool failure and leaves its platform out.
proc qv::matrixPlatforms {} {
    variable opt
    variable defaultPlatforms
    set names [expr {[info exists opt(platforms)] ? $opt(platforms) : $defaultPlatforms}]
    if {[catch {platformMacroTable} msg]} {
        toolError $msg
    }
    set ok {}
    foreach p $names {
        if {[catch {loadPlatform [platformBase $p]} msg]} {
            toolError $msg
            continue
        }
        lappend ok $p
    }
    return $ok
}

# The places of an interface's uses, "file:line", from the database: the
# interface's own, not those of a program's identifier of that name (a
# local fd is no use of the member fd).
proc qv::usePlaces {name} {
    set places {}
    if {![catch {apidb info -api $name} lines]} {
        foreach l $lines {
            if {[regexp {^(?:Use:|Decl\.:)\s+(\S+)\s+(\d+)} $l -> file line]} {
                lappend places "$file:$line"
            }
        }
    }
    return [lsort -unique -dictionary $places]
}

# Which platforms define each platform macro: the table "platform-macros"
# beside the lists, which the checker's platform profiles read too. A
# platform it does not name (a list added later) gets no answer from these
# macros; without the table no macro answers. Raises an error naming a
# line it cannot read.
proc qv::platformMacroTable {} {
    variable platformMacros
    variable macroPlatforms
    if {[info exists platformMacros]} return
    set platformMacros [dict create]
    set macroPlatforms {}
    set path [file join [platformDir] platform-macros]
    if {![file isfile $path]} return
    set ch [openFile $path r]
    set lines [split [read $ch] \n]
    close $ch
    set n 0
    set named 0
    foreach line $lines {
        incr n
        set words [regexp -all -inline {\S+} $line]
        if {$words eq {} || [string index [lindex $words 0] 0] eq "#"} continue
        set rest [lrange $words 1 end]
        if {[lindex $words 0] eq "platforms" && $rest ne {} && !$named} {
            set macroPlatforms $rest
            set named 1
        } elseif {[lindex $words 0] eq "macro" && [llength $rest] >= 1 && $named &&
                  ![dict exists $platformMacros [lindex $rest 0]] &&
                  [llength [lmap q [lrange $rest 1 end] {if {$q in $macroPlatforms} continue; set q}]] == 0} {
            dict set platformMacros [lindex $rest 0] [lrange $rest 1 end]
        } else {
            set platformMacros [dict create]
            set macroPlatforms {}
            error "$path:$n: cannot read the line '[string trim $line]'"
        }
    }
}

# ---- Conditions ----
#
# The checker writes the condition of the branch a use or an inclusion sits
# in as one text: defined(X), X (its value), [other tests], !, && and ||
# with parentheses. It is read here in three values, 1, 0 and ?, and the
# tests of single names answered by an atom procedure (? for what it does
# not know).

proc qv::condTokens {text} {
    return [regexp -all -inline {\|\||&&|!|\(|\)|defined\([A-Za-z0-9_]+\)|\[[^\]]*\]|[A-Za-z0-9_]+} $text]
}

proc qv::condValue {text atom} {
    if {$text eq ""} {return 1}
    set toks [condTokens $text]
    set i 0
    return [condOr $toks i $atom]
}

proc qv::condOr {toks iVar atom} {
    upvar 1 $iVar i
    set v [condAnd $toks i $atom]
    while {[lindex $toks $i] eq "||"} {
        incr i
        set w [condAnd $toks i $atom]
        set v [expr {$v eq "1" || $w eq "1" ? 1 : $v eq "0" && $w eq "0" ? 0 : "?"}]
    }
    return $v
}

proc qv::condAnd {toks iVar atom} {
    upvar 1 $iVar i
    set v [condUnary $toks i $atom]
    while {[lindex $toks $i] eq "&&"} {
        incr i
        set w [condUnary $toks i $atom]
        set v [expr {$v eq "0" || $w eq "0" ? 0 : $v eq "1" && $w eq "1" ? 1 : "?"}]
    }
    return $v
}

proc qv::condUnary {toks iVar atom} {
    upvar 1 $iVar i
    set t [lindex $toks $i]
    incr i
    switch -- $t {
        ! {
            set v [condUnary $toks i $atom]
            return [expr {$v eq "?" ? "?" : !$v}]
        }
        ( {
            set v [condOr $toks i $atom]
            if {[lindex $toks $i] eq ")"} {incr i}
            return $v
        }
        "" {return ?}
    }
    if {$t eq "1" || $t eq "0"} {return $t}
    return [{*}$atom $t]
}

# The macro a test of one name tests, or "".
proc qv::condMacro {t} {
    if {[regexp {^defined\(([A-Za-z0-9_]+)\)$} $t -> m] || [regexp {^[A-Za-z_][A-Za-z0-9_]*$} $t m]} {
        return $m
    }
    return ""
}

# On platform p: its macros are defined or not, the program's macros that
# the checker worked out for p (pm, a dict macro -> platform -> u, 0, 1 or
# d) are what it found, the rest unknown.
proc qv::platformAtom {p pm t} {
    variable platformMacros
    variable macroPlatforms
    # A version word (macos10.13, glibc2.17) has its list's macros.
    set p [platformBase $p]
    set m [condMacro $t]
    if {$m eq ""} {
        # A comparison of such a macro with a number: [M>=200809L].
        if {[regexp {^\[([A-Za-z_][A-Za-z0-9_]*)(>=|<=|==|!=|>|<)(0[xX][0-9a-fA-F]+|\d+)[uUlL]*\]$} $t -> m op n] &&
            [dict exists $pm $m $p] && [regexp {^(u|-?\d+)$} [dict get $pm $m $p] v]} {
            if {$v eq "u"} {set v 0}
            return [expr "\$v $op \$n"]
        }
        return ?
    }
    if {[dict exists $platformMacros $m] && $p in $macroPlatforms} {
        return [expr {$p in [dict get $platformMacros $m]}]
    }
    if {[dict exists $pm $m $p]} {
        set v [dict get $pm $m $p]
        if {[string match defined(* $t]} {return [expr {$v ne "u"}]}
        if {$v in {u 0}} {return 0}
        return [expr {$v eq "n" || [string is integer -strict $v] ? 1 : "?"}]
    }
    return ?
}

# Both: on p, which lacks name.
proc qv::ownAtom {p pm name t} {
    set v [lackingAtom $name $t]
    if {$v ne "?"} {return $v}
    return [platformAtom $p $pm $t]
}

# On a platform that lacks name: a test of the name is false, and so is
# __has_include of a header it lacks.
proc qv::lackingAtom {name t} {
    if {[condMacro $t] eq $name} {return 0}
    if {[regexp {^\[__has_include(?:_next)?\(<([^>]*)>\)\]$} $t -> h] && $h eq $name} {return 0}
    return ?
}

# The configuration macros a condition tests: HAVE_*, USE_*, ENABLE_*.
proc qv::configMacros {cond} {
    set found {}
    foreach m [regexp -all -inline {\m(?:HAVE|USE|ENABLE)_[A-Za-z0-9_]*} $cond] {
        if {$m ni $found} {lappend found $m}
    }
    return $found
}

# What a use or an inclusion of name is on platform p, which lacks it:
# "off" in a branch not compiled for p, "guarded" in one that requires the
# name (or after the program's own fallback definition), "configuration"
# in one on configuration macros, "" otherwise.
# own is the condition of the program's own definitions of name that reach
# the use ("" when none), pm what the checker found its macros to be per
# platform: a definition that holds on p makes the use the program's.
proc qv::guardKind {p name cond fallback {own ""} {pm {}} {via {}} {sys {}}} {
    # Many uses share a branch: each answer is worked out once per report.
    variable guardKinds
    set key [list $p $name $cond $fallback $own $pm $via $sys]
    if {[info exists guardKinds($key)]} {
        return $guardKinds($key)
    }
    return [set guardKinds($key) [guardKindOf $p $name $cond $fallback $own $pm $via $sys]]
}

# On p, as platformAtom, and a test of a system macro (sys: the ones the
# checker found the system's) that p shows through none of the program's
# headers is false.
proc qv::systemAtom {p pm sys name t} {
    variable includedHeaders
    set m [condMacro $t]
    if {$m ne "" && $m ne $name && $m in $sys &&
        [string first " $m " [includedNames [platformBase $p] $includedHeaders]] < 0} {
        return 0
    }
    return [platformAtom $p $pm $t]
}

# The program's macros that spell the use and that another definition
# replaces on p (via: macro -> platform -> 1 or 0).
proc qv::viaOff {p via} {
    set off {}
    dict for {m on} $via {
        if {[dict exists $on $p] && [dict get $on $p] eq "0"} {lappend off $m}
    }
    return $off
}

proc qv::guardKindOf {p name cond fallback own pm via sys} {
    variable platformMacros
    platformMacroTable
    if {[viaOff [platformBase $p] $via] ne {}} {return off}
    # Only a condition that names a platform macro, a macro the checker
    # worked out, a system macro, or the name, can be false for want of
    # it: most conditions are read no further.
    set decided [concat [dict keys $platformMacros] [dict keys $pm] $sys]
    if {$decided ne {} && [regexp [join $decided |] $cond] &&
        [condValue $cond [list qv::systemAtom $p $pm $sys $name]] eq "0"} {
        return off
    }
    if {$fallback || ([string first $name $cond] >= 0 &&
                      [condValue $cond [list qv::lackingAtom $name]] eq "0") ||
        ($own ne "" && [condValue $own [list qv::ownAtom $p $pm $name]] eq "1")} {
        return guarded
    }
    # A configuration macro the checker worked out for p is no choice of
    # p's configure.
    foreach m [configMacros $cond] {
        if {![dict exists $pm $m $p]} {return configuration}
    }
    return ""
}

# What the checker said of the branches of the uses of names, as it wrote
# it: a dict "name file:line" -> its words (noteParts reads them).
proc qv::useNotes {names} {
    set notes [dict create]
    if {$names eq {} || [catch {apidb guards {*}$names} list]} {return $notes}
    foreach n $list {
        lassign $n name file line words
        set key "$name $file:$line"
        if {![dict exists $notes $key]} {
            dict set notes $key $words
        }
    }
    return $notes
}

# The words of a note as {cond fallback config}, config a dict macro -> the
# value it had in the check ("=1", or "" when no file read defined it).
proc qv::noteParts {words} {
    variable noteParts
    if {![info exists noteParts($words)]} {
        set noteParts($words) [notePartsOf $words]
    }
    return $noteParts($words)
}

proc qv::notePartsOf {words} {
    set cond ""
    set fallback 0
    set config [dict create]
    set own ""
    set pm [dict create]
    set via [dict create]
    set sys {}
    foreach w $words {
        if {[string match if:* $w]} {
            set cond [string range $w 3 end]
        } elseif {$w eq "fallback"} {
            set fallback 1
        } elseif {[string match sys:* $w]} {
            set sys [split [string range $w 4 end] ,]
        } elseif {[string match own:* $w]} {
            set own [string range $w 4 end]
        } elseif {[regexp {^(pm|via):([A-Za-z0-9_]+)=(.*)$} $w -> kind m values]} {
            foreach pv [split $values ,] {
                if {[regexp {^([^:]+):(u|d|n|-?\d+)$} $pv -> pl v]} {dict set $kind $m $pl $v}
            }
        } elseif {[regexp {^cfg:([A-Za-z0-9_]+)(=(.*))?$} $w -> m eq v]} {
            dict set config $m [expr {$eq ne "" ? "=$v" : ""}]
        }
    }
    return [list $cond $fallback $config $own $pm $via $sys]
}

# The system headers the program includes, each with the condition of its
# branch once: {header cond}, in order of first inclusion; empty for symbol
# files written before the checker wrote them.
proc qv::programInclusions {} {
    if {[catch {apidb includes -distinct} list]} {return {}}
    return $list
}

# The note of one place: {kind cond config fallback}, kind as guardKind
# tells it.
proc qv::placeNote {notes p name place} {
    if {![dict exists $notes "$name $place"]} {
        return [list "" "" {} 0 "" ""]
    }
    lassign [noteParts [dict get $notes "$name $place"]] cond fallback config own pm via sys
    set kind [guardKind $p $name $cond $fallback $own $pm $via $sys]
    # The program's own definition guards it when the branch alone does not.
    set ownText [expr {$kind eq "guarded" && !$fallback && $own ne "" &&
        ([string first $name $cond] < 0 || [condValue $cond [list qv::lackingAtom $name]] ne "0") ? $own : ""}]
    return [list $kind $cond $config $fallback $ownText [expr {$kind eq "off" ? [viaOff [platformBase $p] $via] : ""}]]
}

# "guards.c:19 (#if defined(SIGCLD))": a place and what its branch says,
# where that decides: the condition of a use that does not count, the
# configuration macros of one in a branch on them.
proc qv::placeText {place note} {
    lassign $note kind cond config fallback own via
    switch -- $kind {
        guarded {
            if {$fallback} {return "$place (after the program's own definition)"}
            if {$own ne ""} {return "$place (after the program's own definition, #if [string map {[ "" ] ""} $own])"}
            return "$place (#if [string map {[ "" ] ""} $cond])"
        }
        off {
            if {$via ne ""} {return "$place (through [join $via {, }], which another definition replaces there)"}
            return "$place (#if [string map {[ "" ] ""} $cond])"
        }
        configuration {
            set parts [lmap m [configMacros $cond] {
                if {[dict exists $config $m] && [dict get $config $m] ne ""} {
                    string cat $m ": " [string range [dict get $config $m] 1 end] " in this check"
                } elseif {[dict exists $config $m]} {
                    string cat $m ": defined in no file read"
                } else {
                    set m
                }
            }]
            return "$place ([join $parts {, }])"
        }
    }
    return $place
}

# The matrix: platforms {{name release missing places headers guarded off
# notes guardedHeaders offHeaders}}, each missing a list of interface names,
# places a dict name -> the uses that count, guarded and off dicts name ->
# the uses that do not count, notes a dict place -> {kind cond config
# fallback} for
# the uses of all three (placeNote), headers the headers the program includes that the
# platform lacks, guardedHeaders and offHeaders those that do not count;
# configuration a dict macro -> its value in the check, for the macros the
# uses' branches test; rows {name fn standard header uses cells versions},
# cells a dict platform -> yes/no/?/guarded/off, versions what
# interfaceVersions gives (versions.tcl); the rows missing on some
# platform first, then those guarded or off on some, then by name; and
# minimum what minimumVersions gives.
proc qv::portability {} {
    variable matrixCache
    if {[info exists matrixCache]} {
        return $matrixCache
    }
    set platforms [matrixPlatforms]
    set rows {}
    set placesOf [dict create]
    if {$platforms eq {}} {
        set matrixCache [dict create platforms {} rows {} configuration {}]
        return $matrixCache
    }
    set stds [standards]
    # The headers the program reaches interfaces through: a platform that
    # declares a name in another of them than the lists' has it too.
    set included {}
    foreach s $stds {
        foreach hd [dict get $s headers] {
            lappend included [headerName [dict get $hd name]]
        }
    }
    # And those it includes itself: <sys/random.h> declares getentropy on
    # macOS, though the lists give it <unistd.h>, as the profiles allow.
    foreach inc [programInclusions] {
        lappend included [lindex $inc 0]
    }
    set included [lsort -unique $included]
    variable includedHeaders $included
    set configuration [dict create]
    set lackedNames {}
    foreach s $stds {
        foreach hd [dict get $s headers] {
            set header [headerName [dict get $hd name]]
            foreach e [dict get $hd apis] {
                lassign $e name fn uses
                set cells [dict create]
                set lacking 0
                # A list's cell, once for all its version words.
                set listCells [dict create]
                foreach p $platforms {
                    set b [platformBase $p]
                    if {![dict exists $listCells $b]} {
                        set c [platformHas $b $header $name]
                        if {$c eq "no" && [string first " $name " [includedNames $b $included]] >= 0} {
                            set c yes
                        }
                        dict set listCells $b $c
                    }
                    set c [versionCell $p $name [dict get $listCells $b]]
                    if {$c eq "no"} {set lacking 1}
                    dict set cells $p $c
                }
                if {$lacking} {lappend lackedNames $name}
                lappend rows [list $lacking $name $fn [dict get $s name] $header $uses $cells \
                    [interfaceVersions $platforms $name]]
            }
        }
    }
    # What some platform lacks, its places are needed for. (A name only
    # tested in #if or #ifdef is no use: the checker records none.) A
    # platform lacks it only where a use counts; else it is guarded or off,
    # whichever the uses that do not count are most.
    set notes [useNotes $lackedNames]
    set rows [lmap r $rows {
        lassign $r lacking name fn std header uses cells
        set places {}
        if {$lacking} {
            set places [usePlaces $name]
            set lacking 0
            dict for {p c} $cells {
                if {$c ne "no"} continue
                set counted 0
                set guarded 0
                foreach pl $places {
                    set kind [lindex [placeNote $notes $p $name $pl] 0]
                    if {$kind eq "guarded"} {
                        incr guarded
                    } elseif {$kind ne "off"} {
                        incr counted
                    }
                }
                if {$counted == 0 && $places ne {}} {
                    dict set cells $p [expr {$guarded > 0 ? "guarded" : "off"}]
                    set lacking [expr {max($lacking, 1)}]
                } else {
                    set lacking 2
                }
            }
        }
        dict set placesOf $name $places
        list $lacking $name $fn $std $header $uses $cells [lindex $r 7]
    }]
    set rows [lsort -integer -decreasing -index 0 [lsort -dictionary -index 1 $rows]]
    # Many files include one header under one condition: each pair once.
    set inclusions [dict create]
    foreach inc [programInclusions] {
        dict set inclusions $inc 1
    }
    set summary {}
    foreach p $platforms {
        set missing {}
        set places [dict create]
        set guarded [dict create]
        set off [dict create]
        set pnotes [dict create]
        foreach r $rows {
            lassign $r lacking name fn std header uses cells
            if {[dict get $cells $p] ni {no guarded off}} continue
            # A missing name lists the uses that count; a guarded or off
            # one all of its uses, in the lists apart.
            set cell [dict get $cells $p]
            foreach pl [dict get $placesOf $name] {
                set note [placeNote $notes $p $name $pl]
                set kind [lindex $note 0]
                if {$cell eq "no" && $kind in {guarded off}} continue
                dict set pnotes "$name $pl" $note
                switch -- $cell {
                    guarded {dict lappend guarded $name $pl}
                    off {dict lappend off $name $pl}
                    default {
                        dict lappend places $name $pl
                        dict for {m v} [lindex $note 2] {dict set configuration $m $v}
                    }
                }
            }
            if {$cell eq "no"} {
                lappend missing $name
                if {![dict exists $places $name]} {dict set places $name {}}
            }
        }
        # Each header the platform lacks once: counted when an inclusion
        # of it counts, else guarded or off as its inclusions are.
        set lackedHeaders {}
        set guardedHeaders {}
        set offHeaders {}
        if {$inclusions eq {}} {
            set lackedHeaders [lmap h $included {
                if {$h ni $qv::plat([platformBase $p],missing)} continue
                set h
            }]
        }
        set kinds [dict create]
        set lacks [dict create]
        foreach h $qv::plat([platformBase $p],missing) {dict set lacks $h 1}
        foreach inc [dict keys $inclusions] {
            lassign $inc h cond
            if {![dict exists $lacks $h]} continue
            # The checker's words on the program's macros follow a ";".
            set words [lassign [split [string map {;pm: \x01pm:} $cond] \x01] cond]
            lassign [noteParts $words] - - - - pm
            set kind [guardKind $p $h $cond 0 "" $pm]
            dict lappend kinds $h [expr {$kind in {guarded off} ? $kind : "counted"}]
        }
        dict for {h ks} $kinds {
            if {"counted" in $ks} {
                lappend lackedHeaders $h
            } elseif {"guarded" in $ks} {
                lappend guardedHeaders $h
            } else {
                lappend offHeaders $h
            }
        }
        lappend summary [dict create name $p release [wordRelease $p] missing $missing places $places \
            headers $lackedHeaders guarded $guarded off $off notes $pnotes \
            guardedHeaders $guardedHeaders offHeaders $offHeaders]
    }
    set rows [lmap r $rows {lrange $r 1 end}]
    set matrixCache [dict create platforms $summary rows $rows configuration $configuration \
        minimum [minimumVersions $platforms $rows]]
    return $matrixCache
}

# "musl: 3 interfaces missing (strverscmp, fopencookie, mallinfo)", and
# "; 2 headers missing (<termios.h>, <sys/ioctl.h>)" when it lacks some.
proc qv::platformLine {p} {
    set missing [dict get $p missing]
    set line "[dict get $p name]: [plural [llength $missing] interface] missing"
    if {$missing ne {}} {
        append line " ([shortList $missing])"
    }
    set headers [dict get $p headers]
    if {$headers ne {}} {
        append line "; [plural [llength $headers] header] missing ([shortList [lmap h $headers {string cat < $h >}]])"
    }
    return $line
}

# The first ten of a list, and how many more.
proc qv::shortList {items} {
    set shown [lrange $items 0 9]
    if {[llength $items] > 10} {
        lappend shown "and [expr {[llength $items] - 10}] more"
    }
    return [join $shown {, }]
}

# "HAVE_FORK=1, USE_X (defined in no file read)": the configuration the
# check saw, for the macros the uses' branches test.
proc qv::configurationText {configuration} {
    set parts {}
    foreach m [lsort [dict keys $configuration]] {
        set v [dict get $configuration $m]
        lappend parts [expr {$v ne "" ? "$m$v" : "$m (defined in no file read)"}]
    }
    return [join $parts {, }]
}

# ---- Text ----

proc qv::textPlatformSummary {} {
    set m [portability]
    if {[dict get $m platforms] eq {}} return
    subheading "Platforms"
    foreach p [dict get $m platforms] {
        out [hang [platformLine $p] 4 "  "]
    }
    textMinimumSummary $m
}

proc qv::textPortability {} {
    set m [portability]
    if {[dict get $m platforms] eq {}} return
    set names [lmap p [dict get $m platforms] {dict get $p name}]
    subheading "Portability matrix"
    if {[dict get $m rows] eq {}} {
        out "  no interface is used"
        return
    }
    set rows {}
    set marked {}
    foreach r [dict get $m rows] {
        lassign $r name fn std header uses cells
        lappend rows [concat [list $name[expr {$fn ? "()" : ""}] $std <$header>] [dict values $cells]]
        foreach c [dict values $cells] {
            if {$c in {guarded off} && $c ni $marked} {lappend marked $c}
        }
    }
    table [concat {Interface Standard Header} $names] $rows
    if {$marked ne {}} {out ""}
    if {"guarded" in $marked} {
        out [hang "the platform lacks it, and every use is guarded: it tests the name (#ifdef) or follows the program's own definition" 4 "  guarded: "]
    }
    if {"off" in $marked} {
        out [hang "the platform lacks it, and every use lies in a branch not compiled for it (#ifndef _WIN32)" 4 "  off: "]
    }
    foreach p [dict get $m platforms] {
        out ""
        out "  [dict get $p name] ([dict get $p release]): [plural [llength [dict get $p missing]] interface] missing"
        set notes [dict get $p notes]
        set all [concat [dict keys [dict get $p places]] [dict keys [dict get $p guarded]] [dict keys [dict get $p off]]]
        set width [expr {max(12, [tcl::mathfunc::max 0 {*}[lmap n $all {string length $n}]])}]
        textPlaces [dict get $p places] $notes $width 4
        if {[dict get $p headers] ne {}} {
            out [hang [join [lmap h [dict get $p headers] {string cat < $h >}] {, }] 4 "    headers it lacks: "]
        }
        if {[dict get $p guarded] ne {} || [dict get $p guardedHeaders] ne {}} {
            out "    guarded, not counted:"
            textPlaces [dict get $p guarded] $notes $width 6
            textHeaders [dict get $p guardedHeaders]
        }
        if {[dict get $p off] ne {} || [dict get $p offHeaders] ne {}} {
            out "    in branches not compiled for [dict get $p name], not counted:"
            textPlaces [dict get $p off] $notes $width 6
            textHeaders [dict get $p offHeaders]
        }
    }
    if {[dict get $m configuration] ne {}} {
        out ""
        out [hang "[configurationText [dict get $m configuration]]; the uses in branches on these macros are counted, as another platform's configure may choose otherwise" 4 "  The check saw one configuration, this machine's: "]
    }
    textInterfaceVersions $m
}

# One line per interface: its places, each with what its branch says.
proc qv::textPlaces {places notes width indent} {
    dict for {name list} $places {
        set texts [lmap pl $list {placeText $pl [dict get $notes "$name $pl"]}]
        out [hang [join $texts {, }] [expr {$width + $indent + 2}] [format "%*s%-*s  " $indent "" $width $name]]
    }
}

proc qv::textHeaders {headers} {
    if {$headers ne {}} {
        out [hang [join [lmap h $headers {string cat < $h >}] {, }] 6 "      headers: "]
    }
}

# ---- JSON and SARIF ----

# Whether the platform has it: a guarded or off interface it lacks too.
proc qv::jsonCell {c} {
    return [expr {$c eq "yes" ? "true" : $c in {no guarded off} ? "false" : "null"}]
}

# The uses of each interface, as JSON objects with what their branch says.
proc qv::jsonUses {places notes} {
    set ifs {}
    dict for {name list} $places {
        lappend ifs [json::write object name [jstr $name] uses [json::write array {*}[lmap pl $list {
            regexp {^(.*):(\d+)$} $pl -> f l
            lassign [dict get $notes "$name $pl"] kind cond config fallback
            set fields [list file [jstr $f] line $l]
            if {$kind ne ""} {lappend fields guard [jstr $kind]}
            if {$fallback} {lappend fields fallback true}
            if {$cond ne ""} {lappend fields condition [jstr [string map {[ "" ] ""} $cond]]}
            if {$kind eq "configuration"} {
                set cs {}
                dict for {m v} $config {lappend cs $m [jstr [string trimleft $v =]]}
                lappend fields configuration [json::write object {*}$cs]
            }
            json::write object {*}$fields
        }]]]
    }
    return [json::write array {*}$ifs]
}

proc qv::jsonPortability {} {
    set m [portability]
    set platforms [lmap p [dict get $m platforms] {
        set notes [dict get $p notes]
        json::write object name [jstr [dict get $p name]] release [jstr [dict get $p release]] \
            missing [llength [dict get $p missing]] summary [jstr [platformLine $p]] \
            headers [jstrings [dict get $p headers]] \
            interfaces [jsonUses [dict get $p places] $notes] \
            guarded [jsonUses [dict get $p guarded] $notes] \
            off [jsonUses [dict get $p off] $notes] \
            guardedHeaders [jstrings [dict get $p guardedHeaders]] \
            offHeaders [jstrings [dict get $p offHeaders]]
    }]
    set rows [lmap r [dict get $m rows] {
        lassign $r name fn std header uses cells
        set cs {}
        set gs {}
        dict for {p c} $cells {
            lappend cs $p [jsonCell $c]
            if {$c in {guarded off}} {lappend gs $p [jstr $c]}
        }
        set fields [list name [jstr $name] function [jbool $fn] standard [jstr $std] \
            header [jstr $header] uses $uses platforms [json::write object {*}$cs] \
            minimum [jsonInterfaceVersions [lindex $r 6]]]
        if {$gs ne {}} {lappend fields guards [json::write object {*}$gs]}
        json::write object {*}$fields
    }]
    set cfg {}
    dict for {k v} [dict get $m configuration] {lappend cfg $k [jstr [string trimleft $v =]]}
    return [json::write object platforms [json::write array {*}$platforms] \
        interfaces [json::write array {*}$rows] configuration [json::write object {*}$cfg] {*}[jsonMinimum $m]]
}

# The availability of the interface a diagnostic names (its first quoted
# name), as SARIF properties, with the platforms where it is guarded or
# off; empty when the matrix has no such interface.
proc qv::sarifPlatformProps {d} {
    set m [portability]
    if {![regexp {'([A-Za-z_][A-Za-z0-9_]*)'} [dict get $d message] -> name]} {
        return {}
    }
    foreach r [dict get $m rows] {
        if {[lindex $r 0] eq $name} {
            set cs {}
            set gs {}
            dict for {p c} [lindex $r 5] {
                lappend cs $p [jsonCell $c]
                if {$c in {guarded off}} {lappend gs $p [jstr $c]}
            }
            set props [list platforms [json::write object {*}$cs] minimum [jsonInterfaceVersions [lindex $r 6]]]
            if {$gs ne {}} {lappend props guards [json::write object {*}$gs]}
            return $props
        }
    }
    return {}
}

# ---- HTML ----

proc qv::htmlPortability {} {
    set m [portability]
    if {[dict get $m platforms] eq {}} {
        return ""
    }
    set names [lmap p [dict get $m platforms] {dict get $p name}]
    set rows [dict get $m rows]
    set p "<h2 id=\"platforms\">Portability matrix</h2><ul id=\"platform-summary\">"
    foreach pl [dict get $m platforms] {
        append p "<li data-platform=\"[h [dict get $pl name]]\" data-missing=\"[llength [dict get $pl missing]]\">"
        append p "[h [platformLine $pl]] <small>([h [dict get $pl release]])</small>"
        if {[dict get $pl headers] ne {}} {
            append p "<br>headers it lacks: [h [join [lmap hd [dict get $pl headers] {string cat < $hd >}] {, }]]"
        }
        set notes [dict get $pl notes]
        append p [htmlPlaces [dict get $pl places] $notes ""]
        foreach {key hkey label} [list guarded guardedHeaders "guarded, not counted" \
                off offHeaders "in branches not compiled for [dict get $pl name], not counted"] {
            if {[dict get $pl $key] eq {} && [dict get $pl $hkey] eq {}} continue
            append p "<br><span class=\"guard-$key\">[h $label]:</span>"
            append p [htmlPlaces [dict get $pl $key] $notes $key]
            if {[dict get $pl $hkey] ne {}} {
                append p "<br>headers: [h [join [lmap hd [dict get $pl $hkey] {string cat < $hd >}] {, }]]"
            }
        }
        append p "</li>"
    }
    append p "</ul>[htmlMinimum $m]"
    if {[dict get $m configuration] ne {}} {
        append p "<p id=\"configuration\">The check saw one configuration, this machine's: [h [configurationText [dict get $m configuration]]];\
            the uses in branches on these macros are counted, as another platform's configure may choose otherwise.</p>"
    }
    append p "<p id=\"portability-filters\">"
    append p [htmlSelect standard Standard [lmap r $rows {lindex $r 2}]]
    append p [htmlSelect header Header [lmap r $rows {lindex $r 3}]]
    append p [htmlSelect missing "Missing on" [concat {*}[lmap r $rows {
        set on {}
        dict for {pl c} [lindex $r 5] {if {$c eq "no"} {lappend on $pl}}
        set on
    }]] 1]
    append p "shown: <span id=\"portability-shown\">[llength $rows]</span> of [llength $rows]</p>"
    append p "<table id=\"portability\"><thead><tr><th>Interface</th><th>Standard</th><th>Header</th>"
    append p "<th data-numeric>Uses</th>"
    foreach n $names {
        append p "<th>[h $n]</th>"
    }
    append p "</tr></thead><tbody>"
    set i 0
    foreach r $rows {
        lassign $r name fn std header uses cells
        set on {}
        dict for {pl c} $cells {if {$c eq "no"} {lappend on $pl}}
        append p "<tr id=\"portability-row[incr i]\" data-n=\"$i\" data-standard=\"[h $std]\" data-header=\"[h $header]\"\
            data-missing=\"[h [join $on { }]]\"><td>[h $name[expr {$fn ? "()" : ""}]]</td>"
        append p "<td>[h $std]</td><td>[h <$header>]</td><td class=\"num\">$uses</td>"
        dict for {pl c} $cells {
            set style [expr {$c eq "no" ? " style=\"background:#fde8e8\"" : $c in {guarded off} ? " style=\"background:#fdf6e0\"" : ""}]
            set title [expr {$c eq "guarded" ? " title=\"every use tests the name or follows the program's own definition\"" :
                $c eq "off" ? " title=\"every use lies in a branch not compiled for [h $pl]\"" : ""}]
            append p "<td class=\"cell-$c\" data-platform=\"[h $pl]\"$style$title>[h $c]</td>"
        }
        append p "</tr>"
    }
    append p "</tbody></table>[htmlInterfaceVersions $m]"
    return $p
}

# The places of each interface, in a list, each with what its branch says.
proc qv::htmlPlaces {places notes kind} {
    if {$places eq {}} {return ""}
    set p "<ul[expr {$kind ne "" ? " data-guard=\"$kind\"" : ""}]>"
    dict for {name list} $places {
        set texts [lmap pl $list {placeText $pl [dict get $notes "$name $pl"]}]
        append p "<li><code>[h $name]</code>: [h [join $texts {, }]]</li>"
    }
    return "$p</ul>"
}

# Sorting and filtering as the diagnostics table does (qvTable, in the
# page's script); the missing filter keeps the rows missing on the chosen
# platform.
proc qv::htmlPortabilityScript {} {
    return "qvTable('portability', '#portability-filters select', 'portability-shown');\n"
}

# The value of --platforms: names of platform lists and their version
# words (versions.tcl), or none.
proc qv::platformOption {value word} {
    return [platformWords $value $word]
}
