# @(#) html 1.3 2026-12-21 -- the report as one HTML page: no network, no external files

namespace eval qv {}

# The page is written part by part, and its diagnostics and listings row
# by row as they are made, so that it never stands whole in memory.
proc qv::report_html {} {
    variable out
    fconfigure $out -encoding utf-8
    # As in the text: suppressed findings and those of the baseline are left out.
    set reported [reportedRecords]
    set t [totals]
    set lines [lineCounts]
    set stds [standards]
    # The checked files have a listing, numbered in order.
    set fileNo [dict create]
    set i 0
    foreach f [sourceFiles] {
        dict set fileNo $f [incr i]
    }
    hput [htmlHead]
    hput [htmlSummary $t $lines $stds]
    hput [htmlCharts $reported $stds]
    hput [htmlMessages]
    htmlDiagnostics $reported $fileNo
    htmlSources $reported $fileNo
    hput [htmlApis $stds]
    hput [htmlPortability]
    hput [htmlModels]
    puts $out "<script>[htmlScript][htmlPortabilityScript][chartsScript]</script></body></html>"
}

proc qv::hput {text} {
    variable out
    puts -nonewline $out $text
}

proc qv::htmlHead {} {
    variable opt
    set p "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
    append p "<title>qvreport: [h [join [sourceFiles] {, }]]</title>"
    append p "<style>[htmlStyle][chartsStyle]</style></head><body>"
    append p "<h1>Portability report</h1>"
    append p "<p>qvreport [h $qv::version], built [h [qv_build_date]]"
    if {$opt(ccopts) ne {}} {
        append p "; checker options: <code>[h [join $opt(ccopts) { }]]</code>"
    }
    return "$p</p>"
}

# The counts of totals and lineCounts, with charts of the classes and of
# the standards' uses.
proc qv::htmlSummary {t lines stds} {
    set n [llength [sourceFiles]]
    set p "<h2 id=\"summary\">Summary</h2>"
    append p "<p id=\"file-count\" data-files=\"$n\">[h [plural $n file]][h [resultsNote]]</p>"
    dict for {f why} [notChecked] {
        append p "<p class=\"not-checked\">[h "[shownName $f] could not be checked: $why"]</p>"
    }
    set half [halfChecked]
    if {$half ne {}} {
        append p "<div id=\"half-checked\" data-files=\"[llength $half]\"><p>"
        dict for {cause c} [halfCheckedCauses] {
            set fix [expr {[dict get $c fix] eq "" ? "" : "; [dict get $c fix]"}]
            append p "[h "[plural [dict get $c files] file] stopped early: $cause (first in [dict get $c first])$fix"]<br>"
        }
        append p "</p><ul>"
        foreach f $half {
            append p "<li>[h "[dict get $f file]: [dict get $f stopFile]:[dict get $f stopLine]: [dict get $f cause]"]</li>"
        }
        append p "</ul></div>"
    }
    foreach line [triageLines] {
        append p "<p class=\"triage\">[h $line]</p>"
    }
    append p [htmlTable totals {Type Count} [typeRows $t]]
    append p "<div class=\"charts\">"
    append p [svgBars "Diagnostics by class" [dictRows [dict get $t classes]]]
    append p [svgBars "Uses by standard" [lmap s $stds {list [dict get $s name] [dict get $s uses]}]]
    append p "</div>"
    append p [htmlTable lines {Lines Count} [lineRows $lines]]
    return $p
}

proc qv::htmlMessages {} {
    set p "<h2 id=\"messages\">Messages</h2>"
    append p "<table id=\"forms\"><thead><tr><th>Count</th><th>Message</th><th>Id</th></tr></thead><tbody>"
    foreach m [messageForms] {
        append p "<tr><td class=\"num\">[dict get $m count]</td><td>[htmlForm [dict get $m id] [dict get $m form]]"
        if {[dict get $m annotation] ne ""} {
            append p "<div class=\"annotation\">[h [dict get $m annotation]]</div>"
        }
        append p "</td><td>[h [dict get $m id]]</td></tr>"
    }
    return "$p</tbody></table>"
}

namespace eval qv {
    variable formParams ;# message id -> the names of its quoted parameters, in order
    # The post-scanner's messages, which no catalogue lists.
    variable scannerParams {
        QVCC_00001 constant QVCC_00002 character QVCC_00003 constant QVCC_00004 constant
        QVCC_00005 constant QVCC_00006 path QVCC_00007 {path dash}
        QVCC_00008 {path character} QVCC_00009 identifier QVCC_00010 descriptor
    }
}

# The names of the quoted parameters of each message of the checker's
# catalogue: "'{from}' to '{to}'" gives {from to}.
proc qv::catalogueParams {} {
    variable formParams
    variable scannerParams
    if {[info exists formParams]} {
        return $formParams
    }
    set formParams $scannerParams
    if {[catch {open [file join $::env(QUOVIS) db tchk.cat] r} in]} {
        return $formParams
    }
    set id ""
    while {[gets $in line] >= 0} {
        if {[regexp {^entry\s+(\S+)} $line -> id]} continue
        if {$id ne "" && [regexp {^\s+message\s+"(.*)"\s*$} $line -> text]} {
            dict set formParams $id [lmap {- name} [regexp -all -inline {'\{(\w+)\}'} $text] {set name}]
        }
    }
    close $in
    return $formParams
}

# A message form with its parameters named where the catalogue names them
# ("conversion between integer and pointer, <var>from</var> to <var>to</var>"),
# else as the form has them.
proc qv::htmlForm {id form} {
    set params [catalogueParams]
    set parts [split [string map {{[*]} \x01} $form] \x01]
    if {![dict exists $params $id] || [llength [dict get $params $id]] != [llength $parts] - 1} {
        return [h $form]
    }
    set html [h [lindex $parts 0]]
    foreach name [dict get $params $id] part [lrange $parts 1 end] {
        append html "<var>[h $name]</var>[h $part]"
    }
    return $html
}

# The table of diagnostics, with the filters the page's script applies; a
# line of a file with a listing links to it. The filters' values take one
# pass over the records before the rows are written.
proc qv::htmlDiagnostics {numbers fileNo} {
    set types [dict create]
    set classes [dict create]
    set files [dict create]
    set folders [dict create]
    foreach n $numbers {
        lassign [recordFacets $n] - type class file
        dict set types $type 1
        dict set classes $class 1
        dict set files $file 1
        dict set folders [folderOf $file] 1
    }
    set p "<h2 id=\"details\">Diagnostics</h2><p class=\"filters\">"
    append p [htmlSelect type Type [dict keys $types]]
    append p [htmlSelect class Class [dict keys $classes]]
    append p [htmlSelect file File [dict keys $files]]
    append p [htmlSelect folder Folder [dict keys $folders]]
    append p "shown: <span id=\"shown-count\">[llength $numbers]</span> of [llength $numbers]</p>"
    append p "<table id=\"diagnostics\"><thead><tr><th data-numeric>#</th><th>File</th>"
    append p "<th data-numeric>Line</th><th>Type</th><th>Class</th><th>Id</th><th>Message</th></tr></thead><tbody>"
    hput $p
    foreach n $numbers {
        hput [htmlDiagnostic [diagnostic $n] $fileNo]
    }
    hput "</tbody></table>"
}

proc qv::htmlDiagnostic {d fileNo} {
    dict with d {
        set p "<tr class=\"[h $type]\" data-n=\"$number\" data-type=\"[h $type]\"\
            data-class=\"[h $class]\" data-file=\"[h $file]\" data-folder=\"[h [folderOf $file]]\">"
        append p "<td class=\"num\">$number</td><td>[h $file]</td><td class=\"num\">"
        if {[dict exists $fileNo $file]} {
            append p "<a href=\"#[lineAnchor [dict get $fileNo $file] $line]\">$line</a>"
        } else {
            append p $line
        }
        append p "</td><td>[h $type]</td><td>[h [join [concat $class $flags] { }]]</td>"
        append p "<td>[h $id]</td><td>[h $message]"
        if {$standard ne ""} {
            append p "<br><small>see [h $standard]</small>"
        }
        foreach r $reasons {
            append p "<br><small>reason: [h [lindex $r 1]]</small>"
        }
        append p "</td></tr>"
    }
    return $p
}

# The listings of the checked files, each line with its anchor; a line with
# diagnostics is marked and tells them in its title. The marks are made
# for one file at a time.
proc qv::htmlSources {numbers fileNo} {
    set ofFile [dict create]
    foreach n $numbers {
        set f [lindex [recordFacets $n] 3]
        if {[dict exists $fileNo $f]} {
            dict lappend ofFile $f $n
        }
    }
    hput "<h2 id=\"sources\">Sources</h2>"
    dict for {f n} $fileNo {
        set marks [dict create]
        if {[dict exists $ofFile $f]} {
            foreach r [dict get $ofFile $f] {
                set d [record $r]
                dict lappend marks [dict get $d line] "[dict get $d type]: [dict get $d message]"
            }
            dict unset ofFile $f
        }
        hput "<h3 id=\"src$n\">[h $f]</h3>"
        if {[catch {openFile $f} ch]} {
            hput "<p>cannot be read: [h $ch]</p>"
            continue
        }
        set listing [qv_read $ch]
        close $ch
        hput "<pre class=\"listing\">"
        foreach row [split [string trimright $listing \n] \n] {
            # The number field widens past six digits.
            if {![regexp {^ *(\d+)  (.*)$} $row -> no text]} {
                set no 0
                set text $row
            }
            if {[dict exists $marks $no]} {
                set p "<span class=\"line marked\" id=\"[lineAnchor $n $no]\"\
                    title=\"[h [join [dict get $marks $no] \n]]\">"
            } else {
                set p "<span class=\"line\" id=\"[lineAnchor $n $no]\">"
            }
            hput "$p[h [format %6u $no]]  [h $text]</span>"
        }
        hput "</pre>"
    }
}

proc qv::htmlApis {stds} {
    set p "<h2 id=\"apis\">Standards, headers and APIs</h2>"
    if {$stds eq {}} {
        append p "<p>No API of a standard is used.</p>"
    }
    foreach s $stds {
        append p "<h3 id=\"std-[h [dict get $s name]]\">[h [dict get $s name]]: [plural [dict get $s uses] use] of [plural [dict get $s apis] API]</h3>"
        foreach hd [dict get $s headers] {
            append p "<p>&lt;[h [headerName [dict get $hd name]]]&gt;: [plural [dict get $hd uses] use]</p>"
            append p [htmlTable "" {API Uses} [apiRows [dict get $hd apis]]]
        }
    }
    append p "<h3>Globals used but not defined</h3>"
    set rows [lmap e [undefinedGlobals] {apiRow $e}]
    if {$rows eq {}} {
        append p "<p>None.</p>"
    } else {
        append p [htmlTable undefined {Name Uses} $rows]
    }
    return $p
}

proc qv::h {text} {
    return [string map {& &amp; < &lt; > &gt; \" &quot; ' &#39; \x00 \uFFFD} $text]
}

# A horizontal bar chart in inline SVG: one bar per {label value}. The
# options: id (of the figure), labelWidth (130), and link, a command given a
# row's label and value that answers {href attributes class tooltip} to make
# the bar a link (its group gets the class, its tooltip a title).
proc qv::svgBars {title rows {options {}}} {
    set o [dict merge {id "" labelWidth 130 link ""} $options]
    set max 1
    foreach r $rows {
        set max [expr {max($max, [lindex $r 1])}]
    }
    set bar 18
    set gap 6
    set labelW [dict get $o labelWidth]
    set plotW 300
    set height [expr {[llength $rows] * ($bar + $gap) + $gap}]
    set id [expr {[dict get $o id] eq "" ? "" : " id=\"[dict get $o id]\""}]
    set svg "<figure class=\"chart\"$id><figcaption>[h $title]</figcaption>"
    append svg "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"[h $title]\"\
        width=\"[expr {$labelW + $plotW + 60}]\" height=\"$height\">"
    set y $gap
    foreach r $rows {
        lassign $r label value
        set w [expr {$value == 0 ? 0 : max(1, round(double($value) / $max * $plotW))}]
        set mid [expr {$y + $bar - 5}]
        set class bar
        set close ""
        if {[dict get $o link] ne ""} {
            lassign [{*}[dict get $o link] $label $value] href attributes more tooltip
            append svg "<a href=\"$href\"$attributes>"
            append class " $more"
            set close "</a>"
        }
        append svg "<g class=\"$class\" data-label=\"[h $label]\" data-value=\"$value\">"
        if {$close ne ""} {
            append svg "<title>[h $tooltip]</title>"
        }
        append svg "<text x=\"0\" y=\"$mid\">[h $label]</text>"
        append svg "<rect x=\"$labelW\" y=\"$y\" width=\"$w\" height=\"$bar\"></rect>"
        append svg "<text x=\"[expr {$labelW + $w + 6}]\" y=\"$mid\">$value</text></g>$close"
        incr y [expr {$bar + $gap}]
    }
    append svg "</svg></figure>"
    return $svg
}

proc qv::htmlTable {id header rows} {
    set t [expr {$id eq "" ? "<table>" : "<table id=\"$id\">"}]
    append t "<thead><tr>"
    foreach c $header {
        append t "<th>[h $c]</th>"
    }
    append t "</tr></thead><tbody>"
    foreach r $rows {
        append t "<tr>"
        foreach c $r {
            set cls [expr {[string is integer -strict $c] ? " class=\"num\"" : ""}]
            append t "<td$cls>[h $c]</td>"
        }
        append t "</tr>"
    }
    return "$t</tbody></table>"
}

# The id of the anchor of a source line.
proc qv::lineAnchor {fileNo line} {
    return "src$fileNo-L$line"
}

# A filter of a table; with words, the rows' attribute holds several values.
proc qv::htmlSelect {name label values {words 0}} {
    set w [expr {$words ? " data-words" : ""}]
    set s "<label>[h $label] <select name=\"$name\" id=\"filter-$name\"$w><option value=\"\">all</option>"
    foreach v [lsort -unique $values] {
        append s "<option value=\"[h $v]\">[h $v]</option>"
    }
    return "$s</select></label>"
}

proc qv::htmlStyle {} {
    return {
body { font: 14px/1.4 sans-serif; margin: 1em 2em; color: #222; }
h1 { font-size: 1.5em; } h2 { border-bottom: 1px solid #ccc; margin-top: 1.5em; }
table { border-collapse: collapse; margin: .5em 0; }
th, td { border: 1px solid #ddd; padding: 2px 8px; text-align: left; vertical-align: top; }
th { background: #f2f2f2; }
#diagnostics th { cursor: pointer; user-select: none; }
#diagnostics th[data-dir="asc"]::after { content: " \25B2"; }
#diagnostics th[data-dir="desc"]::after { content: " \25BC"; }
td.num { text-align: right; }
tr.Error td, tr.Fatal td { background: #fde8e8; }
tr.Warning td { background: #fff8e1; }
.charts { display: flex; flex-wrap: wrap; gap: 2em; }
figure.chart { margin: 0; } figcaption { font-weight: bold; }
svg rect { fill: #4a78b5; } svg text { font-size: 12px; fill: #222; }
.filters label, #portability-filters label { margin-right: 1em; }
pre.listing { background: #fafafa; border: 1px solid #ddd; padding: .5em; overflow-x: auto; }
pre.listing span.line { display: block; }
pre.listing span.marked { background: #ffe08a; }
pre.listing span.line:target { outline: 2px solid #d33; }
.annotation { color: #555; max-width: 60em; }
}
}

# Sorting compares numbers as numbers; filtering hides rows whose type,
# class or file differs from the choice.
proc qv::htmlScript {} {
    return {
// A table that sorts by the column clicked and keeps only the rows the
// selects choose: a select's value is the row's attribute data-NAME, or one
// of its blank-separated words where the select has data-words.
function qvTable(tableId, selectsQuery, countId) {
  var table = document.getElementById(tableId);
  if (!table) return;
  var body = table.tBodies[0];
  var heads = table.tHead.rows[0].cells;
  function key(row, col) {
    return row.cells[col].getAttribute('data-sort') || row.cells[col].textContent;
  }
  function sortBy(col) {
    var th = heads[col];
    var dir = th.getAttribute('data-dir') === 'asc' ? 'desc' : 'asc';
    for (var i = 0; i < heads.length; i++) heads[i].removeAttribute('data-dir');
    th.setAttribute('data-dir', dir);
    var numeric = th.hasAttribute('data-numeric');
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = key(a, col), y = key(b, col), c;
      if (numeric) c = Number(x) - Number(y);
      else c = x < y ? -1 : x > y ? 1 : 0;
      if (c === 0) c = Number(a.getAttribute('data-n')) - Number(b.getAttribute('data-n'));
      return dir === 'asc' ? c : -c;
    });
    rows.forEach(function (r) { body.appendChild(r); });
  }
  for (var i = 0; i < heads.length; i++) {
    heads[i].style.cursor = 'pointer';
    (function (col) { heads[col].addEventListener('click', function () { sortBy(col); }); })(i);
  }
  var selects = document.querySelectorAll(selectsQuery);
  function filter() {
    var shown = 0;
    Array.prototype.forEach.call(body.rows, function (r) {
      var ok = true;
      Array.prototype.forEach.call(selects, function (s) {
        if (s.value === '') return;
        var v = r.getAttribute('data-' + s.name);
        if (s.hasAttribute('data-words') ? (' ' + v + ' ').indexOf(' ' + s.value + ' ') < 0 : v !== s.value) ok = false;
      });
      r.hidden = !ok;
      if (ok) shown++;
    });
    document.getElementById(countId).textContent = shown;
  }
  Array.prototype.forEach.call(selects, function (s) { s.addEventListener('change', filter); });
}
qvTable('diagnostics', '.filters select', 'shown-count');
}
}
