# @(#) charts 1.0 2027-01-03 -- the page's charts: the portability matrix as a colour grid, findings per folder, uses by standard along the years

namespace eval qv {
    variable editions ;# standard -> {year title} from its list, once read
    variable chartFirstYear 1990
    variable chartLastYear 2024
}

# The year and title of a standard's edition, as its list gives them (the
# lists' table of standards is their source); empty for a name without a
# list, as the platform's own names are.
proc qv::standardEdition {name} {
    variable editions
    if {[info exists editions($name)]} {
        return $editions($name)
    }
    set editions($name) {}
    if {[regexp {^[a-z0-9]+$} $name] && ![catch {open [file join [platformDir] $name.std] r} in]} {
        set year ""
        set title ""
        # The two lines stand at the head, before the first header.
        while {[gets $in line] >= 0 && ![string match header* $line]} {
            regexp {^year (\d+)$} $line -> year
            regexp {^title (.*)$} $line -> title
        }
        close $in
        if {$year ne ""} {
            set editions($name) [list $year $title]
        }
    }
    return $editions($name)
}

# The family of a standard, which gives its colour.
proc qv::standardFamily {name} {
    return [expr {[regexp {^(ansi|c\d+)$} $name] ? "C" : [string match posix* $name] ? "POSIX" : "XOpen"}]
}

# The charts of the page, each of whose marks links to the rows it counts:
# the findings by folder filter the diagnostics table, the grid's cells go
# to their interface's row of the matrix, the years' marks to the
# standard's APIs.
proc qv::htmlCharts {numbers stds} {
    set p "<h2 id=\"charts\">Charts</h2><div class=\"charts\">"
    append p [svgFolders $numbers]
    append p [svgYears $stds]
    append p "</div>"
    append p [svgGrid]
    return $p
}

# The folder of a finding's file, as the diagnostics table's folder filter
# has it: "." for the files of the current directory.
proc qv::folderOf {file} {
    return [file dirname $file]
}

# One bar per folder of the findings numbered, the most first (ties by name).
proc qv::svgFolders {numbers} {
    set counts [dict create]
    foreach n $numbers {
        dict incr counts [folderOf [lindex [recordFacets $n] 3]]
    }
    set rows [lsort -integer -decreasing -index 1 [lsort -dictionary -index 0 [dictRows $counts]]]
    set title "Findings by folder"
    if {$rows eq {}} {
        return "<figure class=\"chart\" id=\"chart-folders\"><figcaption>[h $title]</figcaption><p>No findings.</p></figure>"
    }
    return [svgBars $title $rows [dict create id chart-folders \
        labelWidth [expr {min(320, max(60, 7 * [longest [lmap r $rows {lindex $r 0}]] + 10))}] \
        link folderLink]]
}

# A folder's bar filters the table of the diagnostics to that folder.
proc qv::folderLink {folder n} {
    return [list #details " data-filter=\"folder\" data-value=\"[h $folder]\"" folder "$folder: [plural $n finding]"]
}

# The uses of each standard as a column at its year, the standards of one
# year stacked in the order the report lists them; then the table of the
# years with their editions. A name without an edition (the platform's
# own) is told under the chart, not placed.
proc qv::svgYears {stds} {
    variable chartFirstYear
    variable chartLastYear
    set title "Uses by standard along the years"
    set placed {}
    set unknown {}
    foreach s $stds {
        set name [dict get $s name]
        set edition [standardEdition $name]
        if {$edition ne {}} {
            lappend placed [list $name [lindex $edition 0] [dict get $s uses] [lindex $edition 1]]
        } else {
            lappend unknown "$name ([plural [dict get $s uses] use])"
        }
    }
    set perYear [dict create]
    foreach e $placed {
        dict incr perYear [lindex $e 1] [lindex $e 2]
    }
    set max 1
    dict for {y n} $perYear {
        set max [expr {max($max, $n)}]
    }
    set colW 18
    set left 40
    # Each year's column is named above it, upright: room for the longest.
    set namesOf [dict create]
    foreach e $placed {
        if {[lindex $e 2] > 0} {dict lappend namesOf [lindex $e 1] [lindex $e 0]}
    }
    set top [expr {min(160, 6 * [longest [lmap {y ns} $namesOf {join $ns {, }}]] + 14)}]
    set plotH 180
    set years [expr {$chartLastYear - $chartFirstYear + 1}]
    set width [expr {$left + $years * $colW + 10}]
    set height [expr {$top + $plotH + 30}]
    set base [expr {$top + $plotH}]
    set svg "<figure class=\"chart\" id=\"chart-years\"><figcaption>[h $title]</figcaption>"
    append svg "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"[h $title]\"\
        width=\"$width\" height=\"$height\">"
    append svg "<line class=\"axis\" x1=\"$left\" y1=\"$base\" x2=\"[expr {$width - 10}]\" y2=\"$base\"></line>"
    append svg "<text class=\"tick\" x=\"[expr {$left - 4}]\" y=\"[expr {$top + 10}]\" text-anchor=\"end\">$max</text>"
    append svg "<text class=\"tick\" x=\"[expr {$left - 4}]\" y=\"$base\" text-anchor=\"end\">0</text>"
    for {set y $chartFirstYear} {$y <= $chartLastYear} {incr y} {
        if {($y - $chartFirstYear) % 5 == 0 || $y == $chartLastYear} {
            set x [expr {$left + ($y - $chartFirstYear) * $colW + $colW / 2}]
            append svg "<text class=\"tick\" x=\"$x\" y=\"[expr {$base + 16}]\" text-anchor=\"middle\">$y</text>"
        }
    }
    set stacked [dict create]
    foreach e $placed {
        lassign $e name year uses
        if {$uses == 0 || $year < $chartFirstYear || $year > $chartLastYear} continue
        set family [standardFamily $name]
        set x [expr {$left + ($year - $chartFirstYear) * $colW + 2}]
        set below [expr {[dict exists $stacked $year] ? [dict get $stacked $year] : 0}]
        set hgt [expr {max(2, round(double($uses) / $max * $plotH))}]
        set yy [expr {$base - $below - $hgt}]
        dict set stacked $year [expr {$below + $hgt}]
        append svg "<a href=\"#std-[h $name]\"><rect class=\"year family-$family\"\
            data-standard=\"[h $name]\" data-year=\"$year\" data-value=\"$uses\"\
            x=\"$x\" y=\"$yy\" width=\"[expr {$colW - 4}]\" height=\"$hgt\">"
        append svg "<title>[h "$name ($year): [plural $uses use]"]</title></rect></a>"
    }
    dict for {year ns} $namesOf {
        if {$year < $chartFirstYear || $year > $chartLastYear} continue
        set x [expr {$left + ($year - $chartFirstYear) * $colW + $colW / 2 + 4}]
        set y [expr {$base - [dict get $stacked $year] - 4}]
        append svg "<text class=\"names\" x=\"$x\" y=\"$y\" transform=\"rotate(-90 $x $y)\">[h [join $ns {, }]]</text>"
    }
    append svg "</svg>"
    append svg "<p class=\"legend\"><span class=\"key family-C\"></span>ISO C\
        <span class=\"key family-POSIX\"></span>POSIX <span class=\"key family-XOpen\"></span>X/Open</p>"
    if {$unknown ne {}} {
        append svg "<p id=\"years-unplaced\">[h "Not placed, no standard's edition: [join $unknown {, }]"]</p>"
    }
    if {$placed eq {}} {
        return "$svg<p>No API of a standard is used.</p></figure>"
    }
    append svg "<table id=\"standard-years\"><thead><tr><th>Standard</th><th>Year</th><th>Edition</th><th>Uses</th></tr></thead><tbody>"
    foreach e $placed {
        lassign $e name year uses title
        append svg "<tr data-standard=\"[h $name]\"><td><a href=\"#std-[h $name]\">[h $name]</a></td>"
        append svg "<td class=\"num\">$year</td><td>[h $title]</td><td class=\"num\">$uses</td></tr>"
    }
    return "$svg</tbody></table></figure>"
}

# The portability matrix as a grid: a row per interface, a column per
# platform (and version word), coloured by its cell; a guarded cell is
# hatched, one off the platform's branches grey. Each cell links to its
# interface's row of the matrix table.
proc qv::svgGrid {} {
    set m [portability]
    if {[dict get $m platforms] eq {}} {
        return ""
    }
    set names [lmap p [dict get $m platforms] {dict get $p name}]
    set rows [dict get $m rows]
    set title "Portability grid"
    set cell 16
    set labelW [expr {min(260, 7 * max(4, [longest [lmap r $rows {lindex $r 0}]]) + 10)}]
    set headH [expr {min(160, 7 * max(4, [longest $names]) + 10)}]
    # The platforms' names, slanted, reach past the last column.
    set width [expr {$labelW + [llength $names] * $cell + $headH / 2 + 10}]
    set height [expr {$headH + [llength $rows] * $cell + 10}]
    set svg "<figure class=\"chart\" id=\"chart-grid\"><figcaption>[h $title]</figcaption>"
    append svg "<p class=\"legend\"><span class=\"key grid-yes\"></span>has it <span class=\"key grid-no\"></span>lacks it\
        <span class=\"key grid-guarded\"></span>lacks it, every use guarded\
        <span class=\"key grid-off\"></span>lacks it, every use in a branch not compiled there\
        <span class=\"key grid-unknown\"></span>not known</p>"
    append svg "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"grid\" role=\"img\" aria-label=\"[h $title]\"\
        width=\"$width\" height=\"$height\">"
    set x $labelW
    foreach n $names {
        set cx [expr {$x + $cell - 3}]
        append svg "<text x=\"$cx\" y=\"[expr {$headH - 4}]\" transform=\"rotate(-60 $cx [expr {$headH - 4}])\">[h $n]</text>"
        incr x $cell
    }
    set y $headH
    set i 0
    foreach r $rows {
        lassign $r name fn std header uses cells
        incr i
        append svg "<text x=\"0\" y=\"[expr {$y + $cell - 3}]\">[h $name]</text>"
        set x $labelW
        foreach pl $names {
            set c [dict get $cells $pl]
            set cls [expr {$c eq "?" ? "unknown" : $c}]
            append svg "<a href=\"#portability-row$i\" data-clear=\"portability-filters\"><rect class=\"grid-$cls\" data-interface=\"[h $name]\"\
                data-platform=\"[h $pl]\" data-cell=\"[h $c]\" x=\"$x\" y=\"$y\" width=\"[expr {$cell - 1}]\" height=\"[expr {$cell - 1}]\">"
            append svg "<title>[h "$name on $pl: $c"]</title></rect>"
            if {$c eq "guarded"} {
                append svg "<path class=\"hatch\" d=\"M$x [expr {$y + $cell - 1}]L[expr {$x + $cell - 1}] $y\"></path>"
            }
            append svg "</a>"
            incr x $cell
        }
        incr y $cell
    }
    return "$svg</svg></figure>"
}

# The length of the longest of strings, for the width of a chart's labels.
proc qv::longest {strings} {
    set n 0
    foreach s $strings {
        set n [expr {max($n, [string length $s])}]
    }
    return $n
}

proc qv::chartsStyle {} {
    return {
svg .folder rect { fill: #4a78b5; }
svg a:hover rect { opacity: .75; }
svg line.axis { stroke: #888; }
svg text.tick { font-size: 11px; fill: #555; }
svg text.names { font-size: 11px; }
.family-C { fill: #4a78b5; background: #4a78b5; }
.family-POSIX { fill: #3c9a5f; background: #3c9a5f; }
.family-XOpen { fill: #c77c2e; background: #c77c2e; }
svg rect.grid-yes, .key.grid-yes { fill: #7cc48a; background: #7cc48a; }
svg rect.grid-no, .key.grid-no { fill: #d9534f; background: #d9534f; }
svg rect.grid-guarded, .key.grid-guarded { fill: #f0c04a; background: #f0c04a; }
svg rect.grid-off, .key.grid-off { fill: #b8b8b8; background: #b8b8b8; }
svg rect.grid-unknown, .key.grid-unknown { fill: #e8e8e8; background: #e8e8e8; }
svg path.hatch { stroke: #7a5a00; stroke-width: 1.5; pointer-events: none; }
svg.grid text { font-size: 11px; }
.legend .key { display: inline-block; width: 12px; height: 12px; margin: 0 4px 0 10px; vertical-align: middle; }
#chart-grid { margin-top: 1em; }
}
}

# A chart's link that filters a table chooses its value in the table's
# select alone, the others back to all; one to a row of a filtered table
# clears its filters.
proc qv::chartsScript {} {
    return {
Array.prototype.forEach.call(document.querySelectorAll('a[data-filter]'), function (a) {
  a.addEventListener('click', function () {
    var s = document.getElementById('filter-' + a.getAttribute('data-filter'));
    if (!s) return;
    Array.prototype.forEach.call(s.parentNode.parentNode.querySelectorAll('select'), function (o) { o.value = ''; });
    s.value = a.getAttribute('data-value');
    s.dispatchEvent(new Event('change'));
  });
});
// A cell's row shows though the matrix's filters had hidden it.
Array.prototype.forEach.call(document.querySelectorAll('a[data-clear]'), function (a) {
  a.addEventListener('click', function () {
    var selects = document.querySelectorAll('#' + a.getAttribute('data-clear') + ' select');
    Array.prototype.forEach.call(selects, function (o) { o.value = ''; });
    if (selects.length) selects[0].dispatchEvent(new Event('change'));
  });
});
}
}
