# Writes the benchmark's inputs for qvtrans into directory dir:
#   cat.txt   a catalogue of nentries entries (for qvdbgen)
#   f*.c      nfiles source files of nlines lines
#   stream    a raw error stream of nerrors errors over those files, in line
#             order per file, with a text line now and then
# Run as: awk -v dir=D -v nentries=N -v nfiles=F -v nlines=L -v nerrors=E -f qvtrans_gen.awk
BEGIN {
    srand(7)
    cat = dir "/cat.txt"
    print "database bench" > cat
    # Entry 0 is a leaf that other entries nest as a message parameter.
    print "entry leaf\n    param identifier name\n    message \"'{name}'\"" > cat
    for (i = 1; i < nentries; i++) {
        kind[i] = i % 4
        printf "entry E%04d\n", i > cat
        if (i % 3 == 0) print "    properties portability" > cat
        if (i % 5 == 0) print "    ansi 3.5." (i % 9 + 1) > cat
        if (kind[i] == 0) {
            print "    message \"plain diagnostic number " i "\"" > cat
        } else if (kind[i] == 1) {
            print "    param identifier id" > cat
            print "    message \"identifier '{id}' is not declared here\"" > cat
        } else if (kind[i] == 2) {
            print "    param identifier id\n    param unsigned_int n" > cat
            print "    message \"'{id}' takes {n} arguments\"" > cat
        } else {
            print "    param exp e\n    param integer v" > cat
            print "    message \"expression {e} has value {v}\"" > cat
        }
    }
    close(cat)

    for (f = 0; f < nfiles; f++) {
        name = sprintf("%s/f%02d.c", dir, f)
        for (l = 1; l <= nlines; l++)
            printf "int variable_%d_%d = %d; /* a line of source text */\n", f, l, l * 7 > name
        close(name)
    }

    out = dir "/stream"
    per_file = int(nerrors / nfiles)
    for (f = 0; f < nfiles; f++) {
        name = sprintf("%s/f%02d.c", dir, f)
        line = 1
        for (k = 0; k < per_file; k++) {
            if (k % 997 == 0) print "tchk: checking " name > out
            if (rand() < 0.6 && line < nlines) line++
            e = 1 + int(rand() * (nentries - 1))
            col = int(rand() * 30)
            printf "@%d %s@ %d @ 0 %d %d", k % 2, name, line, col, e > out
            if (kind[e] == 1) printf " id_%d@", k > out
            else if (kind[e] == 2) printf " fn_%d@ %d", k, k % 5 > out
            else if (kind[e] == 3) printf " 0 x%d@ %d", k, k - 500 > out
            printf "\n" > out
        }
    }
    close(out)
}
