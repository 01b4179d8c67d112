# @(#) platforms 1.3 2026-12-21 -- the portability matrix: which platforms have each interface the program uses
#
# The platform lists (NAME.plat, beside the checker's standard lists) give,
# header by header, the names a program that includes the header sees on
# the platform. An interface is looked up as the checker's platform
# profiles do, in the header the checker attributed it to and then in the
# other headers the program reaches interfaces through: "yes" when the
# platform has it, "no" when it lacks the name or the header, "?" when the
# lists did not probe that header.

namespace eval qv {
    variable defaultPlatforms {glibc musl windows}
    variable plat               ;# loaded lists: NAME,text NAME,release NAME,missing NAME,block,H (where H's block lies), and as read NAME,own,H NAME,also,H
    array set plat {}
    variable matrixCache        ;# the matrix, made once per report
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
    set ch [open $path rb]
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

# The matrix: platforms {{name release missing places headers}}, each
# missing a list of interface names, places a dict name -> uses and headers
# those of the program's interfaces that the platform lacks, rows {name
# fn standard header uses cells versions}, cells a dict platform ->
# yes/no/? and versions what interfaceVersions gives, and minimum what
# minimumVersions gives;
# the rows missing on some platform first, then by name.
proc qv::portability {} {
    variable matrixCache
    if {[info exists matrixCache]} {
        return $matrixCache
    }
    set platforms [matrixPlatforms]
    set rows {}
    set placesOf [dict create]
    if {$platforms eq {}} {
        set matrixCache [dict create platforms {} rows {}]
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
    set included [lsort -unique $included]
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
                    dict set cells $p $c
                    if {$c eq "no"} {set lacking 1}
                }
                # What some platform lacks, its places are needed for. (A
                # name only tested in #if or #ifdef is no use: the checker
                # records none.)
                set places {}
                if {$lacking} {
                    set places [usePlaces $name]
                }
                dict set placesOf $name $places
                lappend rows [list $lacking $name $fn [dict get $s name] $header $uses $cells \
                    [interfaceVersions $platforms $name]]
            }
        }
    }
    set rows [lsort -integer -decreasing -index 0 [lsort -dictionary -index 1 $rows]]
    set summary {}
    foreach p $platforms {
        set missing {}
        set places [dict create]
        foreach r $rows {
            lassign $r lacking name fn std header uses cells
            if {[dict get $cells $p] eq "no"} {
                lappend missing $name
                dict set places $name [dict get $placesOf $name]
            }
        }
        set lackedHeaders [lmap h $included {
            if {$h ni $qv::plat([platformBase $p],missing)} continue
            set h
        }]
        lappend summary [dict create name $p release [wordRelease $p] missing $missing places $places \
            headers $lackedHeaders]
    }
    set rows [lmap r $rows {lrange $r 1 end}]
    set matrixCache [dict create platforms $summary rows $rows minimum [minimumVersions $platforms $rows]]
    return $matrixCache
}

# "musl: 3 interfaces missing (strverscmp, fopencookie, mallinfo)".
proc qv::platformLine {p} {
    set missing [dict get $p missing]
    set line "[dict get $p name]: [plural [llength $missing] interface] missing"
    if {$missing ne {}} {
        set shown [lrange $missing 0 9]
        if {[llength $missing] > 10} {
            lappend shown "and [expr {[llength $missing] - 10}] more"
        }
        append line " ([join $shown {, }])"
    }
    return $line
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
    foreach r [dict get $m rows] {
        lassign $r name fn std header uses cells
        lappend rows [concat [list $name[expr {$fn ? "()" : ""}] $std <$header>] [dict values $cells]]
    }
    table [concat {Interface Standard Header} $names] $rows
    foreach p [dict get $m platforms] {
        out ""
        out "  [dict get $p name] ([dict get $p release]): [plural [llength [dict get $p missing]] interface] missing"
        set width [expr {max(12, [tcl::mathfunc::max 0 {*}[lmap n [dict keys [dict get $p places]] {string length $n}]])}]
        dict for {name places} [dict get $p places] {
            out [hang [join $places {, }] [expr {$width + 6}] [format "    %-*s  " $width $name]]
        }
        if {[dict get $p headers] ne {}} {
            out [hang [join [lmap h [dict get $p headers] {string cat < $h >}] {, }] 4 "    headers it lacks: "]
        }
    }
    textInterfaceVersions $m
}

# ---- JSON and SARIF ----

proc qv::jsonCell {c} {
    return [expr {$c eq "yes" ? "true" : $c eq "no" ? "false" : "null"}]
}

proc qv::jsonPortability {} {
    set m [portability]
    set platforms [lmap p [dict get $m platforms] {
        set ifs {}
        dict for {name places} [dict get $p places] {
            lappend ifs [json::write object name [jstr $name] uses [json::write array {*}[lmap pl $places {
                regexp {^(.*):(\d+)$} $pl -> f l
                json::write object file [jstr $f] line $l
            }]]]
        }
        json::write object name [jstr [dict get $p name]] release [jstr [dict get $p release]] \
            missing [llength [dict get $p missing]] summary [jstr [platformLine $p]] \
            headers [jstrings [dict get $p headers]] \
            interfaces [json::write array {*}$ifs]
    }]
    set rows [lmap r [dict get $m rows] {
        lassign $r name fn std header uses cells
        set cs {}
        dict for {p c} $cells {lappend cs $p [jsonCell $c]}
        json::write object name [jstr $name] function [jbool $fn] standard [jstr $std] \
            header [jstr $header] uses $uses platforms [json::write object {*}$cs] \
            minimum [jsonInterfaceVersions [lindex $r 6]]
    }]
    return [json::write object platforms [json::write array {*}$platforms] \
        interfaces [json::write array {*}$rows] {*}[jsonMinimum $m]]
}

# The availability of the interface a diagnostic names (its first quoted
# name), as SARIF properties; empty when the matrix has no such interface.
proc qv::sarifPlatformProps {d} {
    set m [portability]
    if {![regexp {'([A-Za-z_][A-Za-z0-9_]*)'} [dict get $d message] -> name]} {
        return {}
    }
    foreach r [dict get $m rows] {
        if {[lindex $r 0] eq $name} {
            set cs {}
            dict for {p c} [lindex $r 5] {lappend cs $p [jsonCell $c]}
            return [list platforms [json::write object {*}$cs] minimum [jsonInterfaceVersions [lindex $r 6]]]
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
        if {[dict get $pl places] ne {}} {
            append p "<ul>"
            dict for {name places} [dict get $pl places] {
                append p "<li><code>[h $name]</code>: [h [join $places {, }]]</li>"
            }
            append p "</ul>"
        }
        append p "</li>"
    }
    append p "</ul>[htmlMinimum $m]<p id=\"portability-filters\">"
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
        append p "<tr data-n=\"[incr i]\" data-standard=\"[h $std]\" data-header=\"[h $header]\"\
            data-missing=\"[h [join $on { }]]\"><td>[h $name[expr {$fn ? "()" : ""}]]</td>"
        append p "<td>[h $std]</td><td>[h <$header>]</td><td class=\"num\">$uses</td>"
        dict for {pl c} $cells {
            set style [expr {$c eq "no" ? " style=\"background:#fde8e8\"" : ""}]
            append p "<td class=\"cell-$c\" data-platform=\"[h $pl]\"$style>[h $c]</td>"
        }
        append p "</tr>"
    }
    append p "</tbody></table>[htmlInterfaceVersions $m]"
    return $p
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
