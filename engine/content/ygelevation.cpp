// Elevation field, its file and multifractal filler, the terrain hash, tract generation and the
// shaded field image.
#include "engine/content/ygelevation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/content/y3dnoise.h"
#include "engine/y3dfastmath.h"
#include "platform/kernel/plfile.h"
#include "platform/kernel/plpath.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "runtime/yrand.h"
#include "runtime/ythread.h"

#define N YG_FIELD_SIZE
#define GRID 49

int16_t ygTerrain_Elevation[N * N];

static uint8_t s_hashTables[4][256];
static int s_hashReady;
static int s_spectrumReady;
// A generation's working samples: the field around the tract and the tile being made.
typedef struct {
    int16_t window[7][7];
    int16_t grid[GRID][GRID];   // [row][column]; index 8 is tile sample 0
} ygGenWork_t;

// A tract's light maps, locked for writing by the thread that owns the textures.
typedef struct {
    void *pixels[16];   // null for a tile without a light map or whose lock failed
    int pitch[16];
} ygLightMapLocks_t;

static void s_Spectrum(void)
{
    if (!s_spectrumReady) {
        Y3D_NoiseSetSpectrum(0.25, 2.0);
        s_spectrumReady = 1;
    }
}

static int s_Wrap(int v)
{
    return v & (N - 1);
}

// Runs work(arg) on this thread and on up to `helpers` helper threads of the thread layer (fewer
// where it gives fewer, none on one processor), and returns once every run has returned. The runs
// share their work out through arg; nothing else may be touched from a helper.
static void s_RunShared(ytThreadFunc_t work, void *arg, int helpers)
{
    int want = std::min(helpers, (int)std::thread::hardware_concurrency() - 1);
    want = std::max(0, std::min(want, YG_GENERATE_HELPERS));
    ytThreadId_t started[YG_GENERATE_HELPERS];
    int n = 0;
    while (n < want && (started[n] = ytCreateThread(work, arg)) != 0)
        n++;
    work(arg);
    for (int h = 0; h < n; h++)
        ytJoinThread(started[h], -1);
}

namespace {
// A field read from bytes in memory, 64 rows at a time by whichever thread is free.
struct FieldShare {
    const uint8_t *bytes;
    std::atomic<int> next;
};
}   // namespace

static uint32_t s_FieldRows(void *arg)
{
    FieldShare *share = (FieldShare *)arg;
    const int rows = 64;
    for (int row; (row = share->next.fetch_add(rows)) < N;) {
        const uint8_t *in = share->bytes + (size_t)row * N * 2;
        int16_t *out = ygTerrain_Elevation + (size_t)row * N;
        for (int i = 0; i < rows * N; i++)
            out[i] = (int16_t)(uint16_t)(ybGetU16(in + 2 * i) + 32768);
    }
    return 0;
}

int ygTerrainReadElevation(YDIR *dir, const char *member)
{
    YDIRFILE *f = member ? YDIR_FileOpen(dir, member, "rb") : nullptr;
    if (!f) {
        ylLogWrite(YL_WARNING, "ygTerrainReadElevation: no elevation data \"%s\"\n", member ? member : "");
        return 0;
    }
    // The member's size first, so that a short one leaves the field as it was.
    size_t size = YDIR_FileSeek(f, 0, SEEK_END) == 0 ? (size_t)YDIR_FileTell(f) : 0;
    YDIR_FileSeek(f, 0, SEEK_SET);
    if (size < YG_FIELD_BYTES) {
        YDIR_FileClose(f);
        ylLogWrite(YL_ERROR, "ygTerrainReadElevation: \"%s\" is short (%zu bytes); field unchanged\n", member, size);
        return 0;
    }
    // A member in memory is read where it lies, its rows shared out among threads.
    if (f->inMemory && f->buffer) {
        FieldShare share{f->buffer, {0}};
        s_RunShared(s_FieldRows, &share, YG_GENERATE_HELPERS);
        YDIR_FileClose(f);
        return 1;
    }
    // Rows go straight into the field through one small buffer: the 8 MB are copied once.
    static const int rowsPerRead = 32;
    static uint8_t raw[rowsPerRead * N * 2];
    size_t got = 0;
    for (int row = 0; row < N; row += rowsPerRead) {
        size_t n = YDIR_FileRead(raw, 1, sizeof raw, f);
        got += n;
        if (n != sizeof raw)
            break;
        int16_t *out = ygTerrain_Elevation + row * N;
        for (int i = 0; i < rowsPerRead * N; i++)
            out[i] = (int16_t)(uint16_t)(ybGetU16(raw + 2 * i) + 32768);
    }
    YDIR_FileClose(f);
    if (got != YG_FIELD_BYTES) {
        // Read failed part-way (the size said otherwise): the field holds what was read.
        ylLogWrite(YL_ERROR, "ygTerrainReadElevation: \"%s\" is short (%zu bytes)\n", member, got);
        return 0;
    }
    return 1;
}

int ygTerrainWriteElevation(const char *path)
{
    if (!path || !*path)
        return 0;
    std::string target = plPathResolve(path), tmp;
    size_t slash = target.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash ? slash : 1);
    plFile_t fd = plFileTempCreate(folder.c_str(), &tmp);
    if (fd == PL_FILE_NONE)
        return 0;
    plFileClose(fd);
    uint8_t *raw = (uint8_t *)malloc(YG_FIELD_BYTES);
    FILE *out = raw ? fopen(tmp.c_str(), "wb") : nullptr;
    int ok = out != nullptr;
    if (ok) {
        for (int i = 0; i < N * N; i++) {
            uint16_t v = (uint16_t)((uint16_t)ygTerrain_Elevation[i] + 32768u);
            ybPutU16(raw + 2 * i, v);
        }
        ok = fwrite(raw, 1, YG_FIELD_BYTES, out) == YG_FIELD_BYTES && plFileCommit(out) == 0;
    }
    free(raw);
    if (out && fclose(out) != 0)
        ok = 0;
    if (!ok || plFileRename(tmp.c_str(), target.c_str()) != 0) {
        plFileDelete(tmp.c_str());
        ylLogWrite(YL_ERROR, "ygTerrainWriteElevation: cannot write \"%s\"\n", path);
        return 0;
    }
    return 1;
}

void ygTerrainGenerateElevation(float x0, float y0, float spacing, float scale, float amplitude, float base,
                                int32_t octaves, uint32_t seed)
{
    s_Spectrum();
    Y3D_NoiseInit(seed);
    float inv = scale == 0.0f ? 1.0f : 1.0f / scale;
    float step = spacing * inv * 32.0f;
    for (int r = 0; r < N; r++)
        for (int c = 0; c < N; c++) {
            float p[3] = {x0 * inv + (float)c * step, y0 * inv + (float)r * step, 0.5f};
            double v = std::trunc(Y3D_NoiseMultifractal(p, octaves, 0.7) * amplitude + base);
            // Out-of-range values saturate rather than wrap round to the other end.
            if (!(v >= -32768.0))
                v = -32768.0;
            if (v > 32767.0)
                v = 32767.0;
            ygTerrain_Elevation[r * N + c] = (int16_t)v;
        }
}

void ygTerrainHashShuffle(uint8_t tables[4][256])
{
    for (int t = 0; t < 4; t++)
        for (int k = 0; k < 256; k++)
            tables[t][k] = (uint8_t)k;
    // One pass: at each k the four tables take their swaps in turn, so every generated landscape
    // depends on this exact order of rand() calls.
    for (int k = 255; k > 0; k--) {
        for (int t = 0; t < 4; t++) {
            int j = yrRand() & 255;
            uint8_t swap = tables[t][k];
            tables[t][k] = tables[t][j];
            tables[t][j] = swap;
        }
    }
}

uint32_t ygTerrainHash(uint32_t x, uint32_t y)
{
    if (!s_hashReady) {
        ygTerrainHashShuffle(s_hashTables);
        s_hashReady = 1;
    }
    uint32_t xs = (uint32_t)s_hashTables[0][x & 255] | (uint32_t)s_hashTables[1][(x >> 8) & 255] << 8 |
                  (uint32_t)s_hashTables[2][(x >> 16) & 255] << 16 | (uint32_t)s_hashTables[3][x >> 24] << 24;
    uint32_t ys = (uint32_t)s_hashTables[3][y & 255] | (uint32_t)s_hashTables[2][(y >> 8) & 255] << 8 |
                  (uint32_t)s_hashTables[1][(y >> 16) & 255] << 16 | (uint32_t)s_hashTables[0][y >> 24] << 24;
    uint32_t n = xs + 57u * ys;
    n ^= n << 13;
    return (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
}

static int s_Displace(int value, int range, int hx, int hy)
{
    if (range < 1)
        return value;
    return value - (range >> 1) + (int)(ygTerrainHash((uint32_t)hx, (uint32_t)hy) % (uint32_t)range);
}

static void s_Sun(float sun[3])
{
    sun[0] = 1.0f;
    sun[1] = 0.5f;
    sun[2] = 1.0f;
    Y3D_Vec3Normalize(sun);
}

// Normal from the two height differences (already scaled) and the brightness 70..255 of the sample.
static int s_Light(float dx, float dy, uint32_t hash, const float sun[3], float normal[3])
{
    float nz = Y3D_FastInvSqrt(dx * dx + dy * dy + 1.0f);
    normal[0] = dx * nz;
    normal[1] = dy * nz;
    normal[2] = nz;
    float light = normal[0] * sun[0] + normal[1] * sun[1] + normal[2] * sun[2] + (float)(hash & 255) / 1023.0f;
    if (light < 0)
        return 70;
    if (light > 1)
        return 255;
    return 70 - (int)(light * -185.0f);
}

static int s_Min4(int a, int b, int c, int d)
{
    return std::min(std::min(a, b), std::min(c, d));
}
static int s_Max4(int a, int b, int c, int d)
{
    return std::max(std::max(a, b), std::max(c, d));
}

static void s_GenerateTile(ygGenWork_t *w, ygTract_t *tract, ygTile_t *tile, void *pixels, int pitch, int i, int j,
                           float x, float y, float s, float k, ygTerrainRules_t *rules, int slot, const float sun[3])
{
    int16_t(*window)[7] = w->window;
    int16_t(*grid)[GRID] = w->grid;
    int R = 4;
    float W = YG_NO_WATER;
    if (rules && slot >= 0 && slot < YG_RULE_SLOTS) {
        R = rules->slots[slot].roughness;
        W = rules->slots[slot].waterLevel;
    }
    if (R < 1)
        R = 1;   // the divisor is used in integer divisions
    tile->waterLevel = W;
    int hx = (int)(i * 32 + x / s - 8);
    int hy = (int)(j * 32 + y / s - 8);

    // Seed points at tile samples -8, 8, 24, 40 from the window around the tile.
    for (int a = 0; a < 4; a++)
        for (int b = 0; b < 4; b++) {
            int nr = a < 2 ? j + 1 : j + 2, orow = (a & 1) ? nr + 1 : nr - 1;
            int nc = b < 2 ? i + 1 : i + 2, ocol = (b & 1) ? nc + 1 : nc - 1;
            int nn = window[nr][nc], no = window[nr][ocol], on = window[orow][nc], oo = window[orow][ocol];
            int value = (9 * nn + 3 * no + 3 * on + oo) >> 4;
            int range = (s_Max4(nn, no, on, oo) - s_Min4(nn, no, on, oo)) / R;
            grid[16 * a][16 * b] = (int16_t)s_Displace(value, range, hx + 16 * b, hy + 16 * a);
        }

    // Corner-cutting subdivision with shrinking displacement.
    int step = 16, offset = 0, cells = 3;
    for (int level = 0; level < 3; level++) {
        R++;
        int q = step / 4;
        for (int cr = 0; cr < cells; cr++)
            for (int cc = 0; cc < cells; cc++) {
                int r0 = offset + cr * step, c0 = offset + cc * step;
                int A = grid[r0][c0], B = grid[r0][c0 + step];
                int C = grid[r0 + step][c0], D = grid[r0 + step][c0 + step];
                int range = (s_Max4(A, B, C, D) - s_Min4(A, B, C, D)) / R;
                struct {
                    int row, col, value;
                } pts[4] = {{r0 + q, c0 + q, (9 * A + 3 * B + 3 * C + D) >> 4},
                            {r0 + q, c0 + 3 * q, (9 * B + 3 * A + 3 * D + C) >> 4},
                            {r0 + 3 * q, c0 + q, (9 * C + 3 * A + 3 * D + B) >> 4},
                            {r0 + 3 * q, c0 + 3 * q, (9 * D + 3 * B + 3 * C + A) >> 4}};
                for (auto &p : pts)
                    grid[p.row][p.col] = (int16_t)s_Displace(p.value, range, hx + p.col, hy + p.row);
            }
        offset += step / 4;
        step /= 2;
        cells = 2 * cells - 1;
    }

    // The remaining samples by plain averaging.
    for (int r = 8; r <= 40; r += 2)
        for (int c = 8; c <= 40; c += 2)
            grid[r][c] = (int16_t)((grid[r - 1][c - 1] + grid[r - 1][c + 1] + grid[r + 1][c - 1] +
                                      grid[r + 1][c + 1]) >> 2);
    for (int r = 8; r <= 40; r += 2)
        for (int c = 9; c <= 39; c += 2)
            grid[r][c] =
                (int16_t)((grid[r - 1][c] + grid[r + 1][c] + grid[r][c - 1] + grid[r][c + 1]) >> 2);
    for (int r = 9; r <= 39; r += 2)
        for (int c = 8; c <= 40; c += 2)
            grid[r][c] =
                (int16_t)((grid[r - 1][c] + grid[r + 1][c] + grid[r][c - 1] + grid[r][c + 1]) >> 2);
    for (int r = 8; r <= 40; r += 2) {
        grid[r][7] = (int16_t)((grid[r - 1][7] + grid[r + 1][7]) >> 1);
        grid[r][41] = (int16_t)((grid[r - 1][41] + grid[r + 1][41]) >> 1);
    }
    for (int c = 8; c <= 40; c += 2) {
        grid[7][c] = (int16_t)((grid[7][c - 1] + grid[7][c + 1]) >> 1);
        grid[41][c] = (int16_t)((grid[41][c - 1] + grid[41][c + 1]) >> 1);
    }

    // Light map: slope light plus a little hashed grain, times the rule colour.
    if (pixels) {
        int green5 = tile->lightMap->pixelFormat.channels.c[1].bits == 5;
        for (int ty = 0; ty < YG_TILE_TEXELS; ty++) {
            uint16_t *row = (uint16_t *)((uint8_t *)pixels + (size_t)ty * pitch);
            for (int tx = 0; tx < YG_TILE_TEXELS; tx++) {
                int gr = 8 + ty, gc = 8 + tx;
                float dx = (float)(grid[gr][gc - 1] - grid[gr][gc + 1]) * k;
                float dy = (float)(grid[gr - 1][gc] - grid[gr + 1][gc]) * k;
                float normal[3], color[3];
                int bright = s_Light(dx, dy, ygTerrainHash((uint32_t)(hx + 8 + tx), (uint32_t)(hy + 8 + ty)), sun,
                                     normal);
                ygTerrainRulesColor(rules, slot, color, i * 32 + tx, j * 32 + ty, normal, (float)grid[gr][gc]);
                uint32_t cr = (uint32_t)(color[0] * bright / 255.0f);
                uint32_t cg = (uint32_t)(color[1] * bright / 255.0f);
                uint32_t cb = (uint32_t)(color[2] * bright / 255.0f);
                row[tx] = green5 ? (uint16_t)((cr >> 3) << 10 | (cg >> 3) << 5 | (cb >> 3))
                                 : (uint16_t)((cr >> 3) << 11 | (cg >> 2) << 5 | (cb >> 3));
            }
        }
    }

    // Heights.
    tile->minHeight = 1e38f;
    tile->maxHeight = -1e38f;
    for (int sy = 0; sy < YG_TILE_SAMPLES; sy++)
        for (int sx = 0; sx < YG_TILE_SAMPLES; sx++) {
            int16_t h = grid[8 + sy][8 + sx];
            tile->samples[sy * YG_TILE_SAMPLES + sx].height = h;
            tile->minHeight = std::min(tile->minHeight, (float)h);
            tile->maxHeight = std::max(tile->maxHeight, (float)h);
        }
    tract->minHeight = std::min(tract->minHeight, tile->minHeight);
    tract->maxHeight = std::max(tract->maxHeight, tile->maxHeight);
    tile->flags |= YG_TILE_EDGES;
    ygTileComputeErrors(tile);
}

static void s_LockLightMaps(ygTract_t *tract, ygLightMapLocks_t *locks)
{
    for (int k = 0; k < 16; k++) {
        Y3DTEXTURE *map = tract->tiles[k].lightMap;
        locks->pixels[k] = nullptr;
        locks->pitch[k] = 0;
        if (map && !Y3D_TextureLockWrite(map, 0, &locks->pixels[k], &locks->pitch[k]))
            locks->pixels[k] = nullptr;
    }
}

static void s_UnlockLightMaps(ygTract_t *tract, const ygLightMapLocks_t *locks)
{
    for (int k = 0; k < 16; k++)
        if (locks->pixels[k])
            Y3D_TextureUnlock(tract->tiles[k].lightMap, 0);
}

// The tract's samples and tiles into its locked light maps. Touches nothing but the tract, the
// light maps' pixels and the work record, and reads only the field, the rules and the hash's
// tables (made before), so that tracts can be made side by side.
static void s_GenerateTract(ygGenWork_t *w, ygTract_t *tract, float x, float y, float spacing,
                            ygTerrainRules_t *rules, int slot, const ygLightMapLocks_t *locks)
{
    tract->minHeight = 1e38f;
    tract->maxHeight = -1e38f;
    float k = 0.5f / spacing;
    int X0 = (int)(x / (32.0f * spacing)), Y0 = (int)(y / (32.0f * spacing));
    for (int r = 0; r < 7; r++)
        for (int c = 0; c < 7; c++)
            w->window[r][c] = ygTerrain_Elevation[s_Wrap(Y0 - 1 + r) * N + s_Wrap(X0 - 1 + c)];
    float sun[3];
    s_Sun(sun);
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            s_GenerateTile(w, tract, &tract->tiles[j * 4 + i], locks->pixels[j * 4 + i], locks->pitch[j * 4 + i], i,
                           j, x, y, spacing, k, rules, slot, sun);
}

void ygTractGenerate(ygTract_t *tract, float x, float y, float spacing, ygTerrainRules_t *rules, int slot)
{
    if (!tract || !(spacing > 0))
        return;
    s_Spectrum();
    static ygGenWork_t work;
    ygLightMapLocks_t locks;
    s_LockLightMaps(tract, &locks);
    s_GenerateTract(&work, tract, x, y, spacing, rules, slot, &locks);
    s_UnlockLightMaps(tract, &locks);
}

namespace {
// The tracts of one ygTractGenerateMany, taken one at a time by whichever thread is free.
struct GenShare {
    const ygTractJob_t *jobs;
    const ygLightMapLocks_t *locks;
    int count;
    float spacing;
    ygTerrainRules_t *rules;
    std::atomic<int> next;
};
}   // namespace

static uint32_t s_GenerateShare(void *arg)
{
    GenShare *share = (GenShare *)arg;
    ygGenWork_t work;
    for (int i; (i = share->next.fetch_add(1)) < share->count;) {
        const ygTractJob_t &job = share->jobs[i];
        if (job.tract)
            s_GenerateTract(&work, job.tract, job.x, job.y, share->spacing, share->rules, job.slot, &share->locks[i]);
    }
    return 0;
}

void ygTractGenerateMany(const ygTractJob_t *jobs, int count, float spacing, ygTerrainRules_t *rules)
{
    if (!jobs || count <= 0 || !(spacing > 0))
        return;
    int tracts = 0;
    for (int i = 0; i < count; i++)
        tracts += jobs[i].tract != nullptr;
    if (tracts == 0)
        return;
    // What the first generation would make on its first use, made here on the calling thread and
    // at the same point of the random sequence.
    s_Spectrum();
    ygTerrainHash(0, 0);
    std::vector<ygLightMapLocks_t> locks((size_t)count);
    for (int i = 0; i < count; i++)
        if (jobs[i].tract)
            s_LockLightMaps(jobs[i].tract, &locks[(size_t)i]);
    GenShare share{jobs, locks.data(), count, spacing, rules, {0}};
    s_RunShared(s_GenerateShare, &share, tracts - 1);
    for (int i = 0; i < count; i++)
        if (jobs[i].tract)
            s_UnlockLightMaps(jobs[i].tract, &locks[(size_t)i]);
}

void ygTerrainShadeImage(uint8_t *image, ygTerrainRules_t *rules, const uint8_t *slotMap)
{
    if (!image)
        return;
    float sun[3];
    s_Sun(sun);
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            // Neighbours past the field's edges come from the opposite edge, as in generation.
            float dx = (float)(ygTerrain_Elevation[y * N + s_Wrap(x - 1)] - ygTerrain_Elevation[y * N + s_Wrap(x + 1)]) / 64.0f;
            float dy = (float)(ygTerrain_Elevation[s_Wrap(y - 1) * N + x] - ygTerrain_Elevation[s_Wrap(y + 1) * N + x]) / 64.0f;
            float normal[3], color[3];
            int bright = s_Light(dx, dy, ygTerrainHash((uint32_t)x, (uint32_t)y), sun, normal);
            int slot = slotMap ? slotMap[(y / 4) * YG_SLOTMAP_SIZE + x / 4] : 0;
            ygTerrainRulesColor(rules, slot, color, x, y, normal, (float)ygTerrain_Elevation[y * N + x]);
            uint8_t *out = image + ((size_t)y * N + x) * 3;
            for (int c = 0; c < 3; c++)
                out[c] = (uint8_t)(color[c] * bright / 255.0f);
        }
}
