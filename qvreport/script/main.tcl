# @(#) qvreport 1.3 2026-12-21 -- the main report script
#
# qvreport [report options] [checker options] file ...
#
# Report options begin with "--"; every other word goes to qvcc unchanged and
# in order. The other script files are defined before this runs: the command
# line (cmdline, config, compdb), the check (check, cache, results, lock,
# workers, progress; wrap for qvcc-wrap, collect for the results it leaves), the results (model; suppress, baseline and triage, which decide
# what is reported), the registry of sections and formats, and one file per
# output (layout and text, json, sarif, html).

namespace eval qv {
    variable version 1.3
    variable out stdout         ;# where the report goes
    variable toolFailure 0      ;# 1 once a checker or a tool line failed the run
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
    if {[lindex $words 0] eq "--worker" && [llength $words] <= 2} {
        workerMain [lindex $words 1]
    }
    # qvcc-wrap, once the compiler has run: check what it compiled.
    if {[lindex $words 0] eq "--wrapped-compile"} {
        wrapMain [lrange $words 1 end]
    }
    # The configuration file's words come first: the command line wins.
    set config [configWords $words]
    parseArgs [concat $config $words] [llength $config]
    settleResults
    cacheUsable
    # Before anything shared is read or written: one run at a time.
    lockTakeAll
    readTriageFiles
    writtenFilesUsable
    if {$opt(output) ne ""} {
        if {[catch {openFile $opt(output) w} out]} {
            usageError "cannot write '$opt(output)': $out"
        }
    }
    checkFiles
    loadResults
    checkPendingIds
    applyFilter
    traceStep writing
    # A report cut short (a full disk, a closed pipe) is no report.
    if {[catch {
        [formatProc $opt(format)]
        if {$out ne "stdout"} {
            close $out
        } else {
            flush stdout
        }
    } msg]} {
        set where [expr {$out eq "stdout" ? "standard output" : "'$opt(output)'"}]
        puts stderr "qvreport: cannot write the report to $where: $msg"
        exit 2
    }
    finishTriage
    set status [shownStatus]
    traceStep done
    if {$toolFailure} {
        exit 2
    }
    exit $status
}

qv::main $argv
