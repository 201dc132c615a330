// Type data of sound sources, palettes, lights and paths, and the shared name and whole-file readers.
#include "world/ygobjdata.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/y3dengine.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "world/ygdataio.h"
#include "world/ygwave.h"

// A null result has two kinds of cause, and tooLong tells them apart: 1 when the length was
// refused before anything was read, 0 when the allocation or the read failed. The length is signed
// so that a negative stored length reaches the check. Length 0 gives an allocated empty string,
// not null. The caller frees the result.
char *ygDataReadName(yfFile_t *f, long length, long max, int *tooLong)
{
    *tooLong = length < 0 || length > max;
    if (*tooLong)
        return nullptr;
    char *text = (char *)malloc((size_t)length + 1);
    if (!text)
        return nullptr;
    if (!ygDataRead(f, text, (size_t)length)) {
        free(text);
        return nullptr;
    }
    text[length] = '\0';
    return text;
}

// Three results: 1 when the whole file was read, 0 when the name is null or empty or the file did
// not open, -1 when it opened but its size or bytes could not be had. Callers must compare with 1,
// since -1 also counts as true. After -1 the string may already have been resized.
int ygDataReadFile(const char *name, std::string *out)
{
    yfFile_t *f = name && *name ? yfFMOpen(name) : nullptr;
    if (!f)
        return 0;
    int64_t size = yfFileGetSize(f);
    int ok = size >= 0;
    if (ok) {
        out->assign((size_t)size, '\0');
        ok = ygDataRead(f, out->data(), (size_t)size);
    }
    yfFileClose(f);
    return ok ? 1 : -1;
}

// ---- sound sources ----

ygSoundSource_t *ygNewSoundSource(void)
{
    // The zeroed record has null names and handle 0, which lets ygFreeSound take a record that was
    // only partly read.
    ygSoundSource_t *s = (ygSoundSource_t *)calloc(1, sizeof *s);
    if (s) {
        s->vectors[2][0] = 100000.0f;
        s->vectors[2][1] = 100000.0f;
        s->vectors[2][2] = 1.0f;
        s->vectors[3][0] = 360.0f;
    }
    return s;
}

// One i16-prefixed name. 0 after the matching log line.
static int s_ReadSoundName(yfFile_t *f, const char *name, const char *what, char **out)
{
    uint16_t raw;
    if (!ygDataReadU16(f, &raw)) {
        ylLogWrite(1, "ygReadSound: could not read %s len: %s", what, name);
        return 0;
    }
    // The length goes through int16_t, so a stored 0xFFFF becomes -1 and is refused as negative.
    int tooLong;
    *out = ygDataReadName(f, (int16_t)raw, YG_DATA_NAME_MAX, &tooLong);
    if (!*out) {
        if (tooLong)
            ylLogWrite(1, "ygReadSound: bad %s len %d: %s", what, (int)(int16_t)raw, name);
        else
            ylLogWrite(1, "ygReadSound: could not read %s: %s", what, name);
        return 0;
    }
    return 1;
}

// The wave file's bytes through the file manager, opened in the mixer from memory.
static plSoundWave_t s_OpenWave(const char *wave)
{
    // Returns 0 whether the file, the parse or the mixer failed; ygReadSound logs one message for
    // all of these.
    std::string bytes;
    ygWave_t w;
    if (ygDataReadFile(wave, &bytes) != 1 || ygWaveParse((const uint8_t *)bytes.data(), bytes.size(), &w) != YG_WAVE_OK)
        return 0;
    return ygWaveOpen(ygEngine.sound, &w);
}

// ok chains the steps: after the first failure the later reads are skipped, so the stream is not
// read out of step and one cause is logged. Every path with an open file closes it once, before
// the wave is looked up.
ygSoundSource_t *ygReadSound(const char *name, yfFile_t *f)
{
    if (!f) {
        ylLogWrite(1, "ygReadSound: NULL input file %s", name);
        return nullptr;
    }
    ygSoundSource_t *s = ygNewSoundSource();
    if (!s) {
        ylLogWrite(1, "ygReadSound: could not allocate sound %s", name);
        yfFileClose(f);
        return nullptr;
    }
    int ok = s_ReadSoundName(f, name, "name", &s->wave);
    char *target = nullptr;
    ok = ok && s_ReadSoundName(f, name, "target", &target);
    // An empty target is kept as null, while wave and owner keep their empty strings. The else
    // branch also runs after a failed read, when target may still be null, which free accepts.
    if (ok && *target)
        s->target = target;
    else
        free(target);
    ok = ok && s_ReadSoundName(f, name, "owner", &s->owner);
    if (ok && !ygDataReadU8(f, &s->kind)) {
        ylLogWrite(1, "ygReadSound: could not read typ: %s", name);
        ok = 0;
    }
    // Fills the four rows of three floats in one read, row after row.
    if (ok && !ygDataReadF32s(f, &s->vectors[0][0], 12)) {
        ylLogWrite(1, "ygReadSound: could not read parameters: %s", name);
        ok = 0;
    }
    yfFileClose(f);
    if (ok) {
        // Reached only with a non-null wave name. An empty one makes ygDataReadFile return 0, so a
        // sound without a wave name is refused here.
        s->handle = s_OpenWave(s->wave);
        if (!s->handle) {
            ylLogWrite(1, "ygReadSound: could not read wave file %s", s->wave);
            ok = 0;
        }
    }
    if (!ok) {
        ygFreeSound(s);
        return nullptr;
    }
    s->state = 0;
    return s;
}

// Cuts a name at 255 bytes, so the reader's limit accepts what is written: a 300-byte name is
// stored as length 255 and its first 255 bytes. Null is stored as length 0, which reads back as
// null for the target.
static void s_AppendSoundName(std::string &out, const char *text)
{
    size_t n = text ? strnlen(text, YG_DATA_NAME_MAX) : 0;
    ybAppendU16(out, (uint16_t)n);
    out.append(text ? text : "", n);
}

int ygWriteSound(ygSoundSource_t *s, yfFile_t *f)
{
    if (!f) {
        ylLogWrite(1, "ygWriteSound: NULL output file");
        return 0;
    }
    if (!s) {
        ylLogWrite(1, "ygWriteSound: invalid sound source data");
        yfFileClose(f);
        return 0;
    }
    // The record is gathered in memory and handed to the file in one flush, so a single check
    // covers all fields.
    std::string out;
    s_AppendSoundName(out, s->wave);
    s_AppendSoundName(out, s->target);
    s_AppendSoundName(out, s->owner);
    out.push_back((char)s->kind);
    ygDataAppendF32s(out, &s->vectors[0][0], 12);
    int ok = ygDataFlush(f, out);
    if (!ok)
        ylLogWrite(1, "ygWriteSound: error writing position/vector data");
    yfFileClose(f);
    return ok;
}

void ygFreeSound(ygSoundSource_t *s)
{
    if (!s) {
        ylLogWrite(1, "ygFreeSound: invalid sound source data");
        return;
    }
    // Handle 0 means no wave was opened, as after a read that failed early. Any other handle goes
    // back to the mixer s_OpenWave used, so that mixer must still exist.
    if (s->handle)
        plSoundFreeWave(ygEngine.sound, s->handle);
    free(s->wave);
    free(s->target);
    free(s->owner);
    free(s);
}

// ---- palettes ----

Y3DPALETTE *ygNewPalette(void)
{
    // With a context the palette takes the channel layout of its RGBA format; otherwise the layout
    // below is built by hand.
    if (ygEngine.rgbaFormat && ygEngine.rgbaFormat->pixelFormat)
        return Y3D_PaletteCreate(&ygEngine.rgbaFormat->pixelFormat->channels);
    Y3DCHANNELS eight = {};
    for (int c = 0; c < 4; c++) {
        // Gives shifts 16, 8, 0 and 24 for c = 0 to 3, so the red mask is 0xff0000 and the alpha
        // mask 0xff000000.
        uint32_t shift = c == 3 ? 24 : 16 - 8 * c;   // red, green, blue, alpha
        eight.c[c] = {8, 0, shift, 0xffu << shift};
    }
    return Y3D_PaletteCreate(&eight);
}

Y3DPALETTE *ygReadPalette(const char *, yfFile_t *f)
{
    Y3DPALETTE *p = ygNewPalette();
    if (!p) {
        ylLogWrite(1, "ygReadPalette:  couldn't create palette\n");
        yfFileClose(f);
        return nullptr;
    }
    static const char *const fields[5] = {"index", "red", "green", "blue", "alpha"};
    // Each record names its own entry in b[0], so the loop counter only counts records. An index
    // that never appears keeps what ygNewPalette gave it.
    for (int i = 0; i < 256; i++) {
        uint8_t b[5];
        // Reading byte by byte lets the log line name the field that failed.
        for (int k = 0; k < 5; k++)
            if (!ygDataReadU8(f, &b[k])) {
                ylLogWrite(1, "ygReadPalette: failed to read %s\n", fields[k]);
                ygFreePalette(p);
                yfFileClose(f);
                return nullptr;
            }
        Y3D_PaletteSetEntry(p, b[0], b[1], b[2], b[3], b[4]);
    }
    yfFileClose(f);
    return p;
}

int ygWritePalette(Y3DPALETTE *p, yfFile_t *f)
{
    if (!f || !p) {
        ylLogWrite(1, "ygWritePalette: no file\n");
        yfFileClose(f);
        return 0;
    }
    std::string out;
    for (int i = 0; i < 256; i++) {
        out.push_back((char)i);
        for (int c = 0; c < 4; c++) {
            // Colours are floats with 1.0 as full. The clamp comes before the cast because
            // converting an out-of-range float to uint8_t is undefined; the fraction is dropped,
            // so 0.5 gives 127.5 and is stored as 127, and 1.2 is stored as 255.
            float v = p->colour[i][c] * 255.0f;
            out.push_back((char)(uint8_t)(v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f));
        }
    }
    int ok = ygDataFlush(f, out);
    if (!ok)
        ylLogWrite(1, "ygWritePalette: failed to write index\n");
    yfFileClose(f);
    return ok;
}

void ygFreePalette(Y3DPALETTE *p)
{
    Y3D_PaletteFree(p);
}

// ---- lights ----

ygLight_t *ygNewLight(void)
{
    return (ygLight_t *)calloc(1, sizeof(ygLight_t));
}

ygLight_t *ygReadLight(const char *name, yfFile_t *f)
{
    if (!f) {
        ylLogWrite(1, "ygReadLight: ?invalid input file...\n");
        return nullptr;
    }
    ygLight_t *l = ygNewLight();
    if (!l) {
        ylLogWrite(1, "ygReadLight: ?cannot create a new light source...\n");
        yfFileClose(f);
        return nullptr;
    }
    // A short read drops the record and nulls l, so success and failure share the close and return
    // below.
    if (!ygDataReadU32(f, &l->kind) || !ygDataReadF32s(f, l->values, 12)) {
        ylLogWrite(1, "ygReadLight: ?error reading \"%s\"...\n", name);
        free(l);
        l = nullptr;
    }
    yfFileClose(f);
    return l;
}

int ygWriteLight(ygLight_t *l, yfFile_t *f)
{
    if (!f) {
        ylLogWrite(1, "ygWriteLight: ?invalid output file...\n");
        return 0;
    }
    if (!l) {
        ylLogWrite(1, "ygWriteLight: ?invalid light source data...\n");
        yfFileClose(f);
        return 0;
    }
    std::string out;
    ybAppendU32(out, l->kind);
    ygDataAppendF32s(out, l->values, 12);
    int ok = ygDataFlush(f, out);
    if (!ok)
        ylLogWrite(1, "ygWriteLight: ?error writing light source data...\n");
    yfFileClose(f);
    return ok;
}

void ygFreeLight(ygLight_t *l)
{
    free(l);
}

// ---- paths ----

ygPath_t *ygNewPath(void)
{
    return (ygPath_t *)calloc(1, sizeof(ygPath_t));
}

// Appends points in file order. On failure the points already linked stay on the path, and
// ygReadPath frees them through ygFreePath.
static int s_ReadPathPoints(ygPath_t *p, yfFile_t *f, uint16_t count)
{
    for (uint16_t i = 0; i < count; i++) {
        ygPathPoint_t *pt = (ygPathPoint_t *)malloc(sizeof *pt);
        if (!pt) {
            ylLogWrite(1, "ygReadPath: ?cannot create a new point...\n");
            return 0;
        }
        // Reads P_X, P_Y, P_Z and P_T in one go, which relies on the four floats lying next to
        // each other in ygPathPoint_t.
        if (!ygDataReadF32s(f, &pt->P_X, 4)) {
            ylLogWrite(1, "ygReadPath: ?error reading point data...\n");
            free(pt);
            return 0;
        }
        // The new head is checked before it is stored, so a failed append does not lose the list
        // built so far. Until the append succeeds, the point belongs to this function and must be
        // freed here.
        listCell_t *head = listAppend(pt, p->points);
        if (!head) {
            ylLogWrite(1, "ygReadPath: ?cannot create a new point...\n");
            free(pt);
            return 0;
        }
        p->points = head;
    }
    return 1;
}

ygPath_t *ygReadPath(const char *, yfFile_t *f)
{
    if (!f) {
        ylLogWrite(1, "ygReadPath: ?invalid input file...\n");
        return nullptr;
    }
    ygPath_t *p = ygNewPath();
    if (!p) {
        ylLogWrite(1, "ygReadPath: ?cannot create a new path...\n");
        yfFileClose(f);
        return nullptr;
    }
    uint16_t count = 0;
    // ok is assigned again in the else-if below, so a failure in either step is logged once and
    // stops the points from being read. A count of 0 is valid and leaves an empty list.
    int ok = ygDataReadU8(f, &p->kind) && ygDataReadU8(f, &p->closed) && ygDataReadF32s(f, p->params, 2);
    if (!ok)
        ylLogWrite(1, "ygReadPath: ?error reading path control data...\n");
    else if (!(ok = ygDataReadU16(f, &count)))
        ylLogWrite(1, "ygReadPath: ?error reading number of points...\n");
    ok = ok && s_ReadPathPoints(p, f, count);
    yfFileClose(f);
    if (!ok) {
        ygFreePath(p);
        return nullptr;
    }
    // An empty path has no ends to compare. The test can only set closed, never clear the stored
    // flag, and it ignores P_T: ends at x = 1.0 and 1.000001 with equal y and z close the path.
    if (p->points) {
        const ygPathPoint_t *a = (const ygPathPoint_t *)p->points->item;
        const ygPathPoint_t *b = (const ygPathPoint_t *)listNth(listLength(p->points) - 1, p->points);
        if (fabsf(a->P_X - b->P_X) < 1e-5f && fabsf(a->P_Y - b->P_Y) < 1e-5f && fabsf(a->P_Z - b->P_Z) < 1e-5f)
            p->closed = 1;
    }
    return p;
}

int ygWritePath(ygPath_t *p, yfFile_t *f)
{
    if (!f) {
        ylLogWrite(1, "ygWritePath: ?invalid output file...\n");
        return 0;
    }
    int count = p ? listLength(p->points) : 0;
    // The count is stored in 16 bits, so a longer list is refused: 70000 points would be written
    // as 4464. A null path has count 0 and is caught by the same test.
    if (!p || count > 65535) {
        ylLogWrite(1, "ygWritePath: ?invalid path...\n");
        yfFileClose(f);
        return 0;
    }
    std::string out;
    out.push_back((char)p->kind);
    out.push_back((char)p->closed);
    ygDataAppendF32s(out, p->params, 2);
    ybAppendU16(out, (uint16_t)count);
    // Follows list order, which is the order ygReadPath appends in, so points keep their order
    // through a write and a read.
    for (listCell_t *c = p->points; c; c = c->next)
        ygDataAppendF32s(out, &((ygPathPoint_t *)c->item)->P_X, 4);
    int ok = ygDataFlush(f, out);
    if (!ok)
        ylLogWrite(1, "ygWritePath: ?error writing point data...\n");
    yfFileClose(f);
    return ok;
}

void ygFreePath(ygPath_t *p)
{
    if (!p)
        return;
    // With a work array the points are not freed one by one; only the cells and the array are.
    // Paths from ygReadPath start with work null, and their points were allocated singly, so they
    // take the other branch.
    if (p->work) {
        listFree(p->points, nullptr);
        free(p->work);
    } else {
        listFree(p->points, free);
    }
    free(p);
}
