# @(#) cache 1.3 2026-12-21 -- the cache of --incremental

namespace eval qv {}

# --incremental: each file's digest together with the checker options it was
# checked with, in a file array.
proc qv::cachePath {} {
    variable opt
    return [file join $opt(cachedir) qvcache.mph]
}

proc qv::cacheKey {f} {
    return [file normalize $f]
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

proc qv::cacheWrite {digests} {
    variable opt
    if {[catch {file mkdir $opt(cachedir)} msg]} {
        puts stderr "qvreport: cannot write the cache: $msg"
        return
    }
    # A file array needs two elements at least: the format entry is always there.
    set qvcache(#qvreport) $qv::version
    dict for {f value} $digests {
        if {[string length [cacheKey $f]] <= 255} {
            set qvcache([cacheKey $f]) $value
        }
    }
    set ::file_array_path [list $opt(cachedir)]
    if {[catch {make_file_array qvcache} msg]} {
        puts stderr "qvreport: cannot write the cache: $msg"
    }
}
