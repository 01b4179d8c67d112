# @(#) models 1.0 2027-01-03 -- the data-model matrix: which constructs break under ILP32, LP64, LLP64 and an unsigned char
#
# The checker evaluates every construct whose meaning depends on the data
# model under each model --data-models chose, and names in its message the
# models it breaks on. The matrix counts, per model, the shown findings
# that name it.

namespace eval qv {
    # word, label as the checker's messages name the model
    variable dataModels {
        ilp32 {ILP32 (i386)}
        lp64  {LP64 (x86_64 Linux)}
        llp64 {LLP64 (Windows x64)}
        uchar {unsigned char (ARM and POWER Linux)}
    }
    variable modelCache
}

# The models chosen: --data-models, and -Ywindows asks for LLP64 too.
proc qv::chosenModels {} {
    variable opt
    variable dataModels
    set list [expr {[info exists opt(datamodels)] ? $opt(datamodels) : [dict keys $dataModels]}]
    set words $opt(ccopts)
    set windows [expr {"-Ywindows" in $words}]
    set at [lsearch -exact $words -Y]
    if {$at >= 0 && [lindex $words $at+1] eq "windows"} {set windows 1}
    if {$windows && "llp64" ni $list} {
        lappend list llp64
    }
    return [lmap w [dict keys $dataModels] {expr {$w in $list ? $w : [continue]}}]
}

# The checker's words for the models: none for the checker's default, all
# four.
proc qv::modelWords {} {
    variable dataModels
    set list [chosenModels]
    if {$list eq [dict keys $dataModels]} {
        return {}
    }
    return [list -data_models [expr {$list eq {} ? "none" : [join $list ,]}]]
}

# The value of --data-models: model words, or none.
proc qv::dataModelOption {value word} {
    variable dataModels
    set list [commaList $value]
    if {$list eq {}} {usageError "--data-models needs a list of data models: '$word'"}
    if {$list eq "none"} {return {}}
    foreach m $list {
        if {![dict exists $dataModels $m]} {
            usageError "unknown data model '$m' in '$word': use [join [dict keys $dataModels] {, }] or none"
        }
    }
    return $list
}

# The models a diagnostic names, as words; empty for any other finding.
proc qv::diagnosticModels {d} {
    variable dataModels
    if {![string match TCHK_MODEL_* [dict get $d id]]} {
        return {}
    }
    set words {}
    dict for {w label} $dataModels {
        # "LP64 (" is no match inside "LLP64 (".
        if {[regexp "(^|\[^A-Za-z\])[string map {( \\( ) \\)} $label]" [dict get $d message]]} {
            lappend words $w
        }
    }
    return $words
}

# The matrix: a list of {word label count places}, places "file:line" of
# the shown findings that name the model, for each chosen model.
proc qv::modelMatrix {} {
    variable modelCache
    variable dataModels
    if {[info exists modelCache]} {
        return $modelCache
    }
    set chosen [chosenModels]
    set places [dict create]
    foreach w $chosen {dict set places $w {}}
    # Record by record: only the data-model findings are read whole.
    foreach n [shownRecords] {
        if {![string match TCHK_MODEL_* [lindex [recordFacets $n] 0]]} continue
        set d [diagnostic $n]
        foreach w [diagnosticModels $d] {
            if {$w in $chosen} {
                dict lappend places $w "[dict get $d file]:[dict get $d line]"
            }
        }
    }
    set modelCache [lmap w $chosen {
        list $w [dict get $dataModels $w] [llength [dict get $places $w]] [dict get $places $w]
    }]
    return $modelCache
}

# "LLP64 (Windows x64): 31 constructs break".
proc qv::modelLine {m} {
    lassign $m word label count
    return "$label: [plural $count construct] [expr {$count == 1 ? "breaks" : "break"}]"
}

# ---- Text ----

proc qv::textModelSummary {} {
    set matrix [modelMatrix]
    if {$matrix eq {}} return
    subheading "Data models"
    foreach m $matrix {
        out "  [modelLine $m]"
    }
}

proc qv::report_models {} {
    set matrix [modelMatrix]
    subheading "Data-model matrix"
    if {$matrix eq {}} {
        out "  no data model evaluated"
        return
    }
    foreach m $matrix {
        lassign $m word label count places
        out "  [modelLine $m]"
        if {$places ne {}} {
            out [hang [join $places {, }] 4 "    "]
        }
    }
}

# ---- JSON and SARIF ----

proc qv::jsonModels {} {
    return [json::write array {*}[lmap m [modelMatrix] {
        lassign $m word label count places
        json::write object name [jstr $word] label [jstr $label] constructs $count \
            summary [jstr [modelLine $m]] places [json::write array {*}[lmap pl $places {
                regexp {^(.*):(\d+)$} $pl -> f l
                json::write object file [jstr $f] line $l
            }]]
    }]]
}

# A diagnostic's models as JSON members, none for other findings.
proc qv::jsonModelProps {d} {
    set words [diagnosticModels $d]
    if {$words eq {}} {
        return {}
    }
    return [list dataModels [jstrings $words]]
}

# ---- HTML ----

proc qv::htmlModels {} {
    set matrix [modelMatrix]
    if {$matrix eq {}} {
        return ""
    }
    set p "<h2 id=\"models\">Data-model matrix</h2><ul id=\"model-summary\">"
    foreach m $matrix {
        lassign $m word label count places
        append p "<li data-model=\"[h $word]\" data-constructs=\"$count\">[h [modelLine $m]]"
        if {$places ne {}} {
            append p "<br><small>[h [join $places {, }]]</small>"
        }
        append p "</li>"
    }
    append p "</ul>"
    return $p
}
