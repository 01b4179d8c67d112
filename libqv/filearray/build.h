// make_file_array: freezes a Tcl array into a file array, its elements in a
// data area and a minimal perfect hash function beside them. The file is
// written beside the old one and renamed over it once whole, keeping the old
// file's mode, so a build that fails or dies midway leaves the old array as
// it was, and arrays open on the old file keep reading it.
#ifndef QV_MAKE_ARR_H
#define QV_MAKE_ARR_H

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include <tcl.h>

// Hash functions per key (r).
constexpr unsigned MPH_HASHES = 4;

// A hash function for a list of keys, its tables in file order.
struct MphFunction {
    unsigned L = 0;                  // bytes of the longest key
    unsigned A = 0;                  // distinct bytes over all keys
    unsigned W = 0;                  // bytes per table number in the file
    uint32_t m = 0;                  // vertices
    unsigned char charMap[256] = {}; // alphabet index of each byte
    std::vector<uint32_t> randTab;   // r x L x A numbers below m
    std::vector<uint32_t> vertexTab; // m numbers up to n
    unsigned draws = 0;              // draws up to the one that peeled
};

// Checks the keys against what the format can hold and fills L, A and the
// character map. Answers the refusal, to follow the file's path, or nullptr.
const char *mphScanKeys(const std::vector<std::string_view> &keys, MphFunction &f);
// Draws random tables until the keys' hypergraph peels and assigns the vertex
// values so that key k hashes to k. The keys must have passed mphScanKeys.
// Draws run on threads threads (0: as many as mphThreads answers); the
// tables do not depend on how many. Throws std::bad_alloc.
void mphBuild(const std::vector<std::string_view> &keys, MphFunction &f, unsigned threads = 0);
// Threads that draw for n keys.
unsigned mphThreads(uint32_t n);
// Vertices for n keys before any failed draw.
uint32_t mphVertices(uint32_t n);
// Bytes per table number for m vertices.
unsigned mphWidth(uint32_t m);

// Writes the low width bytes of value, lowest first.
void fputNum(uint32_t value, unsigned width, FILE *file);

int Mph_make_file_array(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
