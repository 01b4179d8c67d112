# @(#) registry 1.3 2026-12-21 -- the text sections and the output formats the report knows
#
# A section or a format is added here and nowhere else: the usage text, the
# checks of --report and --format and the run of the report read these
# tables. Each procedure lives in the file of its output.

namespace eval qv {
    # Text sections, in the order --report=all prints them:
    # name, procedure, 1 when printed without --report.
    variable sectionTable {
        summary   report_summary   1
        messages  report_messages  1
        details   report_details   1
        apis      report_apis      0
        xref      report_xref      0
        metrics   report_metrics   0
    }
    # Output formats, the default first: name, procedure, what the usage text
    # says of it.
    variable formatTable {
        text   report_text   default
        json   report_json   {}
        sarif  report_sarif  {a SARIF 2.1.0 log}
        html   report_html   {one self-contained page}
    }
}

proc qv::sectionNames {} {
    variable sectionTable
    return [lmap {name proc default} $sectionTable {set name}]
}

proc qv::defaultSections {} {
    variable sectionTable
    set names {}
    foreach {name proc default} $sectionTable {
        if {$default} {lappend names $name}
    }
    return $names
}

proc qv::sectionProc {name} {
    variable sectionTable
    foreach {n proc default} $sectionTable {
        if {$n eq $name} {return $proc}
    }
    error "unknown report section '$name'"
}

proc qv::formatNames {} {
    variable formatTable
    return [lmap {name proc note} $formatTable {set name}]
}

proc qv::formatProc {name} {
    variable formatTable
    foreach {n proc note} $formatTable {
        if {$n eq $name} {return $proc}
    }
    error "unknown format '$name'"
}

# The formats as the usage text lists them: "a (note), b or c (note)".
proc qv::formatList {} {
    variable formatTable
    set items [lmap {name proc note} $formatTable {
        expr {$note eq "" ? $name : "$name ($note)"}
    }]
    if {[llength $items] < 2} {
        return [join $items]
    }
    return "[join [lrange $items 0 end-1] {, }] or [lindex $items end]"
}
