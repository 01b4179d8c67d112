# @(#) versions 1.0 2027-01-03 -- the platforms' versions in the portability matrix
#
# A platform word names a platform list (glibc, macos, wasi) or a version of
# one: macos10.13, a deployment target, or glibc2.17, a release. A version
# word reads its platform's list, whose "since" lines give the version that
# introduced each name (macOS's availability attributes, glibc's symbol
# versions); a name introduced later is missing there. "libc" lines give
# the library a program links for a name before libc took it in, "needs"
# lines the macro a name needs (WASI's emulations). The words accepted are
# those with a profile file beside the lists, as -Y takes them.

namespace eval qv {
    variable ver   ;# per list: NAME,since NAME,libc NAME,lib NAME,needs (dicts), NAME,title, NAME,noun
    array set ver {}
    variable basesOf   ;# words -> the lists they read
    array set basesOf {}
    variable wordOf    ;# word -> {list version}, or {} for a list's own word
    array set wordOf {}
}

# The list a word reads, and the version it holds the program to ("" for a
# list's own word).
proc qv::platformBase {word} {
    if {[regexp {^([a-z]+)([0-9]+\.[0-9]+)$} $word -> base v]} {
        return $base
    }
    return $word
}

proc qv::platformVersion {word} {
    if {[regexp {^[a-z]+([0-9]+\.[0-9]+)$} $word -> v]} {
        return $v
    }
    return ""
}

# The version words installed: those with a profile file and a list.
proc qv::versionWords {} {
    set lists [installedPlatforms]
    set words {}
    foreach f [glob -nocomplain -directory [platformDir] -tails *] {
        if {[regexp {^([a-z]+)[0-9]+\.[0-9]+$} $f -> base] && $base in $lists} {
            lappend words $f
        }
    }
    return [lsort -dictionary $words]
}

# "glibcX.Y (2.17 to 2.36)" for each platform that has version words.
proc qv::versionWordsText {} {
    set by [dict create]
    foreach w [versionWords] {
        dict lappend by [platformBase $w] [platformVersion $w]
    }
    return [lmap {base vs} $by {
        string cat ${base}X.Y " ([lindex $vs 0] to [lindex $vs end])"
    }]
}

# Compares two dotted versions: -1, 0 or 1.
proc qv::versionCompare {a b} {
    foreach x [split $a .] y [split $b .] {
        if {$x eq ""} {set x -1}
        if {$y eq ""} {set y -1}
        if {$x != $y} {
            return [expr {$x < $y ? -1 : 1}]
        }
    }
    return 0
}

# Reads the version lines of a loaded list's head, once.
proc qv::loadVersions {base} {
    variable ver
    variable plat
    if {[info exists ver($base,since)]} return
    foreach k {since libc lib needs} {set ver($base,$k) [dict create]}
    set ver($base,title) $base
    set ver($base,noun) version
    set text $plat($base,text)
    set end [string first "\nheader " $text]
    foreach line [split [string range $text 0 $end] \n] {
        set w [split [string trim $line]]
        switch -- [lindex $w 0] {
            versions {
                set ver($base,title) [lindex $w 1]
                set ver($base,noun) [join [lrange $w 2 end]]
            }
            since {
                foreach n [lrange $w 2 end] {dict set ver($base,since) $n [lindex $w 1]}
                if {![info exists ver($base,first)] || [versionCompare [lindex $w 1] $ver($base,first)] < 0} {
                    set ver($base,first) [lindex $w 1]
                }
            }
            libc {
                foreach n [lrange $w 3 end] {
                    dict set ver($base,libc) $n [lindex $w 1]
                    dict set ver($base,lib) $n [lindex $w 2]
                }
            }
            needs {
                foreach n [lrange $w 2 end] {dict set ver($base,needs) $n [lindex $w 1]}
            }
        }
    }
}

# Whether a loaded list gives versions (glibc, macos).
proc qv::hasVersions {base} {
    variable ver
    loadVersions $base
    return [expr {[dict size $ver($base,since)] > 0}]
}

# The cell of name for word, from the cell of its list: a version word
# lacks what came after its version.
proc qv::versionCell {word name cell} {
    variable ver
    variable wordOf
    if {$cell ne "yes"} {
        return $cell
    }
    # Asked for every cell of the matrix: the word is read once.
    if {![info exists wordOf($word)]} {
        set wordOf($word) {}
        if {[regexp {^([a-z]+)([0-9]+\.[0-9]+)$} $word -> base v]} {
            loadVersions $base
            set wordOf($word) [list $base $v]
        }
    }
    if {$wordOf($word) eq {}} {
        return $cell
    }
    lassign $wordOf($word) base v
    if {[dict exists $ver($base,since) $name] && [versionCompare [dict get $ver($base,since) $name] $v] > 0} {
        return no
    }
    return $cell
}

# How the release of word reads: "SDK 13, deployment target 10.13".
proc qv::wordRelease {word} {
    variable ver
    set base [platformBase $word]
    set release $qv::plat($base,release)
    set v [platformVersion $word]
    if {$v eq ""} {
        return $release
    }
    loadVersions $base
    return "$release, $ver($base,noun) $v"
}

# What name needs on the lists of the words: a dict base -> {version V
# library L libc V2 macro M}, each key only where the list gives it.
proc qv::interfaceVersions {words name} {
    variable ver
    variable basesOf
    if {![info exists basesOf($words)]} {
        set basesOf($words) [lsort -unique [lmap w $words {platformBase $w}]]
        foreach b $basesOf($words) {loadVersions $b}
    }
    set out [dict create]
    foreach base $basesOf($words) {
        set d [dict create]
        if {[dict exists $ver($base,since) $name]} {
            dict set d version [dict get $ver($base,since) $name]
        }
        if {[dict exists $ver($base,libc) $name]} {
            dict set d library [dict get $ver($base,lib) $name]
            dict set d libc [dict get $ver($base,libc) $name]
        }
        if {[dict exists $ver($base,needs) $name]} {
            dict set d macro [dict get $ver($base,needs) $name]
        }
        if {[dict size $d] > 0} {
            dict set out $base $d
        }
    }
    return $out
}

# "macOS 10.12, glibc 2.2.5 with librt, 2.17 in libc, wasi with
# _WASI_EMULATED_MMAN".
proc qv::versionsText {versions} {
    variable ver
    set parts {}
    dict for {base d} $versions {
        set t $ver($base,title)
        if {[dict exists $d version]} {
            append t " [dict get $d version]"
        }
        if {[dict exists $d library]} {
            append t " with [dict get $d library], [dict get $d libc] in libc"
        }
        if {[dict exists $d macro]} {
            append t " with [dict get $d macro]"
        }
        lappend parts $t
    }
    return [join $parts ", "]
}

# The minimum version the program needs on each list with versions among
# the words, and the interfaces that set it: {{base title version names}},
# from the matrix's rows (the interfaces the platform has). A program that
# needs no more than the earliest release a list knows (glibc 2.2.5, the
# first on x86_64) needs no particular one: that list says nothing.
proc qv::minimumVersions {words rows} {
    variable ver
    set out {}
    set bases [lmap w $words {platformBase $w}]
    foreach base [lsort -unique $bases] {
        if {![hasVersions $base]} continue
        set word [lindex $words [lsearch -exact $bases $base]]
        # The names by version, newest first: the newest whose use counts
        # there sets the minimum. A name whose every use is guarded, or in
        # a branch not built there, asks nothing of the platform's version.
        set byVersion [dict create]
        foreach r $rows {
            set name [lindex $r 0]
            if {[dict exists $ver($base,since) $name]} {
                dict lappend byVersion [dict get $ver($base,since) $name] $name
            }
        }
        foreach v [lsort -decreasing -command versionCompare [dict keys $byVersion]] {
            if {[versionCompare $v $ver($base,first)] <= 0} break
            set names [lmap n [dict get $byVersion $v] {expr {[usesCountOn $word $n] ? $n : [continue]}}]
            if {$names ne {}} {
                lappend out [list $base $ver($base,title) $v [lsort -dictionary $names]]
                break
            }
        }
    }
    return $out
}

# 1 when a use of name counts on the platform word: one neither guarded nor
# in a branch that is not built there (or no use is known).
proc qv::usesCountOn {word name} {
    set places [usePlaces $name]
    if {$places eq {}} {
        return 1
    }
    set notes [useNotes [list $name]]
    foreach pl $places {
        if {[lindex [placeNote $notes $word $name $pl] 0] ni {guarded off}} {
            return 1
        }
    }
    return 0
}

# "needs glibc 2.27 (memfd_create), macOS 10.13 (fmemopen)", or "".
proc qv::minimumLine {minimum} {
    if {$minimum eq {}} {
        return ""
    }
    return "needs [join [lmap m $minimum {
        lassign $m base title v names
        set shown [lrange $names 0 2]
        if {[llength $names] > 3} {
            lappend shown "and [expr {[llength $names] - 3}] more"
        }
        string cat "$title $v (" [join $shown {, }] ")"
    }] {, }]"
}

# The value of --platforms: list names and version words, or none.
proc qv::platformWords {value word} {
    set list [commaList $value]
    if {$list eq {}} {usageError "--platforms needs a list of platforms: '$word'"}
    if {$list eq "none"} {return {}}
    set known [installedPlatforms]
    set versioned [versionWords]
    foreach p $list {
        if {$p ni $known && $p ni $versioned} {
            usageError "unknown platform '$p' in '$word': use [join [concat $known [versionWordsText]] {, }] or none"
        }
    }
    return $list
}

# ---- Text, JSON, SARIF and the page ----

proc qv::textMinimumSummary {m} {
    set line [minimumLine [dict get $m minimum]]
    if {$line ne ""} {
        out [hang $line 4 "  "]
    }
}

# Below the matrix: each interface with what its versions need.
proc qv::textInterfaceVersions {m} {
    set rows [lmap r [dict get $m rows] {
        if {[dict size [lindex $r 6]] == 0} continue
        list [lindex $r 0] [versionsText [lindex $r 6]]
    }]
    if {$rows eq {}} return
    out ""
    out "  minimum versions:"
    set width [expr {max(12, [tcl::mathfunc::max 0 {*}[lmap r $rows {string length [lindex $r 0]}]])}]
    foreach r $rows {
        out [hang [lindex $r 1] [expr {$width + 6}] [format "    %-*s  " $width [lindex $r 0]]]
    }
}

# {"glibc": {"version": "2.2.5", "library": "librt", "libc": "2.17"}, ...}
proc qv::jsonInterfaceVersions {versions} {
    set out {}
    dict for {base d} $versions {
        set fields {}
        dict for {k v} $d {lappend fields $k [jstr $v]}
        lappend out $base [json::write object {*}$fields]
    }
    return [json::write object {*}$out]
}

# The members minimum (per platform with versions: name, title, version,
# interfaces) and minimumSummary of the portability object.
proc qv::jsonMinimum {m} {
    set mins [lmap e [dict get $m minimum] {
        lassign $e base title v names
        json::write object platform [jstr $base] title [jstr $title] version [jstr $v] interfaces [jstrings $names]
    }]
    return [list minimum [json::write array {*}$mins] minimumSummary [jstr [minimumLine [dict get $m minimum]]]]
}

proc qv::htmlMinimum {m} {
    set line [minimumLine [dict get $m minimum]]
    if {$line eq ""} {
        return ""
    }
    return "<p id=\"minimum-versions\">[h $line]</p>"
}

proc qv::htmlInterfaceVersions {m} {
    set items [lmap r [dict get $m rows] {
        if {[dict size [lindex $r 6]] == 0} continue
        string cat "<li><code>" [h [lindex $r 0]] "</code>: " [h [versionsText [lindex $r 6]]] "</li>"
    }]
    if {$items eq {}} {
        return ""
    }
    return "<h3>Minimum versions</h3><ul id=\"interface-versions\">[join $items {}]</ul>"
}
