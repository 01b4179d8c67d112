#!/usr/bin/env python3
"""Writes an error-record file of N records (default 1000000) to standard
output: varied messages, files, classes, standard references and reasons,
a few exact duplicates and one line-count line per file. Deterministic."""
import random
import sys

SEP = "\x01"
rng = random.Random(20261220)
count = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000

types = ["Warning"] * 5 + ["Error"] * 4 + ["Fatal"]
classes = ["Syntax", "Portability", "Implementation", "Tokenization", "CodeSet", "Unknown"]
stdrefs = [""] * 6 + ["ISO 6.1.2", "ISO[7.9.6]", "XPG4 3.2", "ANSI 3.1.2"]
idents = ["%s%d" % (rng.choice(["buf", "len", "ptr", "fd", "tmp", "count", "name", "node"]), i)
          for i in range(3000)]
templates = [
    "identifier '%s' redeclared", "value of '%s' unused", "'%s' may be used before set",
    "implicit declaration of function '%s'", "conversion of '%s' to '%s' loses precision",
    "call of '%s' with wrong number of arguments", "'%s' is not a standard identifier",
    "comparison between '%s' and '%s' is always false", "function '%s' has no prototype",
    "macro '%s' redefined", "header '%s' is not portable", "'%s' shadows a global",
]
fixed = [
    "statement not reached", "trigraph sequence found", "nested comment",
    "character constant too long", "non-portable character in source",
    "empty translation unit", "octal escape out of range", "missing newline at end of file",
]
reasons = ["the behaviour is undefined when %s overflows" % w for w in ("int", "long", "size_t")] + \
          ["reason text number %d" % i for i in range(120)]
sections = ["", "", "3.1.2", "4.9.6", "7.1", "6.5.2"]
files = ["src/module%03d/file%03d.c" % (i // 10, i) for i in range(400)]


def message():
    if rng.random() < 0.25:
        return rng.choice(fixed)
    t = rng.choice(templates)
    return t % tuple(rng.choice(idents[:300 if rng.random() < 0.8 else 3000]) for _ in range(t.count("%s")))


out = sys.stdout
written = 0
last = None
per_file = max(1, count // len(files))
while written < count:
    f = files[(written // per_file) % len(files)]
    if f != last:
        out.write("-Xs -c %s\n" % f)
        out.write("@%s%sLineCounts%s%d %d %d %d\n" % (f, SEP, SEP, rng.randint(100, 5000),
                  rng.randint(0, 900), rng.randint(0, 300), rng.randint(0, 700)))
        last = f
    if rng.random() < 0.02 and written:
        out.write(prev)
        written += 1
        continue
    fields = [f, rng.choice(types), "QVCC_%05d" % rng.randint(1, 400), str(rng.randint(1, 5000)),
              "    x = %s(%s, %d);" % (rng.choice(idents), rng.choice(idents), rng.randint(0, 999)),
              rng.choice(stdrefs), rng.choice(classes), message()]
    for _ in range(rng.choice([0, 0, 1, 1, 1, 2, 3])):
        fields += [rng.choice(sections), rng.choice(classes), rng.choice(reasons)]
    prev = "@" + SEP.join(fields) + "\n"
    out.write(prev)
    written += 1
