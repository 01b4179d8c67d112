// The one name of each file in the report. The results name a file relative
// to the directory of the source they are about ("../inc/x.h" of src/a.c),
// or absolute; the loaders of both databases turn every such name into the
// file's name from the calling directory, here alone: the path the file was
// given by, for the files of the run, else the shortest spelling of the
// path, relative when the file lies below the calling directory. A file
// spelt two ways (inc/x.h, ./inc/../inc/x.h, /abs/inc/x.h, a symbolic link
// to it) is one file with one name.
#ifndef QV_COMMON_FILE_NAMES_H
#define QV_COMMON_FILE_NAMES_H

#include <tcl.h>

#include <string>
#include <string_view>
#include <unordered_map>

struct QvFiles;

// What the names of one interpreter's files were made from (QvFiles).
struct QvFileNames {
    // The real path of a file (its absolute spelling where it has none) ->
    // its one name.
    std::unordered_map<std::string, const char *> byFile;
    // Calling directory, source directory and name -> the name answered.
    std::unordered_map<std::string, const char *> met;
    // The absolute spelling of each file of the run -> its real path: the
    // results name the sources as they were given, and a path resolved
    // again costs a system call for each of its directories.
    std::unordered_map<std::string, std::string> realOfGiven;
    // An absolute directory -> its real path ("" when it has none).
    std::unordered_map<std::string, std::string> realDirs;
};

// The files of the run, as the caller named them: each keeps that name.
// Forgets the names met before.
void qv_FileNamesGiven(QvFiles &files, const char *const *paths, int count);

// The name of the file that name spells in a result about a source in dir
// (the source's directory, "" for the calling directory); interned, so
// equal files give the same pointer.
const char *qv_FileNamed(QvFiles &files, std::string_view dir, std::string_view name);

// The directory part of a source's path, with its last slash ("" for none).
std::string qv_SourceDir(std::string_view source);

// qv_given_files FILE...: the files of the run (qv_FileNamesGiven); its
// client data is the QvFiles.
int Qv_GivenFiles(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
