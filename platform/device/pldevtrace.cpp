// Call recorder, fault injection and frame capture of the software device.
#include "platform/device/pldevtrace.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/device/pldevice.h"
#include "platform/device/pldevice_internal.h"

namespace {
// A forced result for one call name. A count above 0 is how many calls still fail, 0 is used up,
// and a negative count fails every call until plDevFailClear or a new plDevFailCall for that name.
struct Fault {
    plResult_t result;
    int count;
};
std::mutex s_lock;
std::atomic<bool> s_recording{false};
std::vector<std::string> s_record;
std::map<std::string, Fault> s_faults;
// Stays set once a fault is used up, so plDevTrace keeps taking the lock until plDevFailClear.
std::atomic<bool> s_anyFault{false};
}  // namespace

void plDevRecordStart(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_record.clear();
    s_recording = true;
}

// Lines recorded so far stay for plDevRecordTake; the next plDevRecordStart drops them.
void plDevRecordStop(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_recording = false;
}

// The swap empties the record but leaves recording on or off as it was, so a long run can be taken
// in pieces.
std::vector<std::string> plDevRecordTake(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    std::vector<std::string> out;
    out.swap(s_record);
    return out;
}

// Replaces an earlier fault of the same call, its remaining count included. With count 2 the next
// two plDevTrace calls of that name return result and the third returns PL_OK.
void plDevFailCall(const char *call, plResult_t result, int count)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_faults[call] = Fault{result, count};
    s_anyFault = true;
}

void plDevFailClear(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_faults.clear();
    s_anyFault = false;
}

// Gives the result the device call should fail with, or PL_OK to go on. The line is recorded
// before the fault is looked up, so a call made to fail still shows in the record.
plResult_t plDevTrace(const char *call, const char *fmt, ...)
{
    // The flags are read without the lock so that a draw call costs nothing while no test watches.
    if (!s_recording && !s_anyFault)
        return PL_OK;
    std::lock_guard<std::mutex> g(s_lock);
    if (s_recording) {
        // vsnprintf cuts longer arguments at 255 characters; the call name is added outside this
        // buffer and is never cut.
        char args[256];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(args, sizeof args, fmt, ap);
        va_end(ap);
        std::string line = call;
        if (args[0]) {
            line += ' ';
            line += args;
        }
        s_record.push_back(line);
    }
    auto it = s_faults.find(call);
    if (it == s_faults.end() || it->second.count == 0)
        return PL_OK;
    plResult_t r = it->second.result;
    // A negative count is left alone, which is what makes such a fault permanent.
    if (it->second.count > 0)
        it->second.count--;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Frame capture

namespace {

// Eight raw bytes without a terminating null, so sizeof gives exactly what is written and
// compared.
const char CAPTURE_MAGIC[8] = {'Y', 'D', 'E', 'V', 'C', 'A', 'P', 1};
// Each call is one of these bytes followed by its operands. The values are part of the stream
// format: a new one goes at the end, or existing captures would be read as other calls. The
// operands a plDevCapture function writes must match what plDevReplayOpen reads, in order and
// size.
enum {
    OP_RS = 1,
    OP_TSS,
    OP_XFORM,
    OP_VIEWPORT,
    OP_BEGIN,
    OP_END,
    OP_CLEAR,
    OP_TEXDATA,
    OP_BIND,
    OP_DRAW,
    OP_FINISH,   // the last byte of a whole capture
};
// Limits plDevReplayOpen puts on sizes and counts from the stream, so that a damaged capture can't
// ask for huge surfaces or rectangle lists.
const uint32_t CAPTURE_MOST_SIDE = 8192;
const uint32_t CAPTURE_MOST_RECTS = 1u << 16;

// What a texture chain held when it was last kept: its id in the stream and the versions of its
// levels.
struct KeptTexture {
    uint32_t id;
    std::vector<uint32_t> versions;
};

// Goes from idle to armed (plDevCaptureStart or a request), to running in s_capturing, and back to
// idle by assigning a fresh Capture. out holds a header only from the moment it runs.
struct Capture {
    bool armed = false;      // waits for the first device call
    bool running = false;
    // Set when a request file started the capture: plDevCapturePresented ends these by itself,
    // while one from plDevCaptureStart waits for plDevCaptureTake.
    bool fromEnv = false;
    plDevice_t *dev = nullptr;
    std::vector<uint8_t> out;
    // Keyed by address, so an entry has to go when its surface does (plDevCaptureForget).
    std::map<const plSurface_t *, KeptTexture> kept;
    // Starts at 1 because id 0 in an OP_BIND means no texture.
    uint32_t nextTexture = 1;
    // The id last written for each stage. 0 matches the replay, which unbinds both stages before
    // its first call.
    uint32_t bound[2] = {0, 0};
    uint32_t draws = 0;
    std::string name;        // of a requested capture
};
Capture s_cap;
// Tested first by the hooks on device calls, so that they cost one load while no capture is armed
// or running.
std::atomic<bool> s_capOn{false};
std::string s_envDir;         // the capture folder of the environment, read at each presentation

// Low byte first whatever the processor: 0x11223344 goes out as 44 33 22 11, which Reader::u32
// puts together again.
void s_put32(uint32_t v)
{
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    s_cap.out.insert(s_cap.out.end(), b, b + 4);
}

// Writes the bit pattern, so that the replay gets exactly the same float.
void s_putF(float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    s_put32(v);
}

void s_putBytes(const void *p, size_t n)
{
    const uint8_t *b = (const uint8_t *)p;
    s_cap.out.insert(s_cap.out.end(), b, b + n);
}

// Whether a call of dev belongs to the capture; the first device to draw, clear or begin a scene
// once armed opens it with its whole state (as before the scene that opens it begins).
bool s_capturing(plDevice_t *dev, bool opens, bool beginning = false)
{
    if (s_cap.running)
        return dev == s_cap.dev;
    // State changes pass opens as false and leave no trace while armed: the header written at the
    // opening call already holds their effect.
    if (!s_cap.armed || !opens)
        return false;
    s_cap.armed = false;
    s_cap.running = true;
    s_cap.dev = dev;
    s_cap.out.clear();
    s_cap.kept.clear();
    s_cap.nextTexture = 1;
    s_cap.bound[0] = s_cap.bound[1] = 0;
    s_cap.draws = 0;
    // The header: magic, target size and formats, scene flag, render states, stage states, three
    // matrices, viewport. plDevReplayOpen reads the fields in this same order. Textures are not
    // part of it; the first draw that samples one writes it.
    s_putBytes(CAPTURE_MAGIC, sizeof CAPTURE_MAGIC);
    s_put32(dev->target->width);
    s_put32(dev->target->height);
    s_put32(dev->target->formatId);
    s_put32(dev->z ? (uint32_t)dev->z->formatId : (uint32_t)PL_FMT_UNKNOWN);
    // When a begin opens the capture, its own OP_BEGIN follows the header. The flag must then be
    // 0, or the replay would begin the scene twice.
    s_put32(dev->inScene && !beginning ? 1 : 0);
    for (uint32_t v : dev->rs)
        s_put32(v);
    for (auto &stage : dev->tss)
        for (uint32_t v : stage)
            s_put32(v);
    for (const float *m : {dev->world, dev->view, dev->projection})
        for (int i = 0; i < 16; i++)
            s_putF(m[i]);
    const plViewport_t &vp = dev->viewport;
    s_put32(vp.x);
    s_put32(vp.y);
    s_put32(vp.width);
    s_put32(vp.height);
    s_putF(vp.minZ);
    s_putF(vp.maxZ);
    return true;
}

// The stream id of the texture a stage samples, its contents kept when they are new or changed.
uint32_t s_keepTexture(plSurface_t *tex)
{
    // One version per level, so a change in any level, or in their number, makes the comparison
    // below fail.
    std::vector<uint32_t> versions;
    for (plSurface_t *l = tex; l; l = plSurfaceGetLevel(l, 1))
        versions.push_back(l->version);
    auto it = s_cap.kept.find(tex);
    if (it != s_cap.kept.end() && it->second.versions == versions)
        return it->second.id;
    // Bringing the sampling copy up to date replaces it: triangles still queued may read the old one.
    plRasterFlush();
    // Changed contents get a new id rather than replacing the old one: the replay makes all
    // textures before it runs, and earlier draws must still find what they sampled.
    uint32_t id = s_cap.nextTexture++;
    s_cap.out.push_back(OP_TEXDATA);
    s_put32(id);
    s_put32((uint32_t)versions.size());
    for (plSurface_t *l = tex; l; l = plSurfaceGetLevel(l, 1)) {
        // argb must match the level's size afterwards, as the reader takes width x height x 4
        // bytes for it.
        plSurfaceArgbVersionSync(l);
        s_put32(l->width);
        s_put32(l->height);
        s_putBytes(l->argb.data(), l->argb.size() * 4);
    }
    s_cap.kept[tex] = KeptTexture{id, versions};
    return id;
}

// Writes beside the target and renames at the end, so whoever waits for path to appear finds a
// whole file. On failure the temporary file is removed.
bool s_writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::string tmp = path + ".tmp";
    FILE *f = fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write;
    // its result matters too, as buffered bytes may fail only here.
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        remove(tmp.c_str());
        return false;
    }
    return true;
}

// The request's name as a file name: letters, digits, '-' and '_' only.
std::string s_requestName(void)
{
    std::string path = s_envDir + "/request";
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return "";
    char buf[128] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    // Removing the file uses the request up: one request gives one capture.
    remove(path.c_str());
    std::string name;
    // Reads up to the first line end and drops other characters, '/' and '.' among them: "level
    // 1/a.b" becomes "level1ab".
    for (size_t i = 0; i < n; i++) {
        char c = buf[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            name += c;
        else if (c == '\n' || c == '\r')
            break;
    }
    // An empty result means there is no request, so a request without a usable character gets a
    // default name.
    return name.empty() ? "frame" : name;
}

}  // namespace

// Drops a capture already under way. The remaining fields are reset in s_capturing when the first
// call opens the new one.
void plDevCaptureStart(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_cap.armed = true;
    s_cap.running = false;
    s_cap.fromEnv = false;
    s_cap.out.clear();
    s_capOn = true;
}

// Ends the capture and hands over its bytes; they are empty when no device call opened it since it
// was armed. Everything goes back to idle either way.
std::vector<uint8_t> plDevCaptureTake(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    std::vector<uint8_t> out;
    if (s_cap.running) {
        s_cap.out.push_back(OP_FINISH);
        out.swap(s_cap.out);
    }
    s_cap = Capture{};
    s_capOn = false;
    return out;
}

void plDevCaptureRenderState(plDevice_t *dev, uint32_t state, uint32_t value)
{
    if (!s_capOn || !s_capturing(dev, false))
        return;
    s_cap.out.push_back(OP_RS);
    s_put32(state);
    s_put32(value);
}

void plDevCaptureStageState(plDevice_t *dev, uint32_t stage, uint32_t type, uint32_t value)
{
    if (!s_capOn || !s_capturing(dev, false))
        return;
    s_cap.out.push_back(OP_TSS);
    s_put32(stage);
    s_put32(type);
    s_put32(value);
}

void plDevCaptureTransform(plDevice_t *dev, uint32_t which, const float m[16])
{
    if (!s_capOn || !s_capturing(dev, false))
        return;
    s_cap.out.push_back(OP_XFORM);
    s_put32(which);
    for (int i = 0; i < 16; i++)
        s_putF(m[i]);
}

void plDevCaptureViewport(plDevice_t *dev)
{
    if (!s_capOn || !s_capturing(dev, false))
        return;
    const plViewport_t &vp = dev->viewport;
    s_cap.out.push_back(OP_VIEWPORT);
    s_put32(vp.x);
    s_put32(vp.y);
    s_put32(vp.width);
    s_put32(vp.height);
    s_putF(vp.minZ);
    s_putF(vp.maxZ);
}

// begin serves as both opens and beginning: a begin may open a capture, an end may not.
void plDevCaptureScene(plDevice_t *dev, bool begin)
{
    if (!s_capOn || !s_capturing(dev, begin, begin))
        return;
    s_cap.out.push_back(begin ? OP_BEGIN : OP_END);
}

void plDevCaptureClear(plDevice_t *dev, uint32_t rectCount, const plRect_t *rects, uint32_t flags, uint32_t argb,
                       float z, uint32_t stencil)
{
    if (!s_capOn || !s_capturing(dev, true))
        return;
    // Null rectangles and an empty list are different clears, so the stream has a flag beside the
    // count. A count given with null rectangles is written as 0, since no rectangles follow.
    uint32_t n = rects ? rectCount : 0;
    s_cap.out.push_back(OP_CLEAR);
    s_put32(rects ? 1 : 0);
    s_put32(n);
    for (uint32_t i = 0; i < n; i++) {
        s_put32((uint32_t)rects[i].left);
        s_put32((uint32_t)rects[i].top);
        s_put32((uint32_t)rects[i].right);
        s_put32((uint32_t)rects[i].bottom);
    }
    s_put32(flags);
    s_put32(argb);
    s_putF(z);
    s_put32(stencil);
}

// Writes texture contents and binds ahead of the draw, so the replay has both in place when it
// reaches OP_DRAW. Setting a texture is not recorded by itself; what matters is what the stages
// hold at a draw.
void plDevCaptureDraw(plDevice_t *dev, uint32_t primType, uint32_t fvf, uint32_t stride, const void *vertices,
                      uint32_t vertexCount, const uint16_t *indices, uint32_t indexCount)
{
    if (!s_capOn || !s_capturing(dev, true))
        return;
    // The textures of the stages that take part (up to the first disabled one).
    for (uint32_t s = 0; s < 2; s++) {
        // Stage 1 takes part only if stage 0 is enabled too. A stage that is off counts as id 0,
        // so turning it off writes an unbind once.
        bool on = dev->tss[s][PL_TSS_COLOROP] != PL_TOP_DISABLE && (s == 0 || dev->tss[0][PL_TSS_COLOROP] != PL_TOP_DISABLE);
        uint32_t id = on && dev->textures[s] ? s_keepTexture(dev->textures[s]) : 0;
        if (id != s_cap.bound[s]) {
            s_cap.out.push_back(OP_BIND);
            s_put32(s);
            s_put32(id);
            s_cap.bound[s] = id;
        }
    }
    s_cap.out.push_back(OP_DRAW);
    s_put32(primType);
    s_put32(fvf);
    s_put32(stride);
    s_put32(vertexCount);
    s_put32(indices ? 1 : 0);
    s_put32(indices ? indexCount : 0);
    // Widened before multiplying, so that the byte count can't wrap at 32 bits.
    s_putBytes(vertices, (size_t)stride * vertexCount);
    if (indices)
        s_putBytes(indices, (size_t)indexCount * 2);
    s_cap.draws++;
}

// Drives requested captures from one presentation to the next. A presentation that finds a request
// arms the capture, the next draw, clear or begin opens it, and the first presentation after a
// recorded draw writes the file. The environment is read anew each time, so captures can be turned
// on and off while the program runs.
void plDevCapturePresented(void)
{
    const char *dir = getenv("YARO_DEVICE_TRACE");
    if (!dir || !*dir) {
        // Without the variable a requested capture is dropped unwritten; one from
        // plDevCaptureStart goes on.
        if (s_cap.fromEnv) {
            s_cap = Capture{};
            s_capOn = false;
        }
        return;
    }
    s_envDir = dir;
    // With no draw yet the capture stays open over this presentation, so a file holds at least one
    // draw.
    if (s_cap.fromEnv && s_cap.running && s_cap.draws > 0) {
        std::string path = s_envDir + "/" + s_cap.name + ".ytrace";
        s_cap.out.push_back(OP_FINISH);
        if (!s_writeFile(path, s_cap.out))
            fprintf(stderr, "plDevCapturePresented: cannot write %s\n", path.c_str());
        s_cap = Capture{};
        s_capOn = false;
    }
    // The request file is left in place until the current capture is over, and is picked up then.
    if (s_cap.armed || s_cap.running)
        return;
    std::string name = s_requestName();
    if (name.empty())
        return;
    s_cap = Capture{};
    s_cap.armed = true;
    s_cap.fromEnv = true;
    s_cap.name = name;
    s_capOn = true;
}

// Looks for a request without using it up: the file is opened and closed but not removed, as
// plDevCapturePresented still has to read its name.
bool plDevCaptureWanted(void)
{
    const char *dir = getenv("YARO_DEVICE_TRACE");
    if (!dir || !*dir)
        return false;
    if (s_cap.fromEnv && (s_cap.armed || s_cap.running))
        return true;
    FILE *f = fopen((std::string(dir) + "/request").c_str(), "rb");
    if (f)
        fclose(f);
    return f != nullptr;
}

// A later surface at the same address with equal versions would otherwise pass for this one in
// s_keepTexture and be bound to the old contents.
void plDevCaptureForget(const plSurface_t *s)
{
    if (!s_capOn)
        return;
    s_cap.kept.erase(s);
}

// ---------------------------------------------------------------------------------------------
// Replay

namespace {

// One call of the stream, already checked. a holds its integers in stream order, f the depth of a
// clear or the depth range of a viewport.
struct ReplayCmd {
    uint8_t op;
    uint32_t a[6];
    float f[2];
    // For OP_CLEAR and OP_XFORM data is a byte offset into bytes. For OP_DRAW it counts 32-bit
    // words into vertexWords, and data2 counts entries of indexWords.
    size_t data, data2;   // offsets into the bytes: vertices, indices, rectangles, matrix
};

// Reads on from at, which stays within b. Once a read fails, ok stays false and further reads give
// 0 without moving, so callers can read several values and check ok once.
struct Reader {
    const std::vector<uint8_t> &b;
    size_t at;
    bool ok;
    bool has(size_t n) const { return ok && n <= b.size() - at; }
    uint32_t u32()
    {
        if (!has(4)) {
            ok = false;
            return 0;
        }
        uint32_t v = (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
        at += 4;
        return v;
    }
    float f32()
    {
        uint32_t v = u32();
        float f;
        memcpy(&f, &v, 4);
        return f;
    }
    // Skips n bytes (n as a 64-bit product of counts), giving where they start.
    size_t skip(uint64_t n)
    {
        // Compared as 64 bits before n is narrowed, so a product too large for size_t fails here
        // instead of wrapping.
        if (!ok || n > b.size() - at) {
            ok = false;
            return 0;
        }
        size_t start = at;
        at += (size_t)n;
        return start;
    }
};

uint32_t s_fvfStride(uint32_t fvf)
{
    switch (fvf) {
    case PL_FVF_TLVERTEX: return sizeof(plTLVertex_t);
    case PL_FVF_TLVERTEX2: return sizeof(plTLVertex2_t);
    case PL_FVF_VERTEX: return sizeof(plVertex_t);
    case PL_FVF_VERTEX2: return sizeof(plVertex2_t);
    default: return 0;
    }
}

}  // namespace

struct plDevReplay_s {
    std::vector<uint8_t> bytes;
    uint32_t width, height;
    plFormatId_t color, z;
    bool inScene;
    uint32_t rs[PL_RS_SLOTS];
    uint32_t tss[2][PL_TSS_COUNT];
    float m[3][16];
    plViewport_t viewport;
    // Holds the reference from plDrawCreateSurface for each id, released in plDevReplayClose.
    std::map<uint32_t, plSurface_t *> textures;
    std::vector<ReplayCmd> cmds;
    // Vertices and indices of the draws, copied out of the bytes so that each starts aligned.
    std::vector<uint32_t> vertexWords;
    std::vector<uint16_t> indexWords;
    uint32_t draws;
    uint64_t vertices;
};

// Also takes null and the half-built replay of a failed plDevReplayOpen.
void plDevReplayClose(plDevReplay_t *r)
{
    if (!r)
        return;
    for (auto &t : r->textures)
        plSurfaceRelease(t.second);
    delete r;
}

// Reads and checks all levels before making the surface. Returns null with the reason in why;
// otherwise the caller owns the reference.
static plSurface_t *s_replayTexture(plDraw_t *draw, Reader &rd, std::string *why)
{
    uint32_t levels = rd.u32();
    // 14 levels are a full chain from the largest side allowed: 8192 is 2 to the 13th, and halving
    // it 13 times gives 1.
    if (!rd.ok || levels < 1 || levels > 14) {
        *why = "bad texture level count";
        return nullptr;
    }
    uint32_t w = 0, h = 0;
    std::vector<std::pair<size_t, uint32_t>> data;   // where each level's pixels start, and its width
    for (uint32_t l = 0; l < levels; l++) {
        uint32_t lw = rd.u32(), lh = rd.u32();
        if (!rd.ok || lw < 1 || lh < 1 || lw > CAPTURE_MOST_SIDE || lh > CAPTURE_MOST_SIDE) {
            *why = "bad texture size";
            return nullptr;
        }
        // Each later level must be the first one shifted down, at least 1 a side: 64 x 16 goes on
        // with 32 x 8, 16 x 4, 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
        if (l == 0) {
            w = lw;
            h = lh;
        } else if (lw != std::max(1u, w >> l) || lh != std::max(1u, h >> l)) {
            *why = "texture levels do not halve";
            return nullptr;
        }
        data.push_back({rd.skip((uint64_t)lw * lh * 4), lw});
        if (!rd.ok) {
            *why = "texture pixels cut short";
            return nullptr;
        }
    }
    plSurfaceDesc_t d = {};
    d.fields = PL_SD_CAPS | PL_SD_WIDTH | PL_SD_HEIGHT | PL_SD_PIXELFORMAT;
    d.caps = PL_SCAPS_TEXTURE | PL_SCAPS_SYSTEMMEMORY;
    if (levels > 1) {
        d.fields |= PL_SD_MIPMAPCOUNT;
        d.caps |= PL_SCAPS_MIPMAP | PL_SCAPS_COMPLEX;
        d.mipMapCount = levels;
    }
    d.width = w;
    d.height = h;
    // The stream holds the ARGB sampling copies, so this is the format whatever the captured
    // texture had.
    d.format = plPixelFormatOf(PL_FMT_A8R8G8B8);
    plSurface_t *tex = nullptr;
    if (plDrawCreateSurface(draw, &d, &tex) != PL_OK) {
        *why = "cannot make a texture";
        return nullptr;
    }
    for (uint32_t l = 0; l < levels; l++) {
        plSurface_t *s = plSurfaceGetLevel(tex, l);
        plSurfaceDesc_t ld;
        if (!s || plSurfaceLock(s, &ld) != PL_OK) {
            plSurfaceRelease(tex);
            *why = "cannot fill a texture";
            return nullptr;
        }
        // Row by row, because the surface's pitch may differ from the tightly packed rows of the
        // stream.
        for (uint32_t y = 0; y < s->height; y++)
            memcpy((uint8_t *)ld.pixels + (size_t)y * ld.pitch, rd.b.data() + data[l].first + (size_t)y * s->width * 4,
                   (size_t)s->width * 4);
        plSurfaceUnlock(s);
    }
    return tex;
}

// Checks the whole stream and makes its textures up front, so plDevReplayRun can go through the
// calls repeatedly without parsing. Returns null on failure, with the reason and byte position in
// error if given.
plDevReplay_t *plDevReplayOpen(const std::vector<uint8_t> &bytes, plDraw_t *draw, std::string *error)
{
    std::string why;
    plDevReplay_t *r = new plDevReplay_t{};
    r->bytes = bytes;
    // Reads the replay's own copy, which the offsets kept in cmds refer to.
    Reader rd{r->bytes, 0, true};
    // A reason already left in why by s_replayTexture wins over the general one.
    auto fail = [&](const char *what) {
        if (why.empty())
            why = what;
        if (error)
            *error = why + " at byte " + std::to_string(rd.at);
        plDevReplayClose(r);
        return (plDevReplay_t *)nullptr;
    };
    if (bytes.size() < sizeof CAPTURE_MAGIC || memcmp(bytes.data(), CAPTURE_MAGIC, sizeof CAPTURE_MAGIC) != 0)
        return fail("not a device capture");
    rd.at = sizeof CAPTURE_MAGIC;
    r->width = rd.u32();
    r->height = rd.u32();
    r->color = (plFormatId_t)rd.u32();
    r->z = (plFormatId_t)rd.u32();
    r->inScene = rd.u32() != 0;
    if (!rd.ok || r->width < 1 || r->height < 1 || r->width > CAPTURE_MOST_SIDE || r->height > CAPTURE_MOST_SIDE)
        return fail("bad target size");
    if (r->color != PL_FMT_R5G6B5 && r->color != PL_FMT_X1R5G5B5 && r->color != PL_FMT_X8R8G8B8 &&
        r->color != PL_FMT_A8R8G8B8)
        return fail("bad target format");
    if (r->z != PL_FMT_UNKNOWN && r->z != PL_FMT_Z16 && r->z != PL_FMT_Z24S8 && r->z != PL_FMT_Z32)
        return fail("bad depth format");
    for (uint32_t &v : r->rs)
        v = rd.u32();
    for (auto &stage : r->tss)
        for (uint32_t &v : stage)
            v = rd.u32();
    for (auto &m : r->m)
        for (float &v : m)
            v = rd.f32();
    // The values of a braced list are evaluated from left to right, so the reads follow the
    // stream's order.
    r->viewport = {rd.u32(), rd.u32(), rd.u32(), rd.u32(), rd.f32(), rd.f32()};
    if (!rd.ok)
        return fail("state cut short");
    bool finished = false;
    while (rd.ok && rd.at < r->bytes.size()) {
        ReplayCmd c = {};
        c.op = r->bytes[rd.at++];
        if (finished)
            return fail("bytes after the end");
        switch (c.op) {
        case OP_FINISH:
            finished = true;
            // Goes back to the loop without storing a call; any byte that follows is then an
            // error.
            continue;
        case OP_RS:
            c.a[0] = rd.u32();
            c.a[1] = rd.u32();
            break;
        case OP_TSS:
            c.a[0] = rd.u32();
            c.a[1] = rd.u32();
            c.a[2] = rd.u32();
            break;
        case OP_XFORM:
            c.a[0] = rd.u32();
            c.data = rd.skip(64);
            break;
        case OP_VIEWPORT:
            for (int i = 0; i < 4; i++)
                c.a[i] = rd.u32();
            c.f[0] = rd.f32();
            c.f[1] = rd.f32();
            break;
        case OP_BEGIN:
        case OP_END:
            break;
        case OP_CLEAR:
            c.a[0] = rd.u32();   // has rectangles
            c.a[1] = rd.u32();
            if (c.a[1] > CAPTURE_MOST_RECTS)
                return fail("too many clear rectangles");
            c.data = rd.skip((uint64_t)c.a[1] * 16);
            c.a[2] = rd.u32();
            c.a[3] = rd.u32();
            c.f[0] = rd.f32();
            c.a[4] = rd.u32();
            break;
        case OP_TEXDATA: {
            uint32_t id = rd.u32();
            // A repeated id would overwrite the map entry and lose the reference it holds.
            if (!rd.ok || id == 0 || r->textures.count(id))
                return fail("bad texture id");
            plSurface_t *tex = s_replayTexture(draw, rd, &why);
            if (!tex)
                return fail("bad texture");
            r->textures[id] = tex;
            continue;
        }
        case OP_BIND:
            c.a[0] = rd.u32();
            c.a[1] = rd.u32();
            // The texture must come earlier in the stream than its bind, so plDevReplayRun finds
            // every id it looks up.
            if (rd.ok && (c.a[0] > 1 || (c.a[1] && !r->textures.count(c.a[1]))))
                return fail("bind of an unknown texture");
            break;
        case OP_DRAW: {
            for (int i = 0; i < 6; i++)
                c.a[i] = rd.u32();   // prim, fvf, stride, vertex count, indexed, index count
            if (rd.ok && c.a[2] != s_fvfStride(c.a[1]))
                return fail("draw with an unknown vertex format");
            size_t at = rd.skip((uint64_t)c.a[2] * c.a[3]);
            if (!rd.ok)
                return fail("draw cut short");
            // With a stride of 32 bytes, three vertices take 32 / 4 * 3 = 24 words. Offsets are
            // kept rather than pointers, because later draws may move the vector's storage.
            c.data = r->vertexWords.size();
            r->vertexWords.resize(c.data + (size_t)c.a[2] / 4 * c.a[3]);
            memcpy(r->vertexWords.data() + c.data, r->bytes.data() + at, (size_t)c.a[2] * c.a[3]);
            if (c.a[4]) {
                at = rd.skip((uint64_t)c.a[5] * 2);
                if (!rd.ok)
                    return fail("draw cut short");
                c.data2 = r->indexWords.size();
                r->indexWords.resize(c.data2 + c.a[5]);
                memcpy(r->indexWords.data() + c.data2, r->bytes.data() + at, (size_t)c.a[5] * 2);
            }
            r->draws++;
            // An indexed draw counts its indices, as these are the vertices it puts through.
            r->vertices += c.a[4] ? c.a[5] : c.a[3];
            break;
        }
        default:
            return fail("unknown call");
        }
        if (!rd.ok)
            return fail("call cut short");
        r->cmds.push_back(c);
    }
    // A stream without OP_FINISH was cut off, even if its last call is complete.
    if (!rd.ok || !finished)
        return fail("cut short");
    return r;
}

void plDevReplayTarget(const plDevReplay_t *r, uint32_t *width, uint32_t *height, plFormatId_t *color,
                       plFormatId_t *zFormat)
{
    *width = r->width;
    *height = r->height;
    *color = r->color;
    *zFormat = r->z;
}

void plDevReplayCounts(const plDevReplay_t *r, uint32_t *draws, uint64_t *vertices, uint32_t *textures)
{
    *draws = r->draws;
    *vertices = r->vertices;
    *textures = (uint32_t)r->textures.size();
}

// Draws the captured frame on dev, which must be outside a scene and have a target of the captured
// size. A failing call doesn't stop the replay; the first error among the replayed calls is
// returned at the end.
plResult_t plDevReplayRun(plDevReplay_t *r, plDevice_t *dev)
{
    if (!r || !dev || dev->inScene)
        return PL_ERR_INVALIDPARAMS;
    if (dev->target->width != r->width || dev->target->height != r->height)
        return PL_ERR_INVALIDPARAMS;
    // A replayed frame is drawn whole, however often the same one is replayed.
    plRasterFlush();
    plRasterForget(dev->target);
    // The whole state first, as the capture found it.
    for (uint32_t s = 0; s < PL_RS_SLOTS; s++)
        if (s < PL_RS_COUNT || s == PL_RS_LIGHTING)
            plDeviceSetRenderState(dev, s, r->rs[s]);
    for (uint32_t s = 0; s < 2; s++) {
        for (uint32_t t = 1; t < PL_TSS_COUNT; t++)
            if (t != PL_TSS_ADDRESS)
                plDeviceSetTextureStageState(dev, s, t, r->tss[s][t]);
        // Unbinds what an earlier run left, since the stream writes a bind only where the id
        // differs from 0 at the start.
        plDeviceSetTexture(dev, s, nullptr);
    }
    // Relies on the world, view and projection constants being consecutive, in the order the
    // header stores the matrices.
    for (uint32_t i = 0; i < 3; i++)
        plDeviceSetTransform(dev, PL_TS_WORLD + i, r->m[i]);
    plDeviceSetViewport(dev, &r->viewport);
    plResult_t first = PL_OK;
    auto note = [&](plResult_t res) {
        if (res != PL_OK && first == PL_OK)
            first = res;
    };
    if (r->inScene)
        note(plDeviceBeginScene(dev));
    const uint8_t *b = r->bytes.data();
    for (const ReplayCmd &c : r->cmds) {
        switch (c.op) {
        case OP_RS: note(plDeviceSetRenderState(dev, c.a[0], c.a[1])); break;
        case OP_TSS: note(plDeviceSetTextureStageState(dev, c.a[0], c.a[1], c.a[2])); break;
        case OP_XFORM: {
            float m[16];
            // Copied out because the matrix may start at any byte of the stream, aligned for
            // floats or not.
            memcpy(m, b + c.data, sizeof m);
            note(plDeviceSetTransform(dev, c.a[0], m));
            break;
        }
        case OP_VIEWPORT: {
            plViewport_t vp = {c.a[0], c.a[1], c.a[2], c.a[3], c.f[0], c.f[1]};
            note(plDeviceSetViewport(dev, &vp));
            break;
        }
        case OP_BEGIN: note(plDeviceBeginScene(dev)); break;
        case OP_END: note(plDeviceEndScene(dev)); break;
        case OP_CLEAR: {
            std::vector<plRect_t> rects(c.a[1]);
            for (uint32_t i = 0; i < c.a[1]; i++) {
                uint32_t v[4];
                memcpy(v, b + c.data + (size_t)i * 16, 16);
                rects[i] = {(int32_t)v[0], (int32_t)v[1], (int32_t)v[2], (int32_t)v[3]};
            }
            plRect_t none = {};
            // data() of an empty vector may be null, which would turn an empty list into no list;
            // the unused rectangle keeps the pointer non-null.
            const plRect_t *list = c.a[0] ? (rects.empty() ? &none : rects.data()) : nullptr;
            note(plDeviceClear(dev, c.a[1], list, c.a[2], c.a[3], c.f[0], c.a[4]));
            break;
        }
        case OP_BIND: note(plDeviceSetTexture(dev, c.a[0], c.a[1] ? r->textures[c.a[1]] : nullptr)); break;
        case OP_DRAW:
            if (c.a[4])
                note(plDeviceDrawIndexedPrimitive(dev, c.a[0], c.a[1], r->vertexWords.data() + c.data, c.a[3],
                                                  r->indexWords.data() + c.data2, c.a[5], 0));
            else
                note(plDeviceDrawPrimitive(dev, c.a[0], c.a[1], r->vertexWords.data() + c.data, c.a[3], 0));
            break;
        }
    }
    // A capture may end inside a scene. Closing it here leaves dev ready for another run.
    if (dev->inScene)
        note(plDeviceEndScene(dev));
    // Draws what still waits in the queue, so the target holds the finished frame on return.
    plRasterFlush();
    return first;
}
