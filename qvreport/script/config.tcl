# @(#) config 1.3 2026-12-21 -- the configuration file: options kept with the sources
#
# A project keeps its options in .qvreport, in the calling directory or the
# nearest parent that has one: one option a line, as on the command line,
# "#" comments. Its words come before those of the command line, so that
# the command line wins on every option that takes one value.

namespace eval qv {
    variable configName .qvreport
    # Report options that name a file or a directory.
    variable configPathOptions {
        suppressions baseline write-baseline policy output cache-dir
        compile-commands results-dir
    }
    variable configWhere {}     ;# index of a word taken from the file -> "FILE:LINE"
    variable configDir ""       ;# the normalized directory of the file read, if any
    variable projectNames       ;# file as shown -> projectName's answer
    array set projectNames {}
}

# The configuration file the command line asks for: --config=FILE, none
# with --no-config, else the nearest .qvreport from here up. Answers its
# path, relative when found from here, or empty.
proc qv::configFile {words} {
    variable configName
    set chosen ""
    set skip 0
    foreach w $words {
        if {$w eq "--"} break
        if {$w eq "--no-config"} {
            set skip 1
        } elseif {[string match --config=* $w]} {
            set chosen [string range $w 9 end]
            if {$chosen eq ""} {usageError "--config needs a file: '$w'"}
            set skip 0
        } elseif {$w eq "--config"} {
            usageError "--config needs a file: '$w'"
        }
    }
    if {$skip} {
        return ""
    }
    if {$chosen ne ""} {
        if {![file isfile $chosen] || ![file readable $chosen]} {
            usageError "cannot read the configuration file '$chosen'"
        }
        # Named, it is read as given; but someone else may have put its
        # options there.
        if {![catch {file stat $chosen st}] && ($st(mode) & 0o022) != 0} {
            puts stderr "qvreport: warning: others can write the configuration file '$chosen'; its options are read all the same"
        }
        return $chosen
    }
    # Up from here, as relative paths, so that names in the file stay short.
    set up ""
    set dir [file normalize [pwd]]
    while 1 {
        set path [expr {$up eq "" ? $configName : [file join $up $configName]}]
        if {[file isfile [file join $dir $configName]]} {
            # Its options can run programs (-X:post_check=): one that another
            # user left above the tree, or could have changed, is not taken
            # unless named.
            set why [configDistrust $path $dir]
            if {$why ne ""} {
                puts stderr "qvreport: ignoring '$path': $why (name it with --config to use it)"
                return ""
            }
            return $path
        }
        set parent [file dirname $dir]
        if {$parent eq $dir} {
            return ""
        }
        set dir $parent
        set up [expr {$up eq "" ? ".." : [file join $up ..]}]
    }
}

# Why the configuration file found at path, in directory dir, is not to be
# obeyed, or "": both must belong to this user (or root) and be writable by
# no one else. A sticky directory (/tmp) is writable by others all the same:
# they cannot replace a file of ours there, but they could have left theirs.
proc qv::configDistrust {path dir} {
    set me [id userid]
    if {[catch {file stat $path st}] || ($st(uid) != $me && $st(uid) != 0)} {
        return "it belongs to another user"
    }
    if {($st(mode) & 0o022) != 0} {
        return "others can write it"
    }
    if {[catch {file stat $dir st}] || ($st(uid) != $me && $st(uid) != 0)} {
        return "its directory belongs to another user"
    }
    if {($st(mode) & 0o022) != 0} {
        return "others can write its directory"
    }
    return ""
}

# The words of the configuration file, each option with its argument; notes
# in configWhere where each came from, for the usage errors. A relative path
# in it is taken from the file's directory.
proc qv::configWords {words} {
    variable argOptions
    variable configPathOptions
    variable configWhere
    set path [configFile $words]
    set configWhere {}
    if {$path eq ""} {
        return {}
    }
    if {[catch {openFile $path} ch]} {
        usageError "cannot read the configuration file '$path': $ch"
    }
    set lines [split [read $ch] \n]
    close $ch
    set dir [file dirname $path]
    set qv::configDir [file normalize $dir]
    set result {}
    set no 0
    foreach line $lines {
        incr no
        set line [string trim $line]
        if {$line eq "" || [string index $line 0] eq "#"} continue
        set where "$path:$no"
        set argument ""
        # An option whose argument may stand in the next word: "-I dir".
        if {[regexp {^(-\S+)\s+(.*)$} $line -> option rest] && $option in $argOptions} {
            set line $option
            set argument $rest
        } elseif {![string match -* $line]} {
            usageError "$where: not an option: '$line' (name the files on the command line)"
        } elseif {[regexp {^--(no-)?config(=|$)} $line] || $line in {--help --version --worker --}} {
            usageError "$where: '$line' cannot stand in a configuration file"
        } elseif {$line in $argOptions} {
            # Else it would take the next line's option, or the first word
            # of the command line.
            usageError "$where: '$line' needs its argument on the same line"
        }
        if {$dir ne "."} {
            if {$argument ne ""} {
                if {$line in {-I -B -isystem -iquote -idirafter -include}} {
                    set argument [configPath $dir $argument]
                }
            } elseif {[regexp {^--([a-z-]+)=(.+)$} $line -> name value] && $name in $configPathOptions} {
                set line "--$name=[configPath $dir $value]"
            } elseif {[regexp {^(-[IB])(.+)$} $line -> option value]} {
                set line $option[configPath $dir $value]
            }
        }
        dict set configWhere [llength $result] $where
        lappend result $line
        if {$argument ne ""} {
            dict set configWhere [llength $result] $where
            lappend result $argument
        }
    }
    return $result
}

proc qv::configPath {dir path} {
    if {[file pathtype $path] ne "relative"} {
        return $path
    }
    return [file join $dir $path]
}

# Where word i of the command line came from, for a usage error: "FILE:LINE: "
# for a word of the configuration file, else nothing.
proc qv::wordPlace {i} {
    variable configWhere
    if {[dict exists $configWhere $i]} {
        return "[dict get $configWhere $i]: "
    }
    return ""
}

# A file of the records as named from the configuration file's directory,
# the top of the project, so that what keeps names (baselines, suppression
# files) means the same from every subdirectory; as shown without one, or
# for a file outside it.
proc qv::projectName {name} {
    variable configDir
    variable projectNames
    if {$configDir eq ""} {
        return $name
    }
    if {![info exists projectNames($name)]} {
        set projectNames($name) $name
        set path [sourcePath $name]
        set top [string trimright $configDir /]/
        if {$path ne "" && [string first $top [set path [file normalize $path]]] == 0} {
            set projectNames($name) [string range $path [string length $top] end]
        }
    }
    return $projectNames($name)
}
