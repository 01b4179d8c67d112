# @(#) cache 1.3 2026-12-21 -- the cache of --incremental

namespace eval qv {}

# --incremental: for each file what its last check depended on, in a file
# array: the file's digest, the checker options and the environment that
# finds the mode and profile files, the digests of every file the front end
# read for it and of the places where a header was looked for and not found
# (listed in its .qvd by the checker), and the digest of the completion
# record of its results, so that a header's edit, a header that appears
# earlier in the search, other options or results another run wrote over
# all make the file be checked again. A cache of another version of
# qvreport is not read.
proc qv::cachePath {} {
    variable opt
    return [file join $opt(cachedir) qvcache.mph]
}

proc qv::cacheKey {f} {
    return [file normalize $f]
}

# The digest of each path, once a run; "missing" for one that cannot be read.
proc qv::digestOf {path} {
    variable digests
    if {![info exists digests($path)]} {
        if {[catch {cksum $path} d]} {
            set d missing
        }
        set digests($path) $d
    }
    return $digests($path)
}

# One digest of a text, through a scratch channel that cksum reads.
proc qv::textDigest {text} {
    variable scratch
    if {![info exists scratch]} {
        set scratch [file tempfile]
        fconfigure $scratch -translation binary
    }
    chan truncate $scratch 0
    seek $scratch 0
    puts -nonewline $scratch $text
    seek $scratch 0
    return [cksum -f $scratch]
}

# The version entry: qvreport's version and the digest of the program, so
# that a rebuilt qvreport does not take its predecessor's findings.
proc qv::cacheVersion {} {
    variable version
    return [list $version [digestOf [info nameofexecutable]]]
}

# The variables that choose the checker's environment directories, as the
# run found them (the driver sets some for the checker).
proc qv::cacheEnvironment {} {
    global env
    variable cacheEnv
    if {![info exists cacheEnv]} {
        set cacheEnv {}
        foreach name {QUOVIS TCCDIR TCCENV} {
            lappend cacheEnv [expr {[info exists env($name)] ? $env($name) : ""}]
        }
    }
    return $cacheEnv
}

# What the cache keeps of f: its digest, its options and environment, one
# digest over the files its last check read or looked for, and the digest
# of its results' completion record ("incomplete" without a valid one).
proc qv::cacheValue {f} {
    set deps {}
    set qvd [resultName $f .qvd]
    if {[file exists $qvd]} {
        set in [openFile $qvd r]
        foreach path [split [string trimright [read $in] \n] \n] {
            lappend deps $path [digestOf $path]
        }
        close $in
    } else {
        set deps none
    }
    lassign [recordState $f] state results
    if {$state ne "complete"} {
        set results incomplete
    }
    return [list [cksum $f] [list [fileOptions $f] [cacheEnvironment]] [textDigest $deps] $results]
}

proc qv::cacheRead {} {
    set entries [dict create]
    set path [cachePath]
    if {![file exists $path]} {
        return $entries
    }
    if {[catch {open_file_array $path} id]} {
        puts stderr "qvreport: ignoring the damaged cache '$path': $id"
        return $entries
    }
    variable opt
    # A damaged cache is found out entry by entry: any fault is the whole
    # cache's, and every file is checked again.
    if {[catch {
        if {[read_file_array $id #qvreport] ne [cacheVersion]} {
            set entries [dict create]
            puts stderr "qvreport: ignoring the cache: another version of qvreport wrote it"
        } else {
            foreach f $opt(files) {
                set value [read_file_array $id [cacheKey $f]]
                if {$value ne ""} {
                    dict set entries $f $value
                }
            }
        }
    } msg]} {
        set entries [dict create]
        puts stderr "qvreport: ignoring the damaged cache '$path': $msg"
    }
    catch {close_file_array $id}
    return $entries
}

# --incremental: a cache that cannot be kept is refused before any file is
# checked, not found out after the work is done.
proc qv::cacheUsable {} {
    variable opt
    if {!$opt(incremental) || $opt(nocheck)} return
    cacheEnvironment
    if {[catch {file mkdir $opt(cachedir)} msg]} {
        usageError "cannot create the cache directory '$opt(cachedir)': $msg"
    }
    if {![file writable $opt(cachedir)]} {
        usageError "cannot write the cache directory '$opt(cachedir)'"
    }
}

# Keeps the values of every file as its results now are, for the files
# whose results this run wrote or verified: results another run put there
# since make no entry. The new cache replaces the old one whole.
proc qv::cacheWrite {} {
    variable opt
    variable trusted
    if {[catch {file mkdir $opt(cachedir)} msg]} {
        puts stderr "qvreport: cannot write the cache: $msg"
        return
    }
    # A file array needs two elements at least: the format entry is always there.
    set qvcache(#qvreport) [cacheVersion]
    foreach f $opt(files) {
        if {[string length [cacheKey $f]] > 255 || ![dict exists $trusted $f]} continue
        set value [cacheValue $f]
        if {[lindex $value end] eq [dict get $trusted $f]} {
            set qvcache([cacheKey $f]) $value
        }
    }
    set tmp [file join $opt(cachedir) qvcache.[pid]]
    set ::file_array_path [list $tmp]
    if {[catch {
        file mkdir $tmp
        make_file_array qvcache
        file rename -force [file join $tmp qvcache.mph] [cachePath]
    } msg]} {
        puts stderr "qvreport: cannot write the cache: $msg"
    }
    catch {file delete -force $tmp}
}
