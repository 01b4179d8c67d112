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

# The mode word of a compile command's dialect: the last -std= or -ansi
# counts, as with the compiler. Empty when it names none, or a dialect that
# has no mode.
proc qv::dialectMode {words} {
    variable dialectModes
    set dialect ""
    foreach w [lrange $words 1 end] {
        if {$w eq "-ansi"} {
            set dialect c90
        } elseif {[regexp {^--?std=(.*)$} $w -> d]} {
            set dialect $d
        }
    }
    if {[dict exists $dialectModes $dialect]} {
        return -[dict get $dialectModes $dialect]
    }
    return ""
}

# The checker options of one compile command: its mode (unless withMode is
# 0), then -D, -U, -I and the include words -isystem, -iquote, -idirafter and
# -include, in order, with their paths made absolute (the checker runs in the
# file's own directory). Everything else is dropped.
proc qv::compileOptions {words dir {withMode 1}} {
    set opts {}
    if {$withMode} {
        set mode [dialectMode $words]
        if {$mode ne ""} {lappend opts $mode}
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

# Reads a compilation database: answers its files as shown, in order, and
# keeps each one's options in fileOpts. With names given, only those files
# are checked; a name the database lacks is checked with the command line's
# options alone.
proc qv::compileCommandFiles {path names} {
    variable fileOpts
    variable opt
    package require json
    if {[catch {open $path} ch]} {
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
    if {[catch {llength $entries}]} {
        usageError "'$path' is not a compilation database: not an array"
    }
    set base [file dirname [file normalize $path]]
    # A mode of the command line holds for every file.
    set withMode [expr {![hasMode $opt(ccopts)]}]
    set files {}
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
            set words [dict get $e arguments]
            if {![string is list $words]} {
                usageError "'$path': entry $i: \"arguments\" is not a list of words"
            }
        } elseif {[dict exists $e command]} {
            if {[catch {shellWords [dict get $e command]} words]} {
                usageError "'$path': entry $i: $words in its command"
            }
        } else {
            usageError "'$path': entry $i has neither \"arguments\" nor \"command\""
        }
        set f [callerPath [file join $dir [dict get $e file]]]
        # A file compiled twice is checked once, with its first options.
        if {[info exists fileOpts($f)]} continue
        set fileOpts($f) [compileOptions $words $dir $withMode]
        lappend files $f
    }
    if {$names eq {}} {
        return $files
    }
    set wanted {}
    foreach name $names {
        lappend wanted [callerPath $name]
    }
    return $wanted
}

# The checker option words of file f.
proc qv::fileOptions {f} {
    variable opt
    variable fileOpts
    if {[info exists fileOpts($f)]} {
        return [concat $opt(ccopts) $fileOpts($f) [modelWords]]
    }
    return [concat $opt(ccopts) [modelWords]]
}
