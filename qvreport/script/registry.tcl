# @(#) registry 1.3 2026-12-21 -- the text sections and the output formats the report knows
#
# A section or a format is added here and nowhere else: the usage text, the
# checks of --report and --format and the run of the report read these
# tables. Each procedure lives in the file of its output.

namespace eval qv {
    # Text sections, in the order --report=all prints them:
    # name {procedure, 1 when printed without --report}.
    variable sections {
        summary   {report_summary   1}
        messages  {report_messages  1}
        details   {report_details   1}
        apis      {report_apis      0}
        xref      {report_xref      0}
        metrics   {report_metrics   0}
        models    {report_models    0}
    }
    # Output formats, the default first:
    # name {procedure, what the usage text says of it}.
    variable formats {
        text   {report_text   default}
        json   {report_json   {}}
        sarif  {report_sarif  {a SARIF 2.1.0 log}}
        html   {report_html   {one self-contained page}}
        gcc    {report_gcc    {one line a finding, as compilers print}}
        codeclimate {report_codeclimate {GitLab's Code Quality JSON}}
    }
}

proc qv::sectionNames {} {
    variable sections
    return [dict keys $sections]
}

proc qv::defaultSections {} {
    variable sections
    return [dict keys [dict filter $sections script {name entry} {lindex $entry 1}]]
}

proc qv::sectionProc {name} {
    variable sections
    return [lindex [dict get $sections $name] 0]
}

proc qv::formatNames {} {
    variable formats
    return [dict keys $formats]
}

proc qv::formatProc {name} {
    variable formats
    return [lindex [dict get $formats $name] 0]
}

# The formats as the usage text lists them: "a (note), b or c (note)".
proc qv::formatList {} {
    variable formats
    set items {}
    dict for {name entry} $formats {
        set note [lindex $entry 1]
        lappend items [expr {$note eq "" ? $name : "$name ($note)"}]
    }
    return "[join [lrange $items 0 end-1] {, }] or [lindex $items end]"
}
