# Writes nfiles symbol files with nlines lines in total into dir: a mix of
# keys over nidents identifiers and napis dotted API names, as a checker
# leaves them for a program of that many files. Every file repeats the
# declarations, macro and type definitions of the shared headers at the
# same positions, as real symbol files do.
# Variables: dir, nfiles, nlines, nidents, napis, rest (text after each
# definition and declaration; default a short prototype).
function pick(n) { return int(rand() * n) }
function line(key, file, ln, col, id, tail) {
    printf "%s\t%s\t%3d\t%3d\t%s%s\n", key, file, ln, col, id, tail > out
    written++
}
BEGIN {
    srand(42)
    if (rest == "") rest = "int (void)"
    nstd = 4; split("ansi posix xpg4 svid", stds, " ")
    nhdr = 24
    per = int(nlines / nfiles)
    for (f = 0; f < nfiles; f++) {
        out = sprintf("%s/f%03d.qvs", dir, f)
        src = sprintf("src/f%03d.c", f)
        written = 0
        # Shared headers: declarations, macros and typedefs at fixed places.
        for (i = 0; i < 400; i++) {
            id = i * 7 % nidents
            line("Def", sprintf("inc/h%02d.h", id % nhdr), 10 + id, 1, "g" id, " extern " rest)
        }
        for (i = 0; i < 150; i++)
            line("dm", sprintf("inc/h%02d.h", i % nhdr), 500 + i, 9, "M" i, "")
        for (i = 0; i < 60; i++)
            line(i % 5 ? "t" : "tu", sprintf("inc/h%02d.h", i % nhdr), 800 + i, 1, "T" i, " typedef " rest)
        # This file's definitions.
        for (i = 0; i < 40; i++) {
            id = (f * 40 + i) % nidents
            line(i % 3 ? "def" : "de", src, 20 + i * 10, 1, "g" id, " " rest)
        }
        for (i = 0; i < 10; i++) {
            line("dsf", src, 5 + i, 1, "s" i, " static " rest)
            line("ds", src, 500 + i, 1, "sv" i, " static int")
        }
        ln = 1000; lnum = 0
        while (written < per) {
            ln++
            r = pick(100)
            if (r < 30) line("ce", src, ln, 5, "g" pick(nidents), "")
            else if (r < 42) line("le", src, ln, 5, "g" pick(nidents), "")
            else if (r < 54) line("cm", src, ln, 5, "M" pick(150), "")
            else if (r < 66) {
                a = pick(napis)
                line(a % 3 ? "ct" : "at", src, ln, 5, stds[a % nstd + 1] "." "hdr" (a % nhdr) ".api" a, "")
            } else if (r < 72) {
                lnum++
                line("dl", src, ln, 3, "v" pick(200), " " lnum " int")
            } else if (r < 86) {
                if (lnum > 0) line("la", src, ln, 7, lnum - pick(lnum < 5 ? lnum : 5), "")
            } else if (r < 91) line("cs", src, ln, 5, "s" pick(10), "")
            else if (r < 96) line(r % 2 ? "ls" : "lls", src, ln, 5, "sv" pick(10), "")
            else line("la", src, ln, 7, lnum > 0 ? lnum : 1, "")
        }
        close(out)
    }
}
