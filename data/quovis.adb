QVCC_00001 @An octal escape names a character by its code point in the character
set the program was written with. Under another code set the same number
stands for a different character, or for none at all. Write the character
itself, or a named escape such as \n or \t, and keep raw numeric codes for
data that really is binary.@

QVCC_00002 @This character is one of those that the national variants of
ISO 646 give to other letters and signs, so on such a system the literal
holds something else than intended. Avoid these characters in literals that
are shown to people or exchanged with other systems; where C syntax needs
them, the trigraph sequences (??< for a left brace, ??/ for a backslash and
so on) are portable.@

QVCC_00003 @A character constant on the left of an arithmetic or comparison
operator uses its numeric value, and that value belongs to the local code
set. Ranges and distances between characters ('a' < c, 'z' - 'a') hold in
ASCII but not in EBCDIC or in national sets. Use the classification
functions of <ctype.h>, such as isalpha or islower, or compare for equality
only.@

QVCC_00004 @A character constant on the right of an arithmetic or comparison
operator uses its numeric value, and that value belongs to the local code
set: c >= 'a' or c - 'A' assume the letters are contiguous and ordered, which
EBCDIC and national sets do not promise. Use the functions of <ctype.h>
(isupper, tolower and the like), or compare for equality only. Only the
digits '0' to '9' are guaranteed to be contiguous.@

QVCC_00005 @Indexing an array with a character constant makes the array's
layout depend on the code point of that character, so the table built for
one code set is wrong under another. Index with a position of your own, or
build the table at run time from the characters themselves.@

QVCC_00006 @The string looks like an absolute path name. Absolute paths tie
the program to one layout of the file system, and the directories that hold
a given kind of file differ between systems. Take such paths from the
environment, the command line or a configuration setting, or build them from
a base directory the program is told at run time.@

QVCC_00007 @The string looks like a file name that begins with a hyphen.
Commands and library routines that take options read such a name as an
option, and the portable file name guidelines do not allow a hyphen as the
first character. Choose a name that begins with a letter, a digit, a period
or an underscore, or pass it as ./-name.@

QVCC_00008 @The string looks like a path name, and it holds a character
outside the portable file name character set: the letters A to Z and a to z,
the digits 0 to 9, the period, the underscore and the hyphen. Other
characters are not accepted by every file system, may need quoting in
commands, or may change their code point between systems. Use only the
portable characters in file names.@

QVCC_00009 @The word is an ordinary identifier in C but a reserved word in
C++, so the code does not compile as C++ and cannot be shared with C++
sources or included from them. Rename the identifier.@

QVCC_00010 @A file descriptor is given as a plain number. The numbers 0, 1 and
2 stand for standard input, output and error only by convention, and any
other number depends on what the program opened before. Use the symbolic
names STDIN_FILENO, STDOUT_FILENO and STDERR_FILENO from <unistd.h>, or the
descriptor that open, dup or pipe returned.@
