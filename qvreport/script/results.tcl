# @(#) results 1.3 2027-01-03 -- the completion records of result files
#
# A file's results (NAME.qve, .qvs, .k, .qvd) are written piece by piece by
# the checker and the post-scanner, and a run killed on the way, or a full
# disk under another program, leaves them cut short in a form that still
# reads. Once a file's check has ended and its results are whole, NAME.qvc
# records the absolute path of its source and the size and digest of each
# result file; the link step's spec.qve gets spec.qvc. Results without a
# record, or that no longer match it, are incomplete; results whose record
# names another source belong to another tree. A record of qvcc-wrap also
# names the tree the file was checked in ("tree DIR") and the object file
# its compile wrote ("object FILE"), lines that any reader passes over.

namespace eval qv {
    variable resultExts {.qve .qvs .k .qvd}
    variable trusted [dict create] ;# file -> its record's digest, as this run wrote or verified it
}

proc qv::recordName {f} {
    return [resultName $f .qvc]
}

# The lines of a record of f's results, the files as they are now; notes
# are the lines that follow the source's.
proc qv::recordText {f source {notes ""}} {
    variable resultExts
    set text "source $source\n$notes"
    set exts [expr {$f eq "spec" ? {.qve} : $resultExts}]
    foreach ext $exts {
        set r [resultName $f $ext]
        if {[file exists $r]} {
            append text "$ext [file size $r] [cksum $r]\n"
        } else {
            append text "$ext none\n"
        }
    }
    return $text
}

# The source a record names: the file's absolute path, or for the link
# step the directory it was called in; for results found in a results
# directory, the source they were checked from.
proc qv::recordSource {f} {
    variable collectedSources
    if {[dict exists $collectedSources $f]} {
        return [dict get $collectedSources $f]
    }
    return [expr {$f eq "spec" ? [file normalize .] : [cacheKey $f]}]
}

# Before f is checked again: results that are being rewritten have no record.
proc qv::recordDrop {f} {
    file delete [recordName $f]
}

# Records f's results as they now are, put in place whole by a rename. The
# record's digest is that of its bytes, as cksum reads the file.
proc qv::recordWrite {f} {
    variable trusted
    variable opt
    # Taken before the digests, for the cache alone.
    set sigs [expr {$opt(incremental) ? [resultSigs $f] : {}}]
    set bytes [encoding convertto [encoding system] [recordText $f [recordSource $f]]]
    set path [recordName $f]
    set tmp $path.[pid]
    if {[catch {
        set out [openFile $tmp w]
        fconfigure $out -translation binary
        puts -nonewline $out $bytes
        close $out
        file rename -force $tmp $path
    } msg]} {
        catch {file delete $tmp}
        toolError "cannot record that the results of '$f' are complete: $msg"
        return
    }
    set digest [textDigest $bytes]
    dict set trusted $f $digest
    cacheNoteResults $f $sigs $digest
}

# What f's results are: {complete DIGEST}, {incomplete WHY} or
# {foreign SOURCE} when the record names another source.
proc qv::recordState {f} {
    set path [recordName $f]
    if {[catch {openFile $path r} in]} {
        return [list incomplete "no record that its check ended"]
    }
    fconfigure $in -translation binary
    set bytes [read $in]
    close $in
    set text [encoding convertfrom [encoding system] $bytes]
    set lines [split $text \n]
    if {![regexp {^source (.+)$} [lindex $lines 0] -> source]} {
        return [list incomplete "'$path' is damaged"]
    }
    if {$source ne [recordSource $f]} {
        return [list foreign $source]
    }
    set notes ""
    foreach line [lrange $lines 1 end] {
        if {[string match .* $line] || $line eq ""} break
        append notes $line \n
    }
    set now [recordText $f $source $notes]
    if {$now ne $text} {
        foreach was [lrange $lines 1 end] is [lrange [split $now \n] 1 end] {
            if {$was ne $is} {
                set ext [lindex [split "$was $is"] 0]
                return [list incomplete "'[resultName $f $ext]' changed after its check ended"]
            }
        }
    }
    return [list complete [textDigest $bytes]]
}

# The tree a foreign source was checked in: its path less the part it
# shares with the file as this run names it.
proc qv::otherTree {f source} {
    set mine [file split [file normalize $f]]
    set theirs [file split $source]
    while {[llength $mine] > 1 && [llength $theirs] > 1 && [lindex $mine end] eq [lindex $theirs end]} {
        set mine [lrange $mine 0 end-1]
        set theirs [lrange $theirs 0 end-1]
    }
    return [file join {*}$theirs]
}

# --no-check: results of another tree are refused before anything is read;
# incomplete ones are a tool failure naming the file, the rest still shown.
proc qv::recordsVerify {files} {
    variable trusted
    # The cache, when there is one, spares the digests of unchanged results.
    cacheRead 1
    foreach f $files {
        set what [cacheRecordKnown $f]
        if {$what ne ""} {
            dict set trusted $f $what
            continue
        }
        if {![file exists [resultName $f .qve]]} continue
        lassign [cacheRecordState $f] state what
        set whose [expr {$f eq "spec" ? "the link step" : "'$f'"}]
        switch -- $state {
            complete {dict set trusted $f $what}
            foreign {
                puts stderr "qvreport: the results of $whose in '[file dirname [resultName $f .qve]]' belong to another tree: '[otherTree $f $what]'"
                exit 2
            }
            incomplete {toolError "the results of $whose are incomplete: $what"}
        }
    }
}
