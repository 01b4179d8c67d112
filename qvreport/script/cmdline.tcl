# @(#) cmdline 1.3 2026-12-21 -- the command line: usage, errors and the report options

# File names are bytes, whatever the locale: the command line's words are
# taken as they came, and what Tcl hands the system (names, the words of a
# pipeline) goes out as those bytes again, so that a Latin-1 name under a
# UTF-8 locale is found. Text channels name their encoding where it matters.
encoding system identity

namespace eval qv {
    variable argIndex -1        ;# the word being read, for the place of a usage error
    # Checker options whose argument may stand in the next word.
    variable argOptions {-A -B -D -U -I -e -f -o -X -Y -L -l -startup -temp -target
        -include -isystem -iquote -idirafter}
    variable maxJobs 256
}

# The option lines whose lists come from the registry, wrapped to the
# terminal's 80 columns; words joined by "~" stay on one line.
proc qv::usageOption {option text} {
    return [string map {~ " "} [hang $text 25 [format "  %-23s" $option] 79]]
}

proc qv::usage {chan} {
    puts $chan "usage: qvreport \[report options\] \[checker options\] file ..."
    set report [usageOption --report=LIST "sections to print, separated by commas,\
        in order: [join [sectionNames] {, }], or~all\
        (default: [join [defaultSections] ,])"]
    set format [usageOption --format=FORMAT \
        "[formatList]; --report applies to~text~only"]
    puts $chan [string map [list @report@ $report @format@ $format] {
Checks C source files for portability and for conformance to ISO C, POSIX
and X/Open, and reports what it finds.

Report options:
  --help                 show this text and exit
  --version              show the version and the build date and exit
@report@
  --policy=FILE          report uses of the identifiers FILE lists (repeatable)
  --platforms=LIST       platforms of the portability matrix, separated by
                         commas: glibc, musl, windows, macos, wasi, a glibc
                         release glibc2.17 to glibc2.36, a macOS deployment
                         target macos10.9 to macos13.0, or none (default:
                         glibc, musl, windows)
  --data-models=LIST     data models to evaluate, separated by commas: ilp32,
                         lp64, llp64, uchar, or none (default: all four;
                         -Ywindows adds llp64)
  --type=LIST            show only these types: Warning, Error, Fatal
  --class=LIST           show only these classes: Unknown, Syntax, Portability,
                         Implementation, Tokenization, CodeSet, Standards
  --file=LIST            show only diagnostics about these files
  --annotate             add each message's annotation to the details
  --no-check             report on the .qve and .qvs files already there
  --incremental          check again only files that changed since last time
  --cache-dir=DIR        where --incremental keeps its cache (default .qvcache)
  --results-dir=DIR      keep the result files under DIR, in the sources'
                         directories, instead of beside the sources; with
                         --no-check and no files, report on every result
                         there (repeatable: several directories, one tree)
  --warnings-as-errors   exit with 1 when any warning is shown
  --output=FILE          write the report to FILE
@format@
  --compile-commands=FILE
                         check the files of a compilation database
                         (compile_commands.json), each with its own -D, -U,
                         -I and include options and, without an -X mode,
                         the mode of its -std= or -ansi; files named as well
                         narrow the list
  --jobs=N               check N files at a time, in child processes
  --check-memory=SIZE    stop the check of a file that holds more than SIZE
                         of memory (a number with K, M or G; default: half
                         the machine's memory, shared by the jobs, 1G at
                         least)
  --link=all             link every file as one program (default: each file
                         that defines main is a program of its own)
  --suppressions=FILE    silence the findings FILE lists, a line each:
                         ID[:FILE-GLOB[:LINE]] (repeatable)
  --baseline=FILE        report only findings that FILE does not hold
  --write-baseline=FILE  save the findings of this run in FILE
  --diff=FILE            report only the findings on lines the unified diff
                         FILE (- for standard input) adds or changes, and the
                         link findings about names it touches
  --changed-since=REV    as --diff, with git's diff of the work tree against
                         REV
  --quiet                no progress line, and no line per file checked
  --verbose              a line per file checked, also off a terminal
  --config=FILE          read the options of FILE first
  --no-config            read no configuration file

Options are read first from .qvreport in the calling directory or the
nearest parent that has one (or from --config=FILE): one option a line, as
on the command line, # comments, relative paths taken from its directory.
The command line comes after it and wins on options that take one value.
A comment "qv-ignore ID,..." on the line of a finding or alone on the line
before silences it (no ID: every finding there); "qv-ignore-file ID,..."
silences them in the whole file. An ID is a message id or a class.

Checker options are those of a C compiler (-D, -U, -I, -isystem DIR,
-iquote DIR, -idirafter DIR, -include FILE, -c, -o, ...) and:
  -Xa -Xc -Xp -Xs -Xt    compilation mode (-Xs adds the code-set checks)
  -Xc99 -Xc11 -Xc17 -Xc23
                         strict ISO C99, C11, C17, C23, as -Xc
  -Xgnu99 -Xgnu11 -Xgnu17
                         that dialect with the common extensions, as -Xa
  -X:check=status,...    switch single checks: check, warn or dont
  -Y profile             check against an API profile: ansi c95 c99 c11 c17
                         c23, posix posix2001 posix2008 posix2017 posix2024,
                         xpg4 unix95 unix98 xsi2001 xsi2008 xsi2017 xsi2024,
                         or a platform: glibc, musl, windows

Exit status: 0 when no error was shown, 1 when one was, 2 on a usage error
or when a tool failed.}]
}

# A usage error: one line naming the word, status 2.
proc qv::usageError {msg} {
    variable argIndex
    puts stderr "qvreport: [wordPlace $argIndex]$msg"
    puts stderr "Try 'qvreport --help' for more information."
    exit 2
}

proc qv::toolError {msg} {
    variable toolFailure
    puts stderr "qvreport: $msg"
    set toolFailure 1
}

# A piece of a file's text for a message: at most max characters, and
# every character that is not printable ASCII as \xNN or \uNNNN, so that
# neither binary data nor a terminal's control sequences reach the screen.
proc qv::excerpt {text {max 40}} {
    set cut [expr {[string length $text] > $max}]
    set out ""
    foreach c [split [string range $text 0 [expr {$max - 1}]] ""] {
        scan $c %c code
        if {$code >= 0x20 && $code < 0x7f && $c ne "\\"} {
            append out $c
        } elseif {$c eq "\\"} {
            append out "\\\\"
        } elseif {$code < 0x100} {
            append out [format "\\x%02x" $code]
        } else {
            append out [format "\\u%04x" $code]
        }
    }
    return [expr {$cut ? "$out..." : $out}]
}

# A --policy file must be one before anything is checked: the check would
# otherwise write its results first. What the reader stopped at is shown
# as an excerpt, for a file that is not a policy at all (--policy=/etc/passwd).
proc qv::policyUsable {path} {
    if {![file isfile $path] || ![file readable $path]} {
        usageError "cannot read the policy '$path'"
    }
    # A trial: the load adds the policy's annotations to MSG_Infobase, which
    # the real one, after the check, does again.
    set annotations [array get ::MSG_Infobase]
    apidb init
    set failed [catch {apidb policy add $path} msg]
    apidb init
    unset -nocomplain ::MSG_Infobase
    array set ::MSG_Infobase $annotations
    if {$failed} {
        # The reader's own words, or the record it could not read.
        if {[regexp {^(unable to|unknown message|out of memory)} $msg]} {
            usageError "cannot use policy '$path': [excerpt $msg 120]"
        }
        if {[catch {lindex $msg 0} line]} {
            set line $msg
        }
        usageError "cannot use policy '$path': not a policy record: '[excerpt $line]'"
    }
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

# A size of --check-memory in bytes: digits with K, M or G (powers of 1024).
proc qv::memorySize {value w} {
    if {![regexp {^([0-9]{1,9})([KMG]?)$} $value -> n unit] || [scan $n %d] < 1} {
        usageError "--check-memory needs a size such as 512M or 4G: '$w'"
    }
    return [expr {[scan $n %d] * [dict get {{} 1 K 1024 M 1048576 G 1073741824} $unit]}]
}

# Reads argv into the array opt, the checker's option words and the files.
# The first fromConfig words are those of the configuration file: a
# --results-dir of the command line replaces theirs.
proc qv::parseArgs {words {fromConfig 0}} {
    variable opt
    variable argOptions
    array set opt {
        report {} policies {} type {} class {} file {} annotate 0 nocheck 0
        incremental 0 cachedir .qvcache werror 0 output {}
        compdb {} jobs 1 link programs suppressions {} baseline {} writebaseline {} quiet 0 resultsdir {}
        resultsdirs {} verbose 0 diff {} changedsince {} checkmemory {}
    }
    set opt(report) [defaultSections]
    set opt(format) [lindex [formatNames] 0]
    set ccopts {}
    set files {}
    set configDirs 0
    set n [llength $words]
    for {set i 0} {$i < $n} {incr i} {
        set qv::argIndex $i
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
                    if {$list eq "all"} {set list [sectionNames]}
                    if {$list eq {}} {usageError "--report needs a list of sections"}
                    foreach s $list {
                        if {$s ni [sectionNames]} {
                            usageError "unknown report section '$s' in '$w'"
                        }
                    }
                    set opt(report) $list
                }
                platforms {
                    set opt(platforms) {}
                    foreach p [platformOption $value $w] {
                        if {$p ni $opt(platforms)} {
                            lappend opt(platforms) $p
                        }
                    }
                }
                data-models {
                    set opt(datamodels) [dataModelOption $value $w]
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
                results-dir {
                    if {$value eq ""} {usageError "--results-dir needs a directory: '$w'"}
                    if {$i >= $fromConfig && $configDirs} {
                        set opt(resultsdirs) {}
                        set configDirs 0
                    }
                    if {$i < $fromConfig} {set configDirs 1}
                    lappend opt(resultsdirs) $value
                }
                output {
                    if {$value eq ""} {usageError "--output needs a file: '$w'"}
                    set opt(output) $value
                }
                format {
                    if {$value ni [formatNames]} {
                        usageError "unknown format '$value' in '$w': use [join [formatNames] {, }]"
                    }
                    set opt(format) $value
                }
                compile-commands {
                    if {$value eq ""} {usageError "--compile-commands needs a file: '$w'"}
                    set opt(compdb) $value
                }
                link {
                    if {$value ni {all programs}} {
                        usageError "--link takes all or programs: '$w'"
                    }
                    set opt(link) $value
                }
                jobs {
                    # Decimal digits only: Tcl would read 010 as octal, 0x10
                    # as hex. Each job is a process: a bound keeps a typo
                    # from starting thousands.
                    if {![regexp {^[0-9]+$} $value] || [scan $value %d] < 1} {
                        usageError "--jobs needs a number of 1 or more: '$w'"
                    }
                    if {[string length $value] > 4 || [scan $value %d] > $qv::maxJobs} {
                        usageError "--jobs takes at most $qv::maxJobs: '$w'"
                    }
                    set opt(jobs) [scan $value %d]
                }
                check-memory {
                    set opt(checkmemory) [memorySize $value $w]
                }
                suppressions {
                    if {$value eq ""} {usageError "--suppressions needs a file: '$w'"}
                    lappend opt(suppressions) $value
                }
                baseline - write-baseline {
                    if {$value eq ""} {usageError "--$name needs a file: '$w'"}
                    set opt([string map {-baseline baseline} $name]) $value
                }
                diff - changed-since {
                    if {$value eq ""} {usageError "--$name needs a value: '$w'"}
                    set opt([string map {changed-since changedsince} $name]) $value
                }
                config - no-config {
                    # Read before the other words, by configWords.
                }
                annotate - no-check - incremental - warnings-as-errors - quiet - verbose {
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
    set qv::argIndex -1
    set opt(ccopts) $ccopts
    set dirs {}
    foreach d $opt(resultsdirs) {
        if {$d ni $dirs} {lappend dirs $d}
    }
    set opt(resultsdirs) $dirs
    if {[llength $opt(resultsdirs)] > 1 && !$opt(nocheck)} {
        usageError "several --results-dir need --no-check: a check writes its results in one"
    }
    set opt(resultsdir) [lindex $opt(resultsdirs) 0]
    if {$opt(compdb) ne ""} {
        set files [compileCommandFiles $opt(compdb) $files]
    }
    if {$files eq {} && $opt(nocheck) && $opt(resultsdirs) ne {}} {
        # Every result the directories hold, as one tree.
        set files [collectResults $opt(resultsdirs)]
        if {$files eq {}} {
            usageError "no results of sources that exist in '[join $opt(resultsdirs) "', '"]'"
        }
    }
    if {$files eq {}} {
        usageError "no input files"
    }
    foreach f $files {
        # The records and the reports are lines of tab-separated fields.
        if {[string match "*\[\t\n\]*" $f]} {
            usageError "cannot check a file whose name holds a tab or a newline: '[excerpt $f]'"
        }
        if {![file exists $f]} {
            usageError "cannot find file '$f'"
        }
        if {![file isfile $f] || ![file readable $f]} {
            usageError "cannot read file '$f'"
        }
    }
    set opt(files) $files
    foreach p $opt(policies) {
        policyUsable $p
    }
    checkSetup
}

# The options that name a file to write (--output, emptied before the check
# begins, and --write-baseline) must name no file of the run: no source and
# no result (.qve, .qvs, .qvd, link file, completion record, the link
# step's spec.qve and spec.qvc, the run's lock), which would be lost; nor
# may both name one file.
proc qv::writtenFilesUsable {} {
    variable opt
    set targets {}
    foreach {option key} {--output output --write-baseline writebaseline} {
        if {$opt($key) ne ""} {
            lappend targets $option $opt($key)
        }
    }
    if {$targets eq {}} return
    set names [list [resultName spec .qve] [resultName spec .qvc] \
        [file join [file dirname [resultName spec .qve]] qvreport.lock]]
    foreach f $opt(files) {
        lappend names $f
        foreach ext {.qve .qvs .qvd .k .qvc} {
            lappend names [resultName $f $ext]
        }
    }
    set earlier {}
    foreach {option target} $targets {
        foreach name $names {
            if {[sameFile $name $target]} {
                usageError "$option would overwrite '$name', a file of this run"
            }
        }
        foreach {other path} $earlier {
            if {[sameFile $path $target]} {
                usageError "$option and $other name the same file '$target'"
            }
        }
        lappend earlier $option $target
    }
}

# Whether two names are one file: the same path, or (for files that are
# there) the same file under another name, a hard or symbolic link.
proc qv::sameFile {a b} {
    if {[file normalize $a] eq [file normalize $b]} {
        return 1
    }
    if {[catch {file stat $a sa}] || [catch {file stat $b sb}]} {
        return 0
    }
    return [expr {$sa(dev) == $sb(dev) && $sa(ino) == $sb(ino)}]
}
