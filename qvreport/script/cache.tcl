# @(#) cache 1.3 2027-01-03 -- the cache of --incremental
#
# --incremental: for each file what its last check depended on: the file's
# digest, the checker options and the environment that finds the mode and
# profile files, one digest over the digests of every file the front end
# read for it and of the places where a header was looked for and not found
# (listed in its .qvd by the checker), and the digest of the completion
# record of its results, so that a header's edit, a header that appears
# earlier in the search, other options or results another run wrote over
# all make the file be checked again. A cache of another version of
# qvreport is not read.
#
# The cache is a log, qvcache.log: a header line, then lines that each hold
# one run's additions, so that a run writes only what it learnt. Later
# entries win; when the log has grown to twice what it holds, a run writes
# it anew, whole, by a rename. Its lines, each a Tcl list:
#   qvcache 2 VERSION PROGRAM   the version and the digest of qvreport
#   p {PATH {SIG DIGEST} ...}   the program's own digest
#   d {PATH {SIG DIGEST} ...}   a dependency (a path of a .qvd) and its digest
#   m                           a dependency's digest changed: the f entries
#                               above may hold its old one, and are taken
#                               only once their .qvd says they do not
#   f {KEY {SIG DIGEST OPTIONS DEPS RESULTS} ...}  a file's entry: its key
#                               (cacheKey), its source's signature and
#                               digest, its options and environment, the
#                               digest over its dependencies, its record's
#                               digest (cacheReuse)
#   r {KEY {SOURCE DIGEST {EXT SIG ...}} ...}  complete results: the key of
#                               their file (of the link step's, the record's
#                               path), the source its record names ("" for
#                               the key), the record's digest and the result
#                               files' signatures (cacheRecordState)
#
# A digest is taken again only when a file's signature (its size, times,
# inode and device) differs from the one beside it. A signature is written
# only when both its times are two seconds or more before the clock read
# ahead of the stat that took it: any later write of the file sets a time
# at or after that read, so the signature changes with it, though the file
# keeps its size and the write falls in the same second as the last; the
# second second covers a file system whose times run a little behind the
# clock. A file whose times are newer is digested again by the next run.

namespace eval qv {
    variable cacheLoaded 0       ;# 1 once the log was read (or found absent)
    variable cacheRewrite 0      ;# 1 when the log must be written anew, whole
    variable cacheClock 0        ;# the clock second read before the stats that follow
    variable cacheHeld 0         ;# the entries the log holds, superseded ones too
    variable cacheProgram {}     ;# path -> {sig digest}: the p lines
    variable cacheDeps {}        ;# path -> {sig digest}: the d lines
    variable cacheFresh {}       ;# key -> entry written after the last m line
    variable cacheStale {}       ;# key -> entry written before it
    variable cacheResults {}     ;# key -> {source digest sigs}: the r lines
    variable depsNow             ;# path -> {sig digest} as this run found it
    array set depsNow {}
    variable depsChanged -1      ;# 1 when a dependency changed since its d line; -1 before the look
    variable absentIn {}         ;# directory -> the names its listing holds, for the missing dependencies
    variable sourceNow           ;# f -> {sig digest} of the source, at the start of the run
    array set sourceNow {}
    variable keyOf               ;# f -> its key
    array set keyOf {}
    variable newDeps {}          ;# what this run adds: d, f, r and p entries
    variable newEntries {}
    variable newResults {}
    variable newProgram {}
}

proc qv::cachePath {} {
    variable opt
    return [file join $opt(cachedir) qvcache.log]
}

proc qv::cacheKey {f} {
    variable keyOf
    if {![info exists keyOf($f)]} {
        set keyOf($f) [file normalize $f]
    }
    return $keyOf($f)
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

# Reads the clock ahead of the stats whose signatures may be written.
proc qv::cacheClockNow {} {
    variable cacheClock
    set cacheClock [clock seconds]
}

# A file's signature, or "missing".
proc qv::fileSig {path} {
    if {[catch {file stat $path st}]} {
        return missing
    }
    return [list $st(size) $st(mtime) $st(ctime) $st(ino) $st(dev)]
}

# The signature as it may be written: "" when a write could still follow
# unseen (the rule at the top).
proc qv::keptSig {sig} {
    variable cacheClock
    if {$sig eq "missing"} {
        return $sig
    }
    lassign $sig size mtime ctime
    if {$mtime <= $cacheClock - 2 && $ctime <= $cacheClock - 2} {
        return $sig
    }
    return ""
}

# {sig digest} of path now, given the ones written beside it: the written
# digest while the signature is the same, else a new one.
proc qv::sigDigest {path known} {
    set sig [fileSig $path]
    if {$sig eq "missing"} {
        return {missing missing}
    }
    lassign $known was digest
    if {$was ne "" && $was eq $sig} {
        return $known
    }
    if {[catch {cksum $path} digest]} {
        set digest missing
    }
    return [list [keptSig $sig] $digest]
}

# The version entry: qvreport's version and the digest of the program, so
# that a rebuilt qvreport does not take its predecessor's findings.
proc qv::cacheVersion {} {
    variable version
    variable cacheProgram
    variable newProgram
    set exe [info nameofexecutable]
    set known [expr {[dict exists $cacheProgram $exe] ? [dict get $cacheProgram $exe] : {}}]
    set now [sigDigest $exe $known]
    if {$now ne $known} {
        dict set newProgram $exe $now
    }
    return [list $version [lindex $now 1]]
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

# Reads the log into the tables. A damaged log, or one of another version,
# is ignored whole (with its message unless quiet, the reader of --no-check)
# and written anew by the next write.
proc qv::cacheRead {{quiet 0}} {
    variable cacheLoaded
    variable cacheRewrite
    if {$cacheLoaded} return
    set cacheLoaded 1
    cacheClockNow
    set path [cachePath]
    if {![file exists $path]} {
        set cacheRewrite 1
        return
    }
    if {[catch {cacheParse $path} msg]} {
        cacheForget
        if {!$quiet} {
            puts stderr "qvreport: ignoring the damaged cache '$path': $msg"
        }
    } elseif {$msg ne [cacheVersion]} {
        cacheForget
        if {!$quiet} {
            puts stderr "qvreport: ignoring the cache: another version of qvreport wrote it"
        }
    }
}

proc qv::cacheForget {} {
    variable cacheRewrite 1
    foreach t {cacheProgram cacheDeps cacheFresh cacheStale cacheResults} {
        variable $t {}
    }
    variable cacheHeld 0
}

# Fills the tables from the log at path; answers its version entry. Any
# fault is the whole log's.
proc qv::cacheParse {path} {
    variable cacheHeld
    foreach t {cacheProgram cacheDeps cacheFresh cacheStale cacheResults} {
        variable $t
    }
    set in [openFile $path r]
    fconfigure $in -encoding utf-8 -translation lf
    set text [read $in]
    close $in
    if {[string index $text end] ne "\n"} {
        error "it ends within a line"
    }
    set lines [split [string range $text 0 end-1] \n]
    set header [lindex $lines 0]
    if {[catch {llength $header} n] || $n != 4 || [lindex $header 0] ne "qvcache"} {
        error "it does not begin as a cache does"
    }
    if {[lindex $header 1] ne "2"} {
        return {}
    }
    foreach line [lrange $lines 1 end] {
        if {[catch {lassign $line kind batch} msg]} {
            error "a line is not a list: $msg"
        }
        if {[catch {dict size $batch} n] || [llength $line] != 2 - ($kind eq "m")} {
            error "a line of another form: '[string range $line 0 40]'"
        }
        switch -- $kind {
            p {set cacheProgram [dict merge $cacheProgram $batch]}
            d {set cacheDeps [dict merge $cacheDeps $batch]}
            m {
                set cacheStale [dict merge $cacheStale $cacheFresh]
                set cacheFresh {}
            }
            f {set cacheFresh [dict merge $cacheFresh $batch]}
            r {set cacheResults [dict merge $cacheResults $batch]}
            default {error "a line of another form: '[string range $line 0 40]'"}
        }
        incr cacheHeld $n
    }
    return [lrange $header 2 3]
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

# Each dependency the log names, looked at once a run. A place where a
# header was not found is looked for in a listing of its directory, one a
# directory: it stays missing while no entry of that name appears there.
proc qv::cacheDepsLook {} {
    variable cacheDeps
    variable depsNow
    variable depsChanged
    variable newDeps
    variable absentIn
    if {$depsChanged >= 0} return
    set depsChanged 0
    set absent [dict create]
    dict for {path known} $cacheDeps {
        if {[catch {lindex $known 1} digest]} {
            set known {}
        } elseif {$digest eq "missing"} {
            dict lappend absent [file dirname $path] [file tail $path]
            continue
        }
        set now [sigDigest $path $known]
        set depsNow($path) $now
        if {$now ne $known} {
            dict set newDeps $path $now
            if {[lindex $now 1] ne [lindex $known 1]} {
                set depsChanged 1
            }
        }
    }
    dict for {dir names} $absent {
        if {[catch {glob -nocomplain -tails -directory $dir * .*} there]} {
            set there $names
        }
        set present [dict create]
        foreach name $there {
            dict set present $name 1
        }
        dict set absentIn $dir $present
        foreach name $names {
            if {![dict exists $present $name]} continue
            set path [file join $dir $name]
            set now [sigDigest $path {missing missing}]
            set depsNow($path) $now
            if {[lindex $now 1] ne "missing"} {
                dict set newDeps $path $now
                set depsChanged 1
            }
        }
    }
}

# The digest of a dependency, once a run.
proc qv::depDigest {path} {
    variable depsNow
    variable cacheDeps
    variable newDeps
    variable absentIn
    if {![info exists depsNow($path)]} {
        # Missing, and not in the listing of its directory.
        if {[dict exists $absentIn [file dirname $path]] && [dict exists $cacheDeps $path]
                && ![dict exists [dict get $absentIn [file dirname $path]] [file tail $path]]
                && [lindex [dict get $cacheDeps $path] 1] eq "missing"} {
            return missing
        }
        set known [expr {[dict exists $cacheDeps $path] ? [dict get $cacheDeps $path] : {}}]
        set depsNow($path) [sigDigest $path $known]
        if {$depsNow($path) ne $known} {
            dict set newDeps $path $depsNow($path)
        }
    }
    return [lindex $depsNow($path) 1]
}

# One digest over the files f's last check read or looked for, as they are
# now; "none" without its list.
proc qv::depsDigest {f} {
    set qvd [resultName $f .qvd]
    if {[catch {openFile $qvd r} in]} {
        return none
    }
    set deps {}
    foreach path [split [string trimright [read $in] \n] \n] {
        lappend deps $path [depDigest $path]
    }
    close $in
    return [textDigest $deps]
}

# The signatures of f's result files, the clock read before.
proc qv::resultSigs {f} {
    variable resultExts
    set sigs {}
    foreach ext [expr {$f eq "spec" ? {.qve} : $resultExts}] {
        lappend sigs $ext [fileSig [resultName $f $ext]]
    }
    return $sigs
}

# Notes that f's results, with these signatures, were complete with the
# record of this digest, when every signature may be kept.
proc qv::cacheNoteResults {f sigs digest} {
    variable newResults
    if {$sigs eq {}} return
    foreach {ext sig} $sigs {
        if {[keptSig $sig] eq ""} return
    }
    set key [expr {$f eq "spec" ? [file normalize [recordName $f]] : [cacheKey $f]}]
    set source [recordSource $f]
    dict set newResults $key [list [expr {$source eq $key ? "" : $source}] $digest $sigs]
}

# The digest of f's record when the cache knows its results complete as
# they are (the record the same, the result files' signatures too), else "".
proc qv::cacheRecordKnown {f} {
    variable cacheResults
    variable lastSigs
    set record [recordName $f]
    set key [expr {$f eq "spec" ? [file normalize $record] : [cacheKey $f]}]
    if {![dict exists $cacheResults $key]} {
        return ""
    }
    lassign [dict get $cacheResults $key] source digest sigs
    set lastSigs [resultSigs $f]
    if {$sigs eq $lastSigs && ($source eq "" ? $key : $source) eq [recordSource $f]
            && ![catch {cksum $record} now] && $now eq $digest} {
        return $digest
    }
    return ""
}

# recordState, without the digests of the result files while the cache
# knows their signatures and the record's digest is the same. The result
# files' signatures are left in lastSigs.
proc qv::cacheRecordState {f} {
    set digest [cacheRecordKnown $f]
    if {$digest ne ""} {
        return [list complete $digest]
    }
    variable lastSigs
    set sigs [resultSigs $f]
    set lastSigs $sigs
    set state [recordState $f]
    if {[lindex $state 0] eq "complete"} {
        cacheNoteResults $f $sigs [lindex $state 1]
    }
    return $state
}

# The source's {sig digest} at the start of the run, given its entry's.
proc qv::sourceDigest {f known} {
    variable sourceNow
    if {![info exists sourceNow($f)]} {
        set sourceNow($f) [sigDigest $f $known]
    }
    return $sourceNow($f)
}

# Whether f's results can be reused: its entry matches the file, its
# options, its results and its dependencies as they are now. A file
# reused on the strength of its .qvd, or of a digest taken again, gets
# its entry written anew, so that the next run need not.
proc qv::cacheReuse {f} {
    cacheRead
    # A damaged entry is no entry.
    if {[catch {cacheReuseEntry $f} ok]} {
        return 0
    }
    return $ok
}

proc qv::cacheReuseEntry {f} {
    variable cacheFresh
    variable cacheStale
    variable depsChanged
    variable newEntries
    variable trusted
    set key [cacheKey $f]
    set fresh [dict exists $cacheFresh $key]
    if {$fresh} {
        set entry [dict get $cacheFresh $key]
    } elseif {[dict exists $cacheStale $key]} {
        set entry [dict get $cacheStale $key]
    } else {
        sourceDigest $f {}
        return 0
    }
    if {[llength $entry] != 5} {
        sourceDigest $f {}
        return 0
    }
    lassign $entry sig digest opts deps results
    set source [sourceDigest $f [list $sig $digest]]
    if {[lindex $source 1] ne $digest || $opts ne [list [fileOptions $f] [cacheEnvironment]]} {
        return 0
    }
    lassign [cacheRecordState $f] state now
    if {$state ne "complete" || $now ne $results} {
        return 0
    }
    # The files a reuse needs (haveResults), as the signatures found them.
    variable lastSigs
    foreach ext [expr {[compileOnly] ? {.qve .qvs} : {.qve .qvs .k}}] {
        if {[dict get $lastSigs $ext] eq "missing"} {
            return 0
        }
    }
    cacheDepsLook
    set again [expr {[lindex $source 0] ne $sig}]
    if {!$fresh || $depsChanged} {
        if {[depsDigest $f] ne $deps} {
            return 0
        }
        set again 1
    }
    if {$again} {
        dict set newEntries $key [lreplace $entry 0 0 [lindex $source 0]]
    }
    dict set trusted $f $results
    return 1
}

# The entries of the files this run checked, whose results it recorded:
# results another run put there since make no entry.
proc qv::cacheChecked {files} {
    variable trusted
    variable newEntries
    foreach f $files {
        if {![dict exists $trusted $f]} continue
        set source [sourceDigest $f {}]
        dict set newEntries [cacheKey $f] [list [lindex $source 0] [lindex $source 1] \
            [list [fileOptions $f] [cacheEnvironment]] [depsDigest $f] [dict get $trusted $f]]
    }
}

# Writes what this run learnt: appended to the log, or the log anew when it
# is another version's, damaged, absent, or twice as large as what it holds.
proc qv::cacheWrite {} {
    variable opt
    variable cacheRewrite
    variable cacheHeld
    foreach t {cacheProgram cacheDeps cacheFresh cacheStale cacheResults newDeps newEntries newResults newProgram} {
        variable $t
    }
    cacheVersion
    # A dependency whose digest changed makes every entry before it stale.
    set changed 0
    dict for {path now} $newDeps {
        if {[dict exists $cacheDeps $path] && [lindex [dict get $cacheDeps $path] 1] ne [lindex $now 1]} {
            set changed 1
            break
        }
    }
    if {!$cacheRewrite && $newDeps eq {} && $newEntries eq {} && $newResults eq {} && $newProgram eq {}} {
        return
    }
    set lines {}
    foreach {kind batch} [list p $newProgram d $newDeps] {
        if {$batch ne {}} {
            lappend lines [list $kind $batch]
        }
    }
    if {$changed} {
        lappend lines m
    }
    foreach {kind batch} [list f $newEntries r $newResults] {
        if {$batch ne {}} {
            lappend lines [list $kind $batch]
        }
    }
    set cacheProgram [dict merge $cacheProgram $newProgram]
    set cacheDeps [dict merge $cacheDeps $newDeps]
    if {$changed} {
        set cacheStale [dict merge $cacheStale $cacheFresh]
        set cacheFresh {}
    }
    set cacheFresh [dict merge $cacheFresh $newEntries]
    foreach key [dict keys $newEntries] {
        dict unset cacheStale $key
    }
    set cacheResults [dict merge $cacheResults $newResults]
    incr cacheHeld [expr {[dict size $newProgram] + [dict size $newDeps] + [dict size $newEntries] + [dict size $newResults]}]
    set holds [expr {[dict size $cacheProgram] + [dict size $cacheDeps] + [dict size $cacheFresh] + [dict size $cacheStale] + [dict size $cacheResults]}]
    if {[catch {file mkdir $opt(cachedir)} msg]} {
        puts stderr "qvreport: cannot write the cache: $msg"
        return
    }
    if {$cacheRewrite || $cacheHeld > 2 * $holds + 1000} {
        set lines [list [list qvcache 2 {*}[cacheVersion]]]
        foreach {kind batch} [list p $cacheProgram r $cacheResults f $cacheStale d $cacheDeps] {
            lappend lines [list $kind $batch]
        }
        lappend lines m [list f $cacheFresh]
        set tmp [cachePath].[pid]
        if {[catch {
            set out [openFile $tmp w]
            fconfigure $out -encoding utf-8 -translation lf
            puts $out [join $lines \n]
            close $out
            file rename -force $tmp [cachePath]
        } msg]} {
            catch {close $out}
            catch {file delete $tmp}
            puts stderr "qvreport: cannot write the cache: $msg"
            return
        }
        set cacheHeld $holds
        set cacheRewrite 0
        # The file array of the versions before.
        catch {file delete [file join $opt(cachedir) qvcache.mph]}
    } elseif {[catch {
        # One write of whole lines: a run cut short leaves a line cut short,
        # which the next run finds damaged and rewrites.
        set out [openFile [cachePath] a]
        fconfigure $out -encoding utf-8 -translation lf -buffering full
        puts $out [join $lines \n]
        close $out
    } msg]} {
        catch {close $out}
        puts stderr "qvreport: cannot write the cache: $msg"
    }
    foreach t {newDeps newEntries newResults newProgram} {
        set $t {}
    }
}
