# @(#) compdb 1.3 2026-12-21 -- compilation databases: their files and each file's options

namespace eval qv {
    variable fileOpts        ;# file -> its own checker options (compilation database)
    array set fileOpts {}
}

# Splits a command line the way a POSIX shell splits words, quotes and
# backslashes included; nothing in it is expanded or run.
proc qv::shellWords {line} {
    set words {}
    set word ""
    set inWord 0
    set n [string length $line]
    for {set i 0} {$i < $n} {incr i} {
        set c [string index $line $i]
        if {$c eq "'"} {
            set end [string first ' $line [expr {$i + 1}]]
            if {$end < 0} {error "unbalanced quote"}
            append word [string range $line [expr {$i + 1}] [expr {$end - 1}]]
            set i $end
            set inWord 1
        } elseif {$c eq "\""} {
            set inWord 1
            for {incr i} {$i < $n && [string index $line $i] ne "\""} {incr i} {
                set c [string index $line $i]
                if {$c eq "\\" && [string index $line $i+1] in {\" \\ $ `}} {
                    incr i
                    set c [string index $line $i]
                }
                append word $c
            }
            if {$i >= $n} {error "unbalanced quote"}
        } elseif {$c eq "\\"} {
            incr i
            append word [string index $line $i]
            set inWord 1
        } elseif {[string is space $c]} {
            if {$inWord} {lappend words $word}
            set word ""
            set inWord 0
        } else {
            append word $c
            set inWord 1
        }
    }
    if {$inWord} {lappend words $word}
    return $words
}

# A path as shown: relative to the calling directory when it lies below it.
proc qv::callerPath {path} {
    set here [file normalize [pwd]]
    set path [file normalize $path]
    if {[string first $here/ $path] == 0} {
        return [string range $path [string length $here/] end]
    }
    return $path
}

# The compilation mode of each -std= dialect. A strict ISO dialect is
# checked strictly with or without -pedantic: the build's headers saw
# __STRICT_ANSI__, and only the strict mode shows the program what they
# showed it. A GNU dialect keeps its extensions under -pedantic as well, for
# the same reason the other way round. C23 has no mode with extensions, and
# the dialect itself matters more than the extensions to the front end.
namespace eval qv {
    variable dialectModes {
        c89 Xc c90 Xc iso9899:1990 Xc iso9899:199409 Xc gnu89 Xa gnu90 Xa
        c99 Xc99 c9x Xc99 iso9899:1999 Xc99 iso9899:199x Xc99
        gnu99 Xgnu99 gnu9x Xgnu99
        c11 Xc11 c1x Xc11 iso9899:2011 Xc11 gnu11 Xgnu11 gnu1x Xgnu11
        c17 Xc17 c18 Xc17 iso9899:2017 Xc17 iso9899:2018 Xc17
        gnu17 Xgnu17 gnu18 Xgnu17
        c2x Xc23 c23 Xc23 iso9899:2024 Xc23 gnu2x Xc23 gnu23 Xc23
    }
}

# Whether the words hold a compilation mode (-Xc, -X c; not -X:check=...).
proc qv::hasMode {words} {
    set n [llength $words]
    for {set i 0} {$i < $n} {incr i} {
        set w [lindex $words $i]
        if {$w eq "-X"} {
            set w -X[lindex $words [incr i]]
        }
        if {[string match -X?* $w] && ![string match -X:* $w]} {
            return 1
        }
    }
    return 0
}

# Whether the words set the gcc version the front end claims (-X:gnuc=).
proc qv::hasGnuc {words} {
    set n [llength $words]
    for {set i 0} {$i < $n} {incr i} {
        set w [lindex $words $i]
        if {$w eq "-X"} {
            set w -X[lindex $words [incr i]]
        }
        if {[string match -X:* $w] && [lsearch -glob [split [string range $w 3 end] ,] gnuc=*] >= 0} {
            return 1
        }
    }
    return 0
}

# The dialect a compile command names: the last -std= or -ansi counts, as
# with the compiler. Empty when it names none.
proc qv::commandDialect {words} {
    set dialect ""
    foreach w [lrange $words 1 end] {
        if {$w eq "-ansi"} {
            set dialect c90
        } elseif {[regexp {^--?std=(.*)$} $w -> d]} {
            set dialect $d
        }
    }
    return $dialect
}

# The mode word of a dialect; empty for one that has no mode.
proc qv::modeOfDialect {dialect} {
    variable dialectModes
    if {[dict exists $dialectModes $dialect]} {
        return -[dict get $dialectModes $dialect]
    }
    return ""
}

# The mode word of a compile command's dialect; empty when it names none, or
# a dialect that has no mode.
proc qv::dialectMode {words} {
    return [modeOfDialect [commandDialect $words]]
}

# The compilers that are asked for their dialect: gcc, clang and cc, with a
# target prefix (x86_64-linux-gnu-gcc) or a version suffix (gcc-12,
# clang-14). Another compiler is never run.
proc qv::askableCompiler {word} {
    return [regexp {^([^-/]+-)*(gcc|clang|cc)(-[0-9]+(\.[0-9]+)*)?$} [file tail $word]]
}

# The absolute path of the program name on PATH; empty when there is none.
# Only a name is looked up: a path the database gives is not run.
proc qv::onPath {name} {
    if {![info exists ::env(PATH)]} {
        return ""
    }
    foreach dir [split $::env(PATH) :] {
        if {$dir eq ""} {set dir .}
        set p [file join $dir $name]
        if {[file isfile $p] && [file executable $p]} {
            return [file normalize $p]
        }
    }
    return ""
}

# A program's answer on standard output, its standard error dropped; empty
# when it cannot be run or fails. path is absolute and the other words are
# the caller's own, so that exec reads none of them as a redirection.
proc qv::programOutput {path args} {
    if {[catch {exec -- $path {*}$args < /dev/null 2> /dev/null} out]} {
        return ""
    }
    return $out
}

namespace eval qv {
    variable compilerAnswers [dict create] ;# compiler path -> {mode gnuc}, asked once a run
    variable systemGnuc                    ;# the system gcc's version, once asked
}

# The mode and gcc version of the dialect a compiler takes by default, from
# the macros it predefines: {-Xgnu17 12.2.0}, {-Xc99 4.2.1} (clang says it
# is gcc 4.2.1), the version 0 for a compiler that is no gcc. Empty when
# name is not one to ask, or is not found on PATH, or gives no answer.
proc qv::compilerDialect {name} {
    variable compilerAnswers
    if {![askableCompiler $name]} {
        return {}
    }
    set path [onPath [file tail $name]]
    if {$path eq ""} {
        return {}
    }
    if {[dict exists $compilerAnswers $path]} {
        return [dict get $compilerAnswers $path]
    }
    set macros [dict create]
    foreach line [split [programOutput $path -dM -E -x c /dev/null] \n] {
        if {[regexp {^#define (__STDC__|__STDC_VERSION__|__STRICT_ANSI__|__GNUC__|__GNUC_MINOR__|__GNUC_PATCHLEVEL__) ?(.*)$} \
                $line -> macro value]} {
            dict set macros $macro [string trim $value]
        }
    }
    set answer {}
    if {[dict exists $macros __STDC__]} {
        set answer [list [probedMode $macros] [probedGnuc $macros]]
    }
    dict set compilerAnswers $path $answer
    return $answer
}

# The mode of the dialect whose __STDC_VERSION__ and __STRICT_ANSI__ the
# macros give: a version between two editions takes the earlier one.
proc qv::probedMode {macros} {
    set version 0
    if {[dict exists $macros __STDC_VERSION__]} {
        scan [dict get $macros __STDC_VERSION__] %ld version
    }
    set strict [dict exists $macros __STRICT_ANSI__]
    set dialect 89
    foreach {from d} {199901 99 201112 11 201710 17 202000 23} {
        if {$version >= $from} {set dialect $d}
    }
    return [modeOfDialect [expr {$strict ? "c" : "gnu"}]$dialect]
}

proc qv::probedGnuc {macros} {
    if {![dict exists $macros __GNUC__]} {
        return 0
    }
    set v [dict get $macros __GNUC__]
    foreach m {__GNUC_MINOR__ __GNUC_PATCHLEVEL__} {
        append v . [expr {[dict exists $macros $m] ? [dict get $macros $m] : 0}]
    }
    if {![regexp {^[0-9]+\.[0-9]+\.[0-9]+$} $v]} {
        return 0
    }
    return $v
}

# The version of the system's gcc, asked once a run; empty without one.
proc qv::systemGnuc {} {
    variable systemGnuc
    if {![info exists systemGnuc]} {
        set systemGnuc ""
        set gcc [onPath gcc]
        if {$gcc ne ""} {
            set v [string trim [programOutput $gcc -dumpfullversion]]
            if {[regexp {^[0-9]+(\.[0-9]+){0,2}$} $v]} {
                set systemGnuc $v
            }
        }
    }
    return $systemGnuc
}

# The words that make the front end the gcc of that version; none for an
# unknown one.
proc qv::gnucWords {version} {
    return [expr {$version eq "" ? {} : [list -X:gnuc=$version]}]
}

# The checker options of one compile command: its mode (unless withMode is
# 0), the gcc version of its compiler (unless withGnuc is 0), then -D, -U,
# -I and the include words -isystem, -iquote, -idirafter and -include, in
# order, with their paths made absolute (the checker runs in the file's own
# directory). Everything else is dropped. A command without -std= or -ansi
# is checked in its compiler's own dialect (that of gcc, clang or cc, asked
# on PATH), else in gnu17, today's compilers' default; a compiler not
# asked leaves the front end the system's gcc.
proc qv::compileOptions {words dir {withMode 1} {withGnuc 1}} {
    set opts {}
    set dialect [commandDialect $words]
    set compiler {}
    if {($withMode && $dialect eq "") || $withGnuc} {
        set compiler [compilerDialect [lindex $words 0]]
    }
    if {$withMode} {
        if {$dialect ne ""} {
            set mode [dialectMode $words]
        } elseif {$compiler ne {}} {
            set mode [lindex $compiler 0]
        } else {
            set mode -Xgnu17
        }
        if {$mode ne ""} {lappend opts $mode}
    }
    if {$withGnuc} {
        lappend opts {*}[gnucWords [expr {$compiler ne {} ? [lindex $compiler 1] : [systemGnuc]}]]
    }
    set n [llength $words]
    for {set i 1} {$i < $n} {incr i} {
        set w [lindex $words $i]
        if {[regexp {^-(isystem|iquote|idirafter|include)(.*)$} $w -> word arg]} {
            if {$arg eq ""} {
                if {$i + 1 >= $n} break
                set arg [lindex $words [incr i]]
            }
            lappend opts -$word [file normalize [file join $dir $arg]]
            continue
        }
        if {![regexp {^-([DUI])(.*)$} $w -> letter arg]} {
            # Options that take their argument in the next word.
            if {$w in {-o -imacros -MF -MT -MQ -x -arch -Xclang -Xlinker}} {
                incr i
            }
            continue
        }
        if {$arg eq ""} {
            if {$i + 1 >= $n} break
            set arg [lindex $words [incr i]]
        }
        if {$letter eq "I"} {
            set arg [file normalize [file join $dir $arg]]
        }
        lappend opts -$letter$arg
    }
    return $opts
}

# The shape of each entry's "arguments" in a database's JSON text, which
# the parsed value no longer tells: "array" (of strings), "mixed" (an array
# holding something else), "other" (an object, a string, ...), or "" for an
# entry without it. Entries that are no objects answer "". Empty when every
# "arguments" of the text is an array of strings, as in any database a
# build wrote: two searches tell that, where a walk of every token takes as
# long as reading the JSON.
proc qv::argumentsShapes {text} {
    set keys [regexp -all {"arguments"\s*:} $text]
    set arrays [regexp -all {"arguments"\s*:\s*\[(?:\s*"(?:[^"\\]|\\.)*"\s*,?)*\s*\]} $text]
    if {$keys == $arrays} {
        return {}
    }
    set tokens [regexp -all -inline {"(?:[^"\\]|\\.)*"|[][{}:,]|[^][{}:,"\s]+} $text]
    set shapes {}
    set depth 0
    set inArgs 0 ;# the depth of the "arguments" array being read, else 0
    set n [llength $tokens]
    for {set i 0} {$i < $n} {incr i} {
        set t [lindex $tokens $i]
        if {$inArgs == $depth && $inArgs && $t ni {, ]} && [string index $t 0] ne "\""} {
            lset shapes end mixed
        }
        switch -- $t {
            \[ - \{ {
                if {[incr depth] == 2} {
                    lappend shapes ""
                }
            }
            \] - \} {
                if {$depth == $inArgs} {
                    set inArgs 0
                }
                incr depth -1
            }
            default {
                # A key is the string before a colon.
                if {$depth != 2 || $t ne {"arguments"} || [lindex $tokens $i+1] ne ":"} continue
                incr i 2
                if {[lindex $tokens $i] eq "\["} {
                    lset shapes end array
                    set inArgs [incr depth]
                } else {
                    lset shapes end other
                    # The value is read on as any other.
                    incr i -1
                }
            }
        }
    }
    return $shapes
}

# Whether a compile command compiles file as C: by its last -x, else by
# its name. Assembler (.S) and C++ sources of a database are not checked.
proc qv::compilesC {file words} {
    set lang ""
    set n [llength $words]
    for {set i 1} {$i < $n} {incr i} {
        set w [lindex $words $i]
        if {$w eq "-x"} {
            set lang [lindex $words [incr i]]
        } elseif {[string match -x?* $w]} {
            set lang [string range $w 2 end]
        }
    }
    if {$lang ne ""} {
        return [expr {$lang eq "c"}]
    }
    return [string match *.c $file]
}

# Reads a compilation database: answers its files as shown, in order, and
# keeps each one's options in fileOpts. With names given, only those files
# are checked; a name the database lacks is checked with the command line's
# options alone.
proc qv::compileCommandFiles {path names} {
    variable fileOpts
    variable opt
    package require json
    if {[catch {openFile $path} ch]} {
        usageError "cannot read compilation database '$path': $ch"
    }
    fconfigure $ch -encoding utf-8
    set text [read $ch]
    close $ch
    # One JSON value and nothing after it: text past the array is a
    # database cut or pasted wrong, not something to ignore.
    if {[catch {json::many-json2dict $text} values]} {
        usageError "'$path' is not a compilation database: $values"
    }
    if {[llength $values] != 1 || ![json::validate $text]} {
        usageError "'$path' is not a compilation database: text follows its JSON"
    }
    set entries [lindex $values 0]
    if {[string index [string trimleft $text] 0] ne "\[" || [catch {llength $entries}]} {
        usageError "'$path' is not a compilation database: not an array"
    }
    set base [file dirname [file normalize $path]]
    # A mode or gcc version of the command line holds for every file.
    set withMode [expr {![hasMode $opt(ccopts)]}]
    set withGnuc [expr {![hasGnuc $opt(ccopts)]}]
    set shapes [argumentsShapes $text]
    set files {}
    set notC {}
    set i 0
    foreach e $entries {
        incr i
        if {[catch {dict size $e}] || ![dict exists $e file]} {
            usageError "'$path': entry $i has no \"file\""
        }
        set dir $base
        if {[dict exists $e directory]} {
            set dir [file join $base [dict get $e directory]]
        }
        if {[dict exists $e arguments]} {
            switch -- [lindex $shapes [expr {$i - 1}]] {
                other {usageError "'$path': entry $i: \"arguments\" is not an array"}
                mixed {usageError "'$path': entry $i: \"arguments\" is not a list of words"}
            }
            set words [dict get $e arguments]
        } elseif {[dict exists $e command]} {
            if {[catch {shellWords [dict get $e command]} words]} {
                usageError "'$path': entry $i: $words in its command"
            }
        } else {
            usageError "'$path': entry $i has neither \"arguments\" nor \"command\""
        }
        set f [callerPath [file join $dir [dict get $e file]]]
        if {![compilesC $f $words]} {
            lappend notC $f
            continue
        }
        # A file compiled twice is checked once, with its first options.
        if {[info exists fileOpts($f)]} continue
        set fileOpts($f) [compileOptions $words $dir $withMode $withGnuc]
        lappend files $f
    }
    if {$names eq {}} {
        set notC [lsort -unique $notC]
        if {$notC ne {}} {
            set shown [join [lrange $notC 0 2] ", "]
            if {[llength $notC] > 3} {
                append shown " and [expr {[llength $notC] - 3}] more"
            }
            puts stderr "qvreport: '$path': [plural [llength $notC] file] not compiled as C left out ($shown)"
        }
        return $files
    }
    set wanted {}
    foreach name $names {
        lappend wanted [callerPath $name]
    }
    return $wanted
}

# The checker option words of file f. A file of the command line is
# checked as the system's gcc would compile it.
proc qv::fileOptions {f} {
    variable opt
    variable fileOpts
    if {[info exists fileOpts($f)]} {
        return [concat $opt(ccopts) $fileOpts($f) [modelWords]]
    }
    if {[hasGnuc $opt(ccopts)]} {
        return [concat $opt(ccopts) [modelWords]]
    }
    return [concat $opt(ccopts) [gnucWords [systemGnuc]] [modelWords]]
}
