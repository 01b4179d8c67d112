# @(#) qvreport 1.3 2026-12-21 -- the main report script
#
# qvreport [report options] [checker options] file ...
#
# Report options begin with "--"; every other word goes to qvcc unchanged and
# in order. The modules process, stats and mrr are defined before this runs.

namespace eval qv {
    variable version 1.3
    variable formats {text json sarif html}
    variable sections {summary messages details apis xref metrics}
    variable defaultSections {summary messages details}
    variable out stdout         ;# where the report goes
    variable toolFailure 0      ;# 1 once a checker or a tool line failed the run
}

proc qv::usage {chan} {
    puts $chan "usage: qvreport \[report options\] \[checker options\] file ..."
    puts $chan {
Checks C source files for portability and for conformance to ANSI/ISO C,
POSIX and XPG4, and reports what it finds.

Report options:
  --help                 show this text and exit
  --version              show the version and the build date and exit
  --report=LIST          sections to print, separated by commas, in order:
                         summary, messages, details, apis, xref, metrics,
                         or all (default: summary,messages,details)
  --policy=FILE          report uses of the identifiers FILE lists (repeatable)
  --type=LIST            show only these types: Warning, Error, Fatal
  --class=LIST           show only these classes: Unknown, Syntax, Portability,
                         Implementation, Tokenization, CodeSet, Standards
  --file=LIST            show only diagnostics about these files
  --annotate             add each message's annotation to the details
  --no-check             report on the .qve and .qvs files already there
  --incremental          check again only files that changed since last time
  --cache-dir=DIR        where --incremental keeps its cache (default .qvcache)
  --warnings-as-errors   exit with 1 when any warning is shown
  --output=FILE          write the report to FILE
  --format=FORMAT        text (default), json, sarif (a SARIF 2.1.0 log) or
                         html (one self-contained page); --report applies
                         to text only
  --compile-commands=FILE
                         check the files of a compilation database
                         (compile_commands.json), each with its own -D, -U
                         and -I options; files named as well narrow the list
  --jobs=N               check N files at a time, in child processes

Checker options are those of a C compiler (-D, -U, -I, -c, -o, ...) and:
  -Xa -Xc -Xp -Xs -Xt    compilation mode (-Xs adds the code-set checks)
  -X:check=status,...    switch single checks: check, warn or dont
  -Y profile             check against an API profile: ansi, posix, xpg4

Exit status: 0 when no error was shown, 1 when one was, 2 on a usage error
or when a tool failed.}
}

# A usage error: one line naming the word, status 2.
proc qv::usageError {msg} {
    puts stderr "qvreport: $msg"
    puts stderr "Try 'qvreport --help' for more information."
    exit 2
}

proc qv::toolError {msg} {
    variable toolFailure
    puts stderr "qvreport: $msg"
    set toolFailure 1
}

# Splits a comma list, dropping empty items.
proc qv::commaList {text} {
    set items {}
    foreach item [split $text ,] {
        set item [string trim $item]
        if {$item ne ""} {
            lappend items $item
        }
    }
    return $items
}

# Checker options whose argument may stand in the next word.
variable qv::argOptions {-A -B -D -U -I -e -f -o -X -Y -L -l -startup -temp -target}

# Reads argv into the array opt, the checker's option words and the files.
proc qv::parseArgs {words} {
    variable opt
    variable argOptions
    variable sections
    variable defaultSections
    array set opt {
        report {} policies {} type {} class {} file {} annotate 0 nocheck 0
        incremental 0 cachedir .qvcache werror 0 output {}
        format text compdb {} jobs 1
    }
    set opt(report) $defaultSections
    set ccopts {}
    set files {}
    set n [llength $words]
    for {set i 0} {$i < $n} {incr i} {
        set w [lindex $words $i]
        if {[string match --* $w]} {
            if {$w eq "--"} {
                # Everything after a lone -- belongs to the checker.
                foreach w [lrange $words [expr {$i + 1}] end] {
                    if {[string match -* $w]} {lappend ccopts $w} else {lappend files $w}
                }
                break
            }
            set eq [string first = $w]
            if {$eq > 0} {
                set name [string range $w 2 [expr {$eq - 1}]]
                set value [string range $w [expr {$eq + 1}] end]
            } else {
                set name [string range $w 2 end]
                set value ""
            }
            switch -- $name {
                help {usage stdout; exit 0}
                version {
                    puts "qvreport $qv::version (built [qv_build_date])"
                    exit 0
                }
                report {
                    set list [commaList $value]
                    if {$list eq "all"} {set list $sections}
                    if {$list eq {}} {usageError "--report needs a list of sections"}
                    foreach s $list {
                        if {$s ni $sections} {
                            usageError "unknown report section '$s' in '$w'"
                        }
                    }
                    set opt(report) $list
                }
                policy {
                    if {$value eq ""} {usageError "--policy needs a file: '$w'"}
                    lappend opt(policies) $value
                }
                type - class - file {
                    if {$eq < 0} {usageError "--$name needs a list: '$w'"}
                    set opt($name) [commaList $value]
                }
                cache-dir {
                    if {$value eq ""} {usageError "--cache-dir needs a directory: '$w'"}
                    set opt(cachedir) $value
                }
                output {
                    if {$value eq ""} {usageError "--output needs a file: '$w'"}
                    set opt(output) $value
                }
                format {
                    if {$value ni $qv::formats} {
                        usageError "unknown format '$value' in '$w': use [join $qv::formats {, }]"
                    }
                    set opt(format) $value
                }
                compile-commands {
                    if {$value eq ""} {usageError "--compile-commands needs a file: '$w'"}
                    set opt(compdb) $value
                }
                jobs {
                    if {![string is integer -strict $value] || $value < 1} {
                        usageError "--jobs needs a number of 1 or more: '$w'"
                    }
                    set opt(jobs) $value
                }
                annotate - no-check - incremental - warnings-as-errors {
                    if {$eq > 0} {usageError "--$name takes no value: '$w'"}
                    set opt([string map {no-check nocheck warnings-as-errors werror} $name]) 1
                }
                default {usageError "unknown option '$w'"}
            }
            continue
        }
        if {[string match -* $w] && $w ne "-"} {
            lappend ccopts $w
            # An option whose argument stands in the next word takes it along.
            if {$w in $argOptions && $i + 1 < $n} {
                incr i
                lappend ccopts [lindex $words $i]
            }
            continue
        }
        lappend files $w
    }
    set opt(ccopts) $ccopts
    if {$opt(compdb) ne ""} {
        set files [compileCommandFiles $opt(compdb) $files]
    }
    if {$files eq {}} {
        usageError "no input files"
    }
    foreach f $files {
        if {![file exists $f]} {
            usageError "cannot find file '$f'"
        }
        if {![file isfile $f] || ![file readable $f]} {
            usageError "cannot read file '$f'"
        }
    }
    set opt(files) $files
}

proc qv::main {words} {
    variable opt
    variable out
    variable toolFailure
    if {$words eq {}} {
        usage stderr
        exit 2
    }
    # A child process of --jobs: check its share and say how it went.
    if {$words eq "--worker"} {
        workerMain
    }
    parseArgs $words
    if {$opt(output) ne ""} {
        if {[catch {open $opt(output) w} out]} {
            usageError "cannot write '$opt(output)': $out"
        }
    }
    checkFiles
    loadResults
    applyFilter
    if {$opt(format) eq "text"} {
        foreach section $opt(report) {
            report_$section
        }
    } else {
        report_$opt(format)
    }
    if {$out ne "stdout"} {
        close $out
    }
    set status [shownStatus]
    if {$toolFailure} {
        exit 2
    }
    exit $status
}

qv::main $argv
