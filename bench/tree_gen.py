#!/usr/bin/env python3
"""A generated C tree for the benchmarks that grow with the number of files.

    bench/tree_gen.py DIR FILES [--compdb]

Writes FILES sources of about 180 lines under DIR/src/dNNN/ (100 a folder),
each with its own header under DIR/include/, the common standard headers,
calls into two other files' functions, and a few findings a file (a POSIX
interface, a multi-character constant, a call of a function declared
nowhere in one file of ten). One file in a thousand holds a main, so that
the link step sees a few programs over one library. DIR/files lists the
sources one a line (relative to DIR), and with --compdb DIR holds a
compile_commands.json with one entry a file ("arguments", -std=c99 and -Iinclude), as a build would write it.

The tree depends on FILES alone: the same count gives the same bytes.
"""
import json
import os
import sys

PER_FOLDER = 100


def stem(i):
    return "d%03d/f%06d" % (i // PER_FOLDER, i)


def header(i):
    n = "f%06d" % i
    return (
        "#ifndef %s_H\n#define %s_H\n\n"
        "#include <stddef.h>\n\n"
        "struct %s_rec {\n    int id;\n    long total;\n    char name[32];\n};\n\n"
        "int %s_count(const char *s);\n"
        "long %s_sum(const int *v, size_t n);\n"
        "int %s_fill(struct %s_rec *r, int id, const char *name);\n"
        "void %s_show(const struct %s_rec *r);\n"
        "\n#endif\n" % (n.upper(), n.upper(), n, n, n, n, n, n, n)
    )


def source(i, files):
    n = "f%06d" % i
    a = "f%06d" % ((i + 1) % files)
    b = "f%06d" % ((i * 7 + 3) % files)
    lines = [
        "/* %s.c: one file of a generated tree. */" % n,
        "#include <errno.h>",
        "#include <limits.h>",
        "#include <stdio.h>",
        "#include <stdlib.h>",
        "#include <string.h>",
        "#include <unistd.h>",
        "",
        '#include "%s.h"' % stem(i),
        '#include "%s.h"' % stem((i + 1) % files),
    ]
    if b != a:
        lines.append('#include "%s.h"' % stem((i * 7 + 3) % files))
    lines += [
        "",
        "static int %s_seen;" % n,
        "",
        "int %s_count(const char *s)" % n,
        "{",
        "    int c = 0;",
        "    while (*s != '\\0') {",
        "        if (*s == ' ' || *s == '\\t')",
        "            c++;",
        "        s++;",
        "    }",
        "    %s_seen += c;" % n,
        "    return c;",
        "}",
        "",
        "long %s_sum(const int *v, size_t n)" % n,
        "{",
        "    long t = 0;",
        "    size_t k;",
        "    for (k = 0; k < n; k++)",
        "        t += v[k];",
        "    return t;",
        "}",
        "",
        "int %s_fill(struct %s_rec *r, int id, const char *name)" % (n, n),
        "{",
        "    if (r == NULL || name == NULL) {",
        "        errno = EINVAL;",
        "        return -1;",
        "    }",
        "    memset(r, 0, sizeof *r);",
        "    r->id = id;",
        "    strncpy(r->name, name, sizeof r->name - 1);",
        "    r->total = %s_count(name);" % a,
        "    return 0;",
        "}",
        "",
        "void %s_show(const struct %s_rec *r)" % (n, n),
        "{",
        '    printf("%d %ld %s\\n", r->id, r->total, r->name);',
        "}",
        "",
    ]
    # Helpers of the file's own, to reach about 180 lines of ordinary code.
    for h in range(8):
        lines += [
            "static int %s_step%d(int x, const char *tag)" % (n, h),
            "{",
            "    char buf[64];",
            "    int r = x;",
            '    snprintf(buf, sizeof buf, "%s-%d", tag, x);',
            "    if (strlen(buf) > %d)" % (10 + h),
            "        r += (int)strlen(buf);",
            "    else",
            "        r -= %d;" % h,
            "    if (r > INT_MAX / 2)",
            "        r /= 2;",
            "    return r + %s_count(buf);" % n,
            "}",
            "",
        ]
    lines += [
        "int %s_run(int argc, char **argv)" % n,
        "{",
        "    struct %s_rec rec;" % n,
        "    int v[4] = {1, 2, 3, 4};",
        "    int k, x = argc;",
        "    for (k = 1; k < argc; k++)",
        "        x = %s_step%d(x, argv[k]);" % (n, i % 8),
    ]
    lines += ["    x = %s_step%d(x, \"t%d\");" % (n, h, h) for h in range(8)]
    lines += [
        '    if (%s_fill(&rec, x, "generated") != 0)' % n,
        "        return 1;",
        "    %s_show(&rec);" % n,
        "    x += (int)%s_sum(v, 4);" % b,
        "    x += (int)getpid() % 7;",
        "    if (x == 'ab')",
        "        x++;",
    ]
    if i % 10 == 0:
        lines.append("    x += undeclared_%s(x);" % n)
    lines += [
        "    return x > 0 ? 0 : 1;",
        "}",
    ]
    if i % 1000 == 0:
        lines += [
            "",
            "int main(int argc, char **argv)",
            "{",
            "    return %s_run(argc, argv);" % n,
            "}",
        ]
    return "\n".join(lines) + "\n"


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    compdb = "--compdb" in sys.argv[1:]
    if len(args) != 2 or not args[1].isdigit() or int(args[1]) < 1:
        sys.stderr.write("usage: tree_gen.py DIR FILES [--compdb]\n")
        return 2
    top, files = os.path.abspath(args[0]), int(args[1])
    os.makedirs(os.path.join(top, "include"), exist_ok=True)
    names = []
    for i in range(files):
        s = stem(i)
        os.makedirs(os.path.join(top, "src", os.path.dirname(s)), exist_ok=True)
        os.makedirs(os.path.join(top, "include", os.path.dirname(s)), exist_ok=True)
        with open(os.path.join(top, "include", os.path.dirname(s), "f%06d.h" % i), "w") as f:
            f.write(header(i))
        with open(os.path.join(top, "src", s + ".c"), "w") as f:
            f.write(source(i, files))
        names.append("src/%s.c" % s)
    with open(os.path.join(top, "files"), "w") as f:
        f.write("\n".join(names) + "\n")
    if compdb:
        entries = []
        for name in names:
            entries.append({
                "directory": top,
                "arguments": ["cc", "-std=c99", "-Iinclude", "-c", name,
                              "-o", name[:-2] + ".o"],
                "file": name,
            })
        with open(os.path.join(top, "compile_commands.json"), "w") as f:
            json.dump(entries, f, indent=1)
            f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
