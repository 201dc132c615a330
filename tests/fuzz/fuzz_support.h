// Shared parts of the reader fuzz targets: inputs that carry several files, the scratch program
// folder the readers of disk files work in, a headless engine for the content readers, seeds
// written into a libFuzzer corpus, and the fixed mutation run of the replay tests.
//
// A target is a pair of functions, one input -> 1 when the reader took it (0 when it refused it),
// and the list of well-formed seeds; FUZZ_ENTRY makes the libFuzzer entry points of the pair.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/y3dcamera.h"
#include "engine/y3dtexture.h"

// Inputs that hold several files separate them with this line.
#define FZ_SEPARATOR "\n--8<--\n"

// The input cut at each separator into at most maxParts parts (the last keeps the rest).
std::vector<std::string> fzSplit(const uint8_t *data, size_t size, size_t maxParts);
std::string fzJoin(const std::vector<std::string> &parts);

// A fresh folder under the temp folder, made the program folder on the first call; its path.
const std::string &fzScratch(void);
// Writes a file below the scratch folder ("/" between folders), making its folders.
void fzWriteFile(const std::string &name, const std::string &bytes);
// The same for a file written again for every input: kept open and written over in place, so that
// an input costs no opening, closing or buffer of its own.
void fzRewriteFile(const std::string &name, const std::string &bytes);
// The bytes of a file below the scratch folder; empty when it cannot be read.
std::string fzReadFile(const std::string &name);
// The thread layer started and the scratch folder made, once.
void fzRuntime(void);

// The engine over the software device with a 64 x 48 headless context, started once.
void fzEngine(void);
// A8R8G8B8.
Y3DPIXELFORMAT *fzFormat(void);
// A perspective camera over the whole 64 x 48 context, made once; callers place and turn it.
Y3DCAMERA *fzCamera(void);

// Seeds into the folder named by YARO_FUZZ_SEEDS, when it is set.
void fzWriteSeeds(const std::vector<std::string> &seeds);

// The project's generator (the classic C-library sequence, seeded 1), one sequence for the run:
// every mutation and every random seed of a replay comes from it, so a run is the same each time.
uint32_t fzRand(void);

// How a replay mutates its seeds; a zeroed record is the default mutation.
typedef struct {
    size_t fixed;   // leading bytes no edit touches (a mode byte the target reads first)
    int maxEdits;   // each mutant takes 1 to maxEdits edits (0: 3)
    // Values written over a field: a 32-bit word on the input's 4-byte grid past the fixed bytes,
    // or a single byte when byteEdges is set. Null: 0, 1, 2, 3, all ones and the like.
    const uint32_t *edges;
    size_t edgeCount;
    int byteEdges;
    // Texts spliced in (an empty one stands for a NUL byte). Null: runs of other seeds past their
    // fixed bytes, and now and then the separator.
    const char *const *pieces;
    size_t pieceCount;
    // The target's own edit at a position past the fixed bytes, taken as often as each other edit.
    void (*own)(std::string *in, size_t at);
} fzMutation_t;

// One mutant of a seed picked at random: bit flips, cuts, fields set to edge values, runs repeated,
// pieces spliced in, and the target's own edit.
std::string fzMutate(const std::vector<std::string> &seeds, const fzMutation_t *how);
// rounds mutants (how may be null), each fed to one; the number of them one took.
typedef int (*fzOne_t)(const uint8_t *data, size_t size);
int fzMutants(const std::vector<std::string> &seeds, int rounds, fzOne_t one, const fzMutation_t *how);

// The replay run: every seed, then rounds mutants of them by the default mutation, each fed to
// one. The number of inputs one took.
int fzReplay(const std::vector<std::string> &seeds, int rounds, fzOne_t one);
// The inputs kept from past findings of a target: every file of tests/fuzz/found/<target>/.
std::vector<std::string> fzFound(const char *target);
// 1 when each seed alone is taken.
int fzSeedsTaken(const std::vector<std::string> &seeds, fzOne_t one);

#ifdef YARO_LIBFUZZER
#define FUZZ_ENTRY(one, seeds)                                                                                       \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                                                             \
    {                                                                                                                \
        fzWriteSeeds(seeds());                                                                                       \
        return 0;                                                                                                    \
    }                                                                                                                \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)                                          \
    {                                                                                                                \
        one(data, size);                                                                                             \
        return 0;                                                                                                    \
    }
#else
#define FUZZ_ENTRY(one, seeds)
#endif
