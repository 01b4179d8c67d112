# @(#) cache 1.3 2026-12-21 -- the cache of --incremental

namespace eval qv {}

# --incremental: for each file what its last check depended on, in a file
# array: the file's digest, the checker options, the digests of every file
# the front end read for it (listed in its .qvd by the checker) and those of
# the results it left, so that a header's edit, other options or results
# another run wrote over all make the file be checked again.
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

# What the cache keeps of f: its digest, its options, one digest over the
# files its last check read and one over its results.
proc qv::cacheValue {f} {
    set deps {}
    set qvd [resultName $f .qvd]
    if {[file exists $qvd]} {
        set in [open $qvd r]
        foreach path [split [string trimright [read $in] \n] \n] {
            lappend deps $path [digestOf $path]
        }
        close $in
    } else {
        set deps none
    }
    set results {}
    foreach ext {.qve .qvs .k .qvd} {
        set r [resultName $f $ext]
        lappend results [expr {[file exists $r] ? [cksum $r] : "none"}]
    }
    return [list [cksum $f] [fileOptions $f] [textDigest $deps] [textDigest $results]]
}

proc qv::cacheRead {} {
    set entries [dict create]
    set path [cachePath]
    if {![file exists $path]} {
        return $entries
    }
    if {[catch {open_file_array $path} id]} {
        puts stderr "qvreport: ignoring the cache: $id"
        return $entries
    }
    variable opt
    foreach f $opt(files) {
        set value [read_file_array $id [cacheKey $f]]
        if {$value ne ""} {
            dict set entries $f $value
        }
    }
    close_file_array $id
    return $entries
}

# --incremental: a cache that cannot be kept is refused before any file is
# checked, not found out after the work is done.
proc qv::cacheUsable {} {
    variable opt
    if {!$opt(incremental) || $opt(nocheck)} return
    if {[catch {file mkdir $opt(cachedir)} msg]} {
        usageError "cannot create the cache directory '$opt(cachedir)': $msg"
    }
    if {![file writable $opt(cachedir)]} {
        usageError "cannot write the cache directory '$opt(cachedir)'"
    }
}

# Keeps the values of every file as its results now are.
proc qv::cacheWrite {} {
    variable opt
    if {[catch {file mkdir $opt(cachedir)} msg]} {
        puts stderr "qvreport: cannot write the cache: $msg"
        return
    }
    # A file array needs two elements at least: the format entry is always there.
    set qvcache(#qvreport) $qv::version
    foreach f $opt(files) {
        if {[string length [cacheKey $f]] <= 255} {
            set qvcache([cacheKey $f]) [cacheValue $f]
        }
    }
    set ::file_array_path [list $opt(cachedir)]
    if {[catch {make_file_array qvcache} msg]} {
        puts stderr "qvreport: cannot write the cache: $msg"
    }
}
