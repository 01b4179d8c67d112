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

TCHK_FRONTEND @The C front end found something it reports in its own words,
and no more specific message describes it. Read the text: it may be an error
that stops the file from compiling anywhere, or a warning about code whose
meaning is doubtful. Code that another compiler accepts silently is not yet
portable; make the front end quiet rather than relying on one compiler's
leniency.@

TCHK_UNDECLARED @An identifier is used where no declaration of it is visible.
Some compilers find such names through headers that happen to include each
other, or through extensions; ISO C requires every identifier to be declared
before use. Include the header that declares it, or declare it yourself.@

TCHK_HEADER_MISSING @The header named in an #include line was not found on
the include path. Headers differ between systems: a name present on one
may be absent, or live in another directory, on the next. Check the include
path you give the checker, and prefer the headers a standard names over
system-specific ones.@

TCHK_CONFLICTING_TYPES @The identifier was declared before with a type that
does not agree with this one. Compilers that accept the mismatch produce
code whose behaviour depends on the calling convention and on the sizes of
the types involved. Keep one declaration in a header and include it
everywhere the identifier is declared or defined.@

TCHK_REDEFINED @The identifier is defined twice in the same scope. Compilers
differ in whether they reject this or quietly take one of the definitions.
Keep one definition and turn the others into declarations.@

TCHK_INCOMPLETE_TYPE @The construct needs the size or the members of a type
that has only been declared, not defined, at this point. Define the struct
or union before the place that needs it, or work through a pointer and
functions that know the full type.@

TCHK_EXTENSION @The construct is an extension of the compiler, not part of
the ISO C dialect selected by the compilation mode. Other compilers may
reject it or give it another meaning. Write the standard form, or keep the
extension behind a configuration macro with a standard alternative.@

TCHK_MULTICHAR @A character constant with more than one character, such as
'ab', has an implementation-defined value: the order and packing of the
characters into an int differ between compilers and byte orders. Use a
string, an array of characters or an explicit numeric constant instead.@

TCHK_UNKNOWN_PRAGMA @The front end does not know this #pragma and ignores
it. Pragmas are implementation-defined, and another compiler may ignore the
same line or treat it differently. Keep pragmas behind conditional
compilation for the compilers that understand them.@

TCHK_SHIFT @The shift count is negative, or not less than the width of the
promoted left operand, or a negative value is shifted: ISO C leaves the
result undefined, and processors really do give different answers. Check
the count first, or shift an unsigned value of a type wide enough.@

TCHK_PRECEDENCE @Operators whose relative precedence is often misread are
mixed without parentheses; the expression may not group the way it reads.
Add parentheses so that every reader and every maintainer sees the intended
grouping.@

TCHK_ASSIGN_COND @An assignment is used as the condition of an if, while or
for statement without extra parentheses, which is often a mistyped
comparison. Write == if a comparison was meant; otherwise put the assignment
in its own parentheses or compare its value explicitly.@

TCHK_SIGN_COMPARE @A signed and an unsigned operand are compared. The usual
arithmetic conversions turn the signed value into an unsigned one, so a
negative number compares as a very large one, and the outcome depends on
the sizes of the types. Convert one operand explicitly after checking its
range.@

TCHK_IMPLICIT_FUNC @The function is called without a declaration in scope,
so the compiler assumes it returns int and takes whatever arguments it is
given. Where the real function returns a pointer, a long or a floating-point
value, or expects other argument types, the call breaks on systems where
those differ from int. Include the header that declares the function.@

TCHK_IMPLICIT_INT @A declaration without a type specifier is taken to
declare an int, a rule of old C that later standards removed. Write the type
out, int included.@

TCHK_WEAK_PROTO @The function is declared or defined without a prototype,
so calls are not checked against its parameters and their arguments undergo
only the default promotions. A mismatch in number or type of arguments then
goes unnoticed and behaves differently between systems. Declare the
parameter types, and (void) for a function that takes none.@

TCHK_PRINTF @The format string and the arguments of a printf- or scanf-like
call do not agree, or the format string itself is doubtful. Variable
argument lists carry no type information, so a mismatch reads the wrong
bytes, and which bytes differs between systems. Make every conversion
specification match its argument.@

TCHK_PRINTF_TYPE @The conversion specification expects one type and the
argument has another. Where the two differ in size, as int and long do on
64-bit systems, the output is wrong or the call reads past its arguments.
Use the length modifier that matches the argument, or convert the argument
to the type the conversion expects.@

TCHK_NO_RETURN_VALUE @Control can reach the end of a function that returns a
value. The caller then uses whatever happens to be in the return register,
which differs between compilers and processors. Return a value on every
path.@

TCHK_RETURN_WITHOUT_VALUE @A return statement without a value appears in a
function declared to return a value. The caller receives an undefined
value. Return a value of the declared type, or declare the function void.@

TCHK_VOID_RETURNS_VALUE @A function declared void returns a value. Some
compilers reject this, others drop the value. Remove the value, or give the
function the return type it needs.@

TCHK_CONVERT_INT @An integer value is converted implicitly to a type that
cannot hold every value of the original, or that has a different
signedness. The result depends on the sizes of the types, which vary between
systems. Make the conversion explicit after checking the range, or use types
that match.@

TCHK_CAST_INT @A cast converts an integer to a narrower integer type, which
drops the high-order bits. Code that relies on the value fitting works on
systems where the source type is small and fails where it is larger. Check
the range before the cast, or keep the wider type.@

TCHK_CONVERT_INT_PTR @An integer and a pointer are converted into each
other. Pointers and integers need not have the same size: on 64-bit systems
a pointer does not fit in an int, and such code truncates addresses. Keep
pointers in pointer variables, and use intptr_t or uintptr_t where an
integer must hold one.@

TCHK_CONVERT_PTR @A pointer is converted to a pointer of an incompatible
type, or one that loses a qualifier. Objects of different types may need
different alignment and representation, and access through the wrong type
is undefined. Use the right pointer type, or go through void * and a
deliberate cast where the conversion is meant.@

TCHK_INCOMPLETE_STRUCT @The struct or union is used through pointers but
never defined in this file. That is fine for a deliberate opaque type, but
often the definition lives in a header that the file forgot to include, or
the tag is misspelt. Include the defining header, or declare the type as
opaque on purpose in one place.@

TCHK_UNREACHED @The code can never be executed: it follows a return, a
break, a goto or a call that does not return. Such code is often a mistake
left over from editing. Remove it, or restructure the control flow so that
it can be reached.@

TCHK_FALL_THRU @Control falls through from one case of a switch into the
next without a break. Sometimes this is intended, often it is a forgotten
break. End every case with break, return or goto, or mark a deliberate fall
through with a comment the next reader cannot miss.@

TCHK_UNINIT @The variable may be read before a value was stored in it. An
automatic variable starts with an indeterminate value, which differs between
compilers, optimisation levels and runs. Initialise it at its definition or
on every path before the use.@

TCHK_UNUSED_VAR @The variable is defined but never used. It may be a
leftover, or a sign that the wrong variable is used elsewhere. Remove it.@

TCHK_SET_NOT_USED @The variable is assigned but its value is never read. The
assignment is dead code, or another variable is read where this one was
meant. Remove the variable, or use it.@

TCHK_DISCARD_RESULT @The value the function returns is thrown away. Many
functions report failure through their result, and code that ignores it
works where the call always succeeds and fails silently where it does not.
Test the result, or cast the call to void to show that ignoring it is
deliberate.@

TCHK_DISCARD_VALUE @An expression is computed and its value thrown away, as
in a comparison written where an assignment was meant. Remove the
expression, or write what was intended.@

TCHK_UNUSED_STATIC @The static function or variable is defined but never
used in its file, and no other file can use it. Remove it, or keep it under
a condition that shows why it stays.@

TCHK_INTERFACE_DECL @The program declares an identifier of a standard with a
type other than the one the standard gives it. Calls then pass or return
values in the wrong form wherever the real declaration differs from the
program's. Include the standard header instead of declaring the function
yourself.@

TCHK_API_OUTSIDE @The program uses an interface that the selected profile
does not contain. On a system that offers only the profile's standards the
interface may be missing or behave differently. Use an interface of the
profile, or keep the use behind a configuration test with a portable
alternative.@

TCHK_API_WITHDRAWN @The program uses an interface that an earlier standard
defined and a later standard of the selected profile took away (gets in
C11, usleep and bzero in POSIX.1-2008 with the XSI option). Systems that
follow the later standard may no longer provide it, and compilers in that
mode may not declare it. Use the interface the standard names as its
replacement (fgets, nanosleep, memset), or select a profile of the
earlier standard.@

TCHK_HEADER_WITHDRAWN @The program includes a header that an earlier
standard defined and a later standard of the selected profile took away
with everything in it (<utime.h> and <ulimit.h> in POSIX.1-2024). Systems
that follow the later standard may no longer provide it. Use the
interfaces the standard names as replacements (utimensat and futimens in
<sys/stat.h>, getrlimit and setrlimit in <sys/resource.h>), or select a
profile of the earlier standard.@

TCHK_HEADER_OUTSIDE @The program includes a header that no standard of the
selected profile defines. Systems that offer only the profile's standards
need not provide it. Include the profile's own headers, or keep the
inclusion behind a configuration test.@

TCHK_API_NOT_XPG4 @The program uses an interface that the X/Open profile
does not contain. Systems that conform to the X/Open Portability Guide need
not provide it. Use an interface that the guide defines, or keep the use
behind a configuration test with a portable alternative.@

TCHK_HEADER_NOT_XPG4 @The program includes a header that the X/Open profile
does not define. Systems that conform to the X/Open Portability Guide need
not provide it. Include the guide's headers, or keep the inclusion behind a
configuration test.@

TCHK_LINK_MULTIPLE @The external is defined in more than one file. ISO C
allows one definition of each external in a program; some linkers merge
duplicate variable definitions and others reject them, and duplicate
functions always conflict. Define it in one file and declare it extern in a
header for the others.@

TCHK_LINK_UNDEFINED @The external is used in a checked file but none of the
checked files defines it. Unless it comes from a library that was not
checked, the program will not link. Define it, or check the file that does
together with the others.@

TCHK_LINK_TYPES @The external is declared or defined with different types in
different files. The compiler of each file trusts its own declaration, so
values are passed or stored in the wrong form at run time. Put one
declaration in a header that every file, the defining one included,
includes.@

TCHK_LINK_MULTIPLE_PROGRAM @The external is defined more than once among the
files of the named programs: each program is its file that defines main and
the checked files it needs, pulled in as a linker pulls members from a
library, and the files no program needs are linked together on their own.
Definitions that two programs each make do not meet. Define it in one of
the files the programs link and declare it extern in a header for the
others.@

TCHK_LINK_UNDEFINED_PROGRAM @The external is used by a file that the named
programs link, but no checked file that defines no main defines it, nor
the programs' own files. Another program may define it for itself; these
will not link unless a library that was not checked provides it.@

TCHK_LINK_TYPES_PROGRAM @The external is declared or defined with different
types in files that the named programs link together. The compiler of each
file trusts its own declaration, so values are passed or stored in the wrong
form at run time. Put one declaration in a header that every file, the
defining one included, includes.@

TCHK_LINK_INCOMPLETE @The front end did not get through the named file: a
fatal error (such as a header that cannot be found) or a syntax error made
it stop or skip ahead from this place. The link step knows only the
definitions it saw, so it does not report externals as defined nowhere in
the programs that link the file. Mend the error and check again for the
full link results.@

TCHK_LINK_INCLUDED @The named .c file is compiled on its own and also
included by the other files named, and both are linked together: each of
its definitions is made twice, once in its own object and once in each file
that includes it. Link only one of them: leave the included file out of the
link, or include a header in place of the .c file.@

TCHK_LINK_INCLUDED_PROGRAM @The named .c file is compiled on its own and
also included by the other files named, and the named programs link both:
each of its definitions is made twice. Link only one of them: leave the
included file out of those programs, or include a header in place of the .c
file.@

TCHK_CHECK_STOPPED @The front end gave up on the file here, after a fatal
error (such as a header that cannot be found) or a syntax error it skipped
ahead from: what follows was not checked, and nothing it holds is in the
report. The error at this place says why. Mend it, for example by giving the
include path or the definitions the build uses, and check again.@

TCHK_API_OPTION_OUTSIDE @The program uses an interface that the selected
profile does not contain. It first appeared in an X/Open standard, outside
the POSIX base, and joined the base in a later edition, which the message
names. Select a profile that contains that edition or the X/Open standard,
or use an interface of the profile.@

TCHK_API_OPTION_NOT_XPG4 @The program uses an interface that the X/Open
profile does not contain. It first appeared in a later X/Open standard and
joined the POSIX base in the edition the message names. Select a profile
that contains one of them, or use an interface that the guide defines.@

TCHK_API_UNDECLARED @The program uses a standard interface that the
platform's headers do not declare under the feature-test macros the program
defines; a function called so goes through an implicit declaration. Define
the feature-test macro the message names before the first inclusion, or
select the dialect that declares it.@

TCHK_API_NOT_INCLUDED @The program uses a standard interface without
including the header that declares it. A function called so goes through an
implicit declaration, which may give the arguments and the result the wrong
types. Include the header the message names.@

TCHK_API_NOT_ON_PLATFORM @The program uses an interface that the selected
platform's C library does not declare in that header, so the program does
not build there as it stands. Guard the use with the platform's own macros
and give the platform another way, use an interface it has (the portability
matrix of the report shows which platforms have each interface the program
uses), or bring the interface with the program.@

TCHK_HEADER_NOT_ON_PLATFORM @The program includes a header that the
selected platform does not have, so the program does not build there as it
stands. Guard the inclusion and the uses of what it declares with the
platform's own macros, or use the headers the platform has.@

TCHK_API_NEEDS_VERSION @The program uses an interface that the selected
platform's newest headers declare, but that came later than the version the
profile holds the program to: macOS's deployment target (the headers'
availability attributes give the version that introduced it) or a glibc
release (the C library's symbol versions give the release that first
exported it). Raise the version the program needs, guard the use with a
check of the version at build time and give older ones another way, or use
an interface the older version has.@

TCHK_API_NEEDS_MACRO @The program uses an interface that the platform
declares only when the program asks for its emulation with a macro (WASI's
_WASI_EMULATED_MMAN, _WASI_EMULATED_SIGNAL, _WASI_EMULATED_PROCESS_CLOCKS,
_WASI_EMULATED_GETPID), or deprecates without it. Define the macro before
the first inclusion and link the emulation library it names, or do without
the interface on that platform.@

TCHK_HEADER_NEEDS_MACRO @The program includes a header that the platform
stops with an error unless the program asks for its emulation with the
macro the message names. Define the macro before the inclusion (or with -D)
and link the emulation library, or leave the header out on that platform.@

TCHK_MODEL_FORMAT @The length of this conversion fits the argument's type on
the platform the check ran for, but not on the data models the message
names: size_t, int64_t, off_t and time_t are long on 64-bit Unix, long long
or int on others, and a length that reads the wrong width prints garbage or
reads past the argument. Use the length made for the type (%zu for size_t,
%td for ptrdiff_t, %jd for intmax_t) or the macros of <inttypes.h> (PRId64,
PRIuPTR), or convert the argument to the type the conversion names.@

TCHK_MODEL_PTR_TO_INT @A pointer is kept in an integer type that is
narrower than a pointer on the data models the message names: long has 32
bits on Windows x64 and on every 32-bit target, while pointers there may
have 64. The upper half of the address is lost. Use intptr_t or uintptr_t
of <stdint.h>, which always hold a pointer.@

TCHK_MODEL_INT_TO_PTR @A pointer is made from an integer type that is
narrower than a pointer on the data models the message names, so the
integer cannot have held a whole address there. Keep addresses in intptr_t
or uintptr_t, or in a pointer.@

TCHK_MODEL_SHIFT @The shift count is at least the width of the shifted
type on the data models the message names: long and unsigned long have 32
bits on Windows x64 and on 32-bit targets, and a shift by their width or
more is undefined. Shift a 64-bit type (1ULL, uint64_t, or a cast to it).@

TCHK_MODEL_CONSTANT @The constant does not fit in long or unsigned long
where they have 32 bits (Windows x64, 32-bit targets): it changes its type
there, or is cut when stored. Use the LL or ULL suffix, INT64_C and UINT64_C
of <stdint.h>, or a 64-bit type for the variable.@

TCHK_MODEL_TRUNCATE @A size_t, ptrdiff_t or other type as wide as a pointer
is stored in long or unsigned long. On Windows x64 long keeps 32 bits while
sizes and differences have 64, so large values are cut. Keep the value in
its own type (size_t, ptrdiff_t, ssize_t) or in a fixed-width type.@

TCHK_MODEL_SIZEOF @The program compares the size of a type with a fixed
number, and the comparison comes out differently on the data models the
message names: long has 4 bytes on Windows x64 and 32-bit targets, 8 on
64-bit Unix; pointers have 4 or 8. Ask for the property itself (a type of
<stdint.h> with the width needed, or the limits of <limits.h>), or check it
at compile time for the models the program supports.@

TCHK_MODEL_CHAR_SIGN @Plain char is unsigned on ARM and POWER Linux, so it
never holds a negative value there: a comparison with EOF or with another
negative number never holds, and a loop that waits for EOF never ends. Keep
the result of getchar, getc and fgetc in an int, and compare bytes as
unsigned char.@

TCHK_MODEL_WCHAR @wchar_t has 16 bits on Windows, where it holds UTF-16
code units: a character beyond U+FFFF does not fit in one, and needs a
surrogate pair. Use char32_t or a 32-bit integer for code points, or handle
surrogate pairs where the program runs on Windows.@
