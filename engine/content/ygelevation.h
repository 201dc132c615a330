// The world's coarse elevation field (2048 x 2048 heights, one per tile corner, wrapping in both
// directions), its "elevdata.raw" file, a multifractal filler, the coordinate hash the terrain
// varies by, the tract generator that turns the field into lit, rule-coloured tiles, and the
// shaded map image of the whole field. Main thread only (the helpers of ygTractGenerateMany work
// beside it while it waits for them).
#pragma once
#include <cstdint>

#include "engine/content/ydir.h"
#include "engine/content/ygterrainrules.h"
#include "engine/content/ygtract.h"

#define YG_FIELD_SIZE 2048
#define YG_FIELD_BYTES (YG_FIELD_SIZE * YG_FIELD_SIZE * 2)
#define YG_SLOTMAP_SIZE 512

// Heights in world units, row-major, row = y.
extern int16_t ygTerrain_Elevation[YG_FIELD_SIZE * YG_FIELD_SIZE];

// Reads the field from the member; 1 on success, 0 (logged) when it cannot be opened or is short,
// and then the field is unchanged (a read that fails part-way leaves the rows read before it). A
// member of an in-memory directory is converted where it lies, its rows shared out among helper
// threads of the thread layer as ygTractGenerateMany does.
int ygTerrainReadElevation(YDIR *dir, const char *member);
// Writes the field (through a temp file put in place in one step); 1, or 0 when it cannot.
int ygTerrainWriteElevation(const char *path);
// Fills the field from the hybrid multifractal of the seed's noise.
void ygTerrainGenerateElevation(float x0, float y0, float spacing, float scale, float amplitude, float base,
                                int32_t octaves, uint32_t seed);
// 31-bit hash of a coordinate pair.
uint32_t ygTerrainHash(uint32_t x, uint32_t y);
// Makes the hash's four byte permutations from the identity with the process-wide rand()
// sequence, as the hash does on its first use.
void ygTerrainHashShuffle(uint8_t tables[4][256]);
// Fills the tract's 16 tiles from the field around field coordinates (x, y), its minimum corner.
void ygTractGenerate(ygTract_t *tract, float x, float y, float spacing, ygTerrainRules_t *rules, int slot);

// One tract of ygTractGenerateMany: ygTractGenerate's arguments (a null tract is passed over).
typedef struct {
    ygTract_t *tract;
    float x, y;
    int slot;
} ygTractJob_t;
#define YG_GENERATE_HELPERS 7
// Makes every job's tract as ygTractGenerate would, one after the other, in the same spacing and
// rules: the same samples, light maps and texture writes. The tracts are shared out among this
// thread and up to YG_GENERATE_HELPERS helper threads of the thread layer (none where it has none
// to give); the textures are locked and unlocked on this thread, and the call returns when all
// are made.
void ygTractGenerateMany(const ygTractJob_t *jobs, int count, float spacing, ygTerrainRules_t *rules);
// Lit, rule-coloured field into 2048 x 2048 RGB bytes; the slot map has one byte per tract.
void ygTerrainShadeImage(uint8_t *image, ygTerrainRules_t *rules, const uint8_t *slotMap);
