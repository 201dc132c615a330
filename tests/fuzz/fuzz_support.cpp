// Shared parts of the reader fuzz targets (see fuzz_support.h).
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

#include "engine/y3dcontext.h"
#include "engine/y3ddevice.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"
#include "platform/kernel/plpath.h"
#include "platform/window/plwindow.h"
#include "runtime/ythread.h"

// The loop stops one short of maxParts to leave room for the rest, so "a", "b" and "c" joined by
// separators and cut with maxParts 2 give "a" and then "b", separator, "c" as one part. The result
// holds at least one part, an empty one for empty input.
std::vector<std::string> fzSplit(const uint8_t *data, size_t size, size_t maxParts)
{
    std::string all((const char *)data, size);
    std::vector<std::string> parts;
    size_t at = 0, sep = strlen(FZ_SEPARATOR);
    while (parts.size() + 1 < maxParts) {
        size_t next = all.find(FZ_SEPARATOR, at);
        if (next == std::string::npos)
            break;
        parts.push_back(all.substr(at, next - at));
        at = next + sep;
    }
    parts.push_back(all.substr(at));
    return parts;
}

std::string fzJoin(const std::vector<std::string> &parts)
{
    std::string all;
    // The separator goes before each part but the first, so fzSplit gives the same list back as
    // long as no part contains the separator and maxParts is large enough.
    for (size_t i = 0; i < parts.size(); i++)
        all += (i ? FZ_SEPARATOR : "") + parts[i];
    return all;
}

const std::string &fzScratch(void)
{
    static std::string path;
    if (path.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "yaro-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            abort();
        // mkdtemp has replaced the X's in tmpl in place, so only now does it hold the real folder
        // name. A non-empty path marks the set-up as done.
        path = tmpl;
        plSetProgramDir(path);
        // Gone when the run ends (a scratch folder in memory would otherwise outlive it).
        atexit([] {
            // path is static, so the lambda needs no capture and fits atexit. It was constructed
            // before this registration, so the handler runs before its destructor. The error_code
            // form keeps a failed removal from throwing during exit.
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        });
    }
    return path;
}

void fzWriteFile(const std::string &name, const std::string &bytes)
{
    std::filesystem::path p = fzScratch() + "/" + name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

void fzRewriteFile(const std::string &name, const std::string &bytes)
{
    static std::map<std::string, FILE *> kept;
    // A reference into the map: a new name starts as null, and the handle opened below is stored
    // for later calls.
    FILE *&fp = kept[name];
    if (!fp) {
        // Mode "r+b" opens only a file that exists, so an empty one is made first.
        fzWriteFile(name, "");
        fp = fopen((fzScratch() + "/" + name).c_str(), "r+b");
        if (!fp)
            abort();
        // Without a buffer each fwrite reaches the file at once. The handle is never flushed or
        // closed here, so a reader opening the file by name relies on this.
        setvbuf(fp, nullptr, _IONBF, 0);
    }
    // The cut comes after the write: 40 bytes written over an earlier 100 would otherwise keep 60
    // old bytes at the end. Empty input writes nothing and cuts the file to zero.
    if (fseek(fp, 0, SEEK_SET) != 0 || fwrite(bytes.data(), 1, bytes.size(), fp) != bytes.size() ||
        ftruncate(fileno(fp), (off_t)bytes.size()) != 0)
        abort();
}

std::string fzReadFile(const std::string &name)
{
    std::ifstream in(fzScratch() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void fzRuntime(void)
{
    static int done;
    if (done)
        return;
    done = 1;
    ytInit();
    fzScratch();
}

void fzEngine(void)
{
    static int done;
    if (done)
        return;
    done = 1;
    static plDrawProfile_t profile;
    plDrawProfileDefault(&profile);
    plDrawSetProfile(&profile);
    if (Y3D_Init(0) != Y3D_OK)
        abort();
    plPresenter_t *window = plPresenterCreateHeadless(0, 0, 64, 48);
    if (!window || Y3D_CreateContext(window, 0, 64, 48, 32, 0, 0, 0) != Y3D_OK)
        abort();
}

Y3DPIXELFORMAT *fzFormat(void)
{
    fzEngine();
    Y3DPIXELFORMAT *pf = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
    if (!pf)
        abort();
    return pf;
}

Y3DCAMERA *fzCamera(void)
{
    // One camera is shared by all callers, so a position or angle set by one is still there for
    // the next.
    static Y3DCAMERA *cam;
    if (!cam) {
        fzEngine();
        cam = Y3D_CameraCreate();
        Y3D_CameraUseFloatAngles(cam, 1);
        Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
        Y3D_CameraSetRasterSize(cam, 64, 48);
        Y3D_CameraSetViewport(cam, 0, 0, 64, 48);
        Y3D_CameraSetLens(cam, 900, 675, 1, 1000);
    }
    return cam;
}

void fzWriteSeeds(const std::vector<std::string> &seeds)
{
    const char *folder = getenv("YARO_FUZZ_SEEDS");
    if (!folder)
        return;
    int i = 0;
    for (const std::string &s : seeds) {
        // The number advances even when a file cannot be opened, so it matches the seed's place in
        // the list.
        std::string path = std::string(folder) + "/seed-" + std::to_string(i++);
        FILE *fp = fopen(path.c_str(), "wb");
        if (fp) {
            fwrite(s.data(), 1, s.size(), fp);
            fclose(fp);
        }
    }
}

static uint32_t s_seed = 1;

uint32_t fzRand(void)
{
    // The unsigned product wraps by design. From seed 1 the state becomes 2745024, and its bits
    // from 16 up give 41 as the first result; results range from 0 to 32767.
    s_seed = s_seed * 214013u + 2531011u;
    return (s_seed >> 16) & 0x7fff;
}

static const uint32_t s_edges[] = {0, 1, 2, 3, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x7FFFFFFFu, 0x80000000u, 255, 256, 0x10000};

// Sets the field at `at` to an edge value: a byte, or the 32-bit word of the grid it falls in.
static void s_SetEdge(std::string *in, size_t at, const fzMutation_t *how)
{
    const uint32_t *edges = how->edges ? how->edges : s_edges;
    // A caller's table needs a non-zero edgeCount, since the count is the divisor below.
    const size_t count = how->edges ? how->edgeCount : sizeof s_edges / sizeof *s_edges;
    uint32_t v = edges[fzRand() % count];
    // Only the low byte is kept, so 256 writes 0 and 0xFFFFFFFE writes 0xFE.
    if (how->byteEdges) {
        (*in)[at] = (char)v;
        return;
    }
    // Rounds down to the grid that starts after the fixed bytes: with fixed 1 and at 7, the field
    // starts at 5.
    size_t field = how->fixed + ((at - how->fixed) & ~(size_t)3);
    // Low byte first, and clipped at the end of the input, so this edit never changes its length.
    for (size_t b = 0; b < 4 && field + b < in->size(); b++)
        (*in)[field + b] = (char)(v >> (8 * b));
}

static void s_Splice(std::string *in, size_t at, const std::vector<std::string> &seeds, const fzMutation_t *how)
{
    if (how->pieces) {
        const char *p = how->pieces[fzRand() % how->pieceCount];
        // For an empty piece, length 1 takes in its terminator, which is how a NUL byte gets
        // inserted.
        in->insert(at, p, p[0] ? strlen(p) : 1);
        return;
    }
    const std::string &other = seeds[fzRand() % seeds.size()];
    // The size test also keeps the divisor in the other branch above zero.
    if (fzRand() % 4 == 0 || other.size() <= how->fixed) {
        in->insert(at, FZ_SEPARATOR);
    } else {
        size_t from = how->fixed + fzRand() % (other.size() - how->fixed);
        in->insert(at, other.substr(from, 1 + fzRand() % 256));
    }
}

// seeds must not be empty, as its size is a divisor; fzMutants checks this before calling.
std::string fzMutate(const std::vector<std::string> &seeds, const fzMutation_t *how)
{
    static const fzMutation_t byDefault = {};
    if (!how)
        how = &byDefault;
    std::string in = seeds[fzRand() % seeds.size()];
    const int edits = 1 + fzRand() % (how->maxEdits > 0 ? how->maxEdits : 3);
    // The seventh kind, the default case below, can be drawn only when own is set, so the pointer
    // is not null there.
    const uint32_t kinds = how->own ? 7 : 6;
    // A cut may leave just the fixed bytes, which ends the edits early. A seed no longer than
    // fixed comes back unchanged.
    for (int e = 0; e < edits && in.size() > how->fixed; e++) {
        size_t at = how->fixed + fzRand() % (in.size() - how->fixed);
        switch (fzRand() % kinds) {
        case 0:
            in[at] = (char)(in[at] ^ (1u << (fzRand() % 8)));
            break;
        case 1:
            in.resize(at);
            break;
        // Two of the kinds lead here, so edge values are drawn twice as often as any other edit.
        case 2:
        case 3:
            s_SetEdge(&in, at, how);
            break;
        case 4:
            in.insert(at, in.substr(at, 1 + fzRand() % 64));
            break;
        case 5:
            s_Splice(&in, at, seeds, how);
            break;
        default:
            how->own(&in, at);
            break;
        }
    }
    return in;
}

int fzMutants(const std::vector<std::string> &seeds, int rounds, fzOne_t one, const fzMutation_t *how)
{
    int taken = 0;
    for (int round = 0; round < rounds && !seeds.empty(); round++) {
        std::string in = fzMutate(seeds, how);
        // Adds up return values, so the total counts inputs only for a target that returns 0 or 1;
        // fuzzGuiListsOne returns a number of images.
        taken += one((const uint8_t *)in.data(), in.size());
    }
    return taken;
}

int fzReplay(const std::vector<std::string> &seeds, int rounds, fzOne_t one)
{
    int taken = 0;
    for (const std::string &s : seeds)
        taken += one((const uint8_t *)s.data(), s.size());
    return taken + fzMutants(seeds, rounds, one, nullptr);
}

std::vector<std::string> fzFound(const char *target)
{
    std::vector<std::string> found;
#ifdef YARO_FUZZ_SOURCE_DIR
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // With ec passed, a folder that cannot be opened gives an empty range instead of an exception.
    for (const auto &e : std::filesystem::directory_iterator(std::string(YARO_FUZZ_SOURCE_DIR) + "/found/" + target, ec))
        files.push_back(e.path());
    // Directory order is unspecified; sorting replays the inputs in the same order each run.
    std::sort(files.begin(), files.end());
    for (const auto &f : files) {
        std::ifstream in(f, std::ios::binary);
        found.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
#else
    (void)target;
#endif
    return found;
}

int fzSeedsTaken(const std::vector<std::string> &seeds, fzOne_t one)
{
    // Asks for exactly 1, so a target that returns a larger count fails here too.
    for (const std::string &s : seeds)
        if (one((const uint8_t *)s.data(), s.size()) != 1)
            return 0;
    return 1;
}

// The client's dispatcher calls the page viewer's message filter by name; the fuzz programs that
// link the application layer run without the viewer library, so every message passes on as the
// viewer's own filter passes it.
extern "C" __attribute__((weak)) int FilterDllMsg(plMsg_t *)
{
    return 0;
}
