// Model object types over a started engine: models with and without their companion files, key and
// level-of-detail nodes, animation tracks and play-mode ranges, WAV chunks, terrain folders read
// loose and packed, and particle-system scripts with their texture maps.
#include <cmath>
#include <cstring>

#include "engine/content/y3dparticle.h"
#include "runtime/ybyteorder.h"
#include "tools/gen/ymodelgen.h"
#include "tools/gen/yobjfilegen.h"
#include "tests/fixtures/yobjtypegen.h"
#include "tools/gen/ypackgen.h"
#include "tools/gen/ytexgen.h"
#include "tests/world/ygworldfixture.h"
#include "world/ygobjfile.h"
#include "world/ymmodel.h"

namespace
{

// Writes small generated files under the names a read will look for, fetches the object through
// the ygGet calls, and checks both the typed record behind the object's data pointer and the log
// line of each refused read. Objects are released at the end of a test, after the last look at
// their records.
class ModelTypesTest : public WorldTest
{
protected:
    // Each test starts with the engine already running, so a test body can write files and fetch
    // objects at once.
    ModelTypesTest() { startEngine(); }
    // A model of a root triangle and empty children with the given names.
    static std::string model(const std::vector<std::string> &children, const std::string &slot = "stone")
    {
        // The root is one triangle, (0,0,0), (2,0,0), (0,4,0), using the single material slot. The
        // tests compute their expected centre and radius from these numbers, so changing a vertex
        // means changing them too.
        ymgModel_t m;
        m.slots = {slot};
        ymgNode_t root;
        root.name = "root";
        root.vertices = {0, 0, 0, 2, 0, 0, 0, 4, 0};
        root.faces = {ymgFace_t()};
        m.nodes.push_back(root);
        for (const std::string &c : children) {
            // A child begins as a copy of the root, triangle included, and differs only in its
            // name and parent. The name alone makes it a key, level-of-detail or hull node.
            ymgNode_t n = root;
            n.name = c;
            n.parent = "root";
            m.nodes.push_back(n);
        }
        return ymgModel(m);
    }
    static std::string smallYIF()
    {
        // One frame of 2 x 2 pixels at 4 bytes each, hence the 16 bytes.
        ytgYifFrame_t f;
        f.width = f.height = 2;
        f.pixels.assign(16, 0x40);
        return ytgYIF({f}, 0, false);
    }
    // Passes a failed lookup on as null; otherwise the object's data is taken to be a geometry
    // record, so only objects from ygGetGeometry belong here.
    static ymGeom_t *geom(ygObject_t *o) { return o ? (ymGeom_t *)o->data : nullptr; }
};

TEST_F(ModelTypesTest, ModelsWithAndWithoutCompanionFiles)
{
    update("m\\plain.y3c", model({}));
    // The script is the one companion a model cannot do without; texture list and instance text
    // are left out here, so their fields must stay null.
    update("m\\plain.Y3M", "MATERIAL stone { }\n");
    ygObject_t *plain = ygGetGeometry("m\\plain.y3c");
    ASSERT_NE(plain, nullptr);
    ymGeom_t *g = geom(plain);
    EXPECT_EQ(g->textureMaps, nullptr);
    EXPECT_EQ(g->instanceText, nullptr);
    EXPECT_EQ(g->flags, 0u);
    EXPECT_EQ(g->lodCount, 1);
    EXPECT_NE(g->mesh, nullptr);
    // The triangle's box runs from (0,0) to (2,4), so the radius is half its diagonal, sqrt(20) /
    // 2 or about 2.24, and the centre is (1,2).
    EXPECT_FLOAT_EQ(g->radius, sqrtf(4 + 16) / 2);
    EXPECT_FLOAT_EQ(g->centre[0], 1.0f);
    EXPECT_FLOAT_EQ(g->centre[1], 2.0f);
    EXPECT_EQ(plain->flags, 0u);

    // Glass, key nodes 0 and 3, LOD nodes 1 and 2, a convex hull, texture list and instance text.
    update("m\\full.y3c", model({"geomkey0", "geomkey3", "lod1", "lod2", "lod4", "convexhull"}, "pane"));
    update("m\\full.Y3M", "MATERIAL pane { GLASS }\nMATERIAL flag { TEXTURE flag.gif }\n");
    // The list mixes CRLF and LF, holds blank lines and ends without a line break, so the reader
    // has to cope with all of these. Of the three names one does not exist, which must cost a log
    // line but not the model.
    update("m\\full.Y3T", "\r\nsky.yif\n\nmissing.yif\r\nflag.gif");
    // Three frames, with 20 as the delay. GIF counts delays in hundredths of a second, which is
    // why frameTime is expected to be 0.2 further down.
    update("flag.gif", yofGIF(2, 2, {{0, 1, 1, 0}, {1, 0, 0, 1}, {1, 1, 1, 1}}, {0, 0, 0, 255, 255, 255}, 20));
    update("sky.yif", smallYIF());
    update("m\\full.Y3I", "INSTANCE a\n");
    ygObject_t *full = ygGetGeometry("m\\full.y3c");
    ASSERT_NE(full, nullptr);
    g = geom(full);
    EXPECT_EQ(g->flags, (uint32_t)(YM_GEOM_TRANSLUCENT | YM_GEOM_KEYS));
    // The count is the highest key number plus one: keys 0 and 3 give 4, although 1 and 2 are
    // absent.
    EXPECT_EQ(g->keyCount, 4);
    // Levels are counted without gaps: the model itself, lod1 and lod2 make 3, and lod4 is not
    // reached because there is no lod3.
    EXPECT_EQ(g->lodCount, 3);
    EXPECT_STREQ(g->instanceText, "INSTANCE a\n");
    ASSERT_EQ(listLength(g->textureMaps), 2);   // prepended: the last line first
    EXPECT_STREQ(((ygObject_t *)g->textureMaps->item)->name, "flag.gif");
    EXPECT_STREQ(((ygObject_t *)g->textureMaps->next->item)->name, "sky.yif");
    // The material showing the animated map's first frame takes its three frames.
    Y3DMATERIAL *flag = Y3D_StageFindMaterial(g->stage, "flag");
    ASSERT_NE(flag, nullptr);
    ASSERT_NE(flag->frames, nullptr);
    EXPECT_EQ(flag->frames->count, 3);
    EXPECT_FLOAT_EQ(flag->frameTime, 0.2f);
    EXPECT_TRUE(logHas("ymGeomRead: error getting texture missing.yif"));
    // The hull node stays in the model, where it can be found by name, but is hidden.
    EXPECT_TRUE(Y3D_ModelNodeIsHidden(Y3D_ModelFindNode(g->model, "convexhull")));

    // Without number 1 there is one level; a missing script or model fails with its line.
    update("m\\nolod.y3c", model({"lod2"}));
    update("m\\nolod.Y3M", "MATERIAL stone { }\n");
    ygObject_t *nolod = ygGetGeometry("m\\nolod.y3c");
    ASSERT_NE(nolod, nullptr);
    EXPECT_EQ(geom(nolod)->lodCount, 1);
    // No script is written for this model, so the read stops at the companion file. The second
    // line logged comes from the general object reader, which reports the failure by object name.
    update("m\\bare.y3c", model({}));
    EXPECT_EQ(ygGetGeometry("m\\bare.y3c"), nullptr);
    EXPECT_TRUE(logHas("ymGeomRead: unable to open Y3M file"));
    EXPECT_TRUE(logHas("s_ReadObject: failed to read type specific data for m\\bare.y3c"));
    update("m\\junk.y3c", "not a model");
    update("m\\junk.Y3M", "MATERIAL stone { }\n");
    EXPECT_EQ(ygGetGeometry("m\\junk.y3c"), nullptr);
    EXPECT_TRUE(logHas("ymGeomRead: unable to load model"));
    update("m\\badscript.y3c", model({}));
    // The brace is never closed, so the file opens but its materials cannot be parsed, a different
    // failure from a missing script.
    update("m\\badscript.Y3M", "MATERIAL stone {\n");
    EXPECT_EQ(ygGetGeometry("m\\badscript.y3c"), nullptr);
    EXPECT_TRUE(logHas("ymGeomRead: unable to get materials"));
    EXPECT_EQ(ygGetGeometry("nodot"), nullptr);
    EXPECT_TRUE(logHas("ymGeomRead: unable to open Y3C file"));
    // A script that includes a disk file never reaches the disk: the directory has no fall-through.
    dir.write("outside.y3m", "MATERIAL stone { }\n");
    update("m\\inc.y3c", model({}));
    update("m\\inc.Y3M", "INCLUDE outside.y3m\n");
    EXPECT_EQ(ygGetGeometry("m\\inc.y3c"), nullptr);
    ygReleaseObject(nolod);
    ygReleaseObject(full);
    ygReleaseObject(plain);
}

TEST_F(ModelTypesTest, AnimationTracksAndModeRanges)
{
    // Names match in either case, and both an unknown name and null give 0, so 0 has to mean that
    // there is no such mode.
    EXPECT_EQ(ymPlayModeFromName("wave"), 12);
    EXPECT_EQ(ymPlayModeFromName("IDLE3"), 24);
    EXPECT_EQ(ymPlayModeFromName("dance"), 0);
    EXPECT_EQ(ymPlayModeFromName(nullptr), 0);

    std::vector<ymgTrack_t> tracks = {{"root", {ymgTranslationKey(0, 0, 0), ymgTranslationKey(1, 0, 0)}}};
    update("a\\walk.y3a", ymgKeyFramesText(tracks));
    // One good line, three names that are refused, one line without its last frame and one
    // 300-character name. The bad lines must be passed over without losing the WAVE range or
    // failing the animation.
    update("a\\walk.y3r",
           "WAVE 10 20\r\nSTOP 1 2\nREVERSE 3 4\nwalk 5\nBOGUS 1 1\n" + std::string(300, 'X') + " 1 2\n");
    // The same two keys in binary form. The .y3r file is found by the base name, so it serves the
    // .y3a and the .y3b alike.
    update("a\\walk.y3b", ymgKeyFramesBinary(tracks));
    ygObject_t *text = ygGetAnimation("a\\walk.y3a");
    ygObject_t *binary = ygGetAnimation("a\\walk.y3b");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(ymAnimationGetFrameCount(binary), 2);
    EXPECT_EQ(ymAnimationGetRate(text), 15);
    EXPECT_EQ(ymAnimationGetRate(nullptr), -1);
    int first = 0, last = 0;
    EXPECT_EQ(ymAnimationGetModeRange(&first, &last, text, 12), 1);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 20);
    EXPECT_EQ(ymAnimationGetModeRange(&first, &last, binary, 12), 1);   // one track file for both
    EXPECT_TRUE(logHas("ymAnimationRead:  bad track name STOP in file a\\walk.y3r"));
    EXPECT_TRUE(logHas("ymAnimationRead:  bad track name REVERSE in file a\\walk.y3r"));
    EXPECT_TRUE(logHas("ymAnimationRead:  bad track name BOGUS in file a\\walk.y3r"));
    // "walk 5": a missing last frame is -1, so the range is not set; modes 3 and 25 have none.
    for (int mode : {3, 4, 25, 5, 0})
        EXPECT_EQ(ymAnimationGetModeRange(&first, &last, text, mode), 0) << mode;

    update("a\\still.y3a", ymgKeyFramesText(tracks));
    // No .y3r exists for this name. The animation still loads, and asking for a range returns 0
    // for each mode from 4 to 24.
    ygObject_t *still = ygGetAnimation("a\\still.y3a");
    ASSERT_NE(still, nullptr);
    for (int mode = 4; mode <= 24; mode++)
        EXPECT_EQ(ymAnimationGetModeRange(&first, &last, still, mode), 0) << mode;
    update("a\\bad.y3b", "garbage");
    EXPECT_EQ(ygGetAnimation("a\\bad.y3b"), nullptr);
    EXPECT_TRUE(logHas("ymAnimationRead: unable to load animation"));
    ygReleaseObject(still);
    ygReleaseObject(binary);
    ygReleaseObject(text);
}

TEST_F(ModelTypesTest, WaveFilesWalkTheirChunks)
{
    struct Case {
        const char *what;
        yofWave_t wave;
        const char *line;   // null: reads
    };
    // Each variant departs from the default wave in one respect, so a failing case points at a
    // single rule of the chunk walk.
    yofWave_t list, adpcm, cut, trailing, overlong, noData, shortFmt, dataFirst;
    list.listFirst = true;
    dataFirst.dataFirst = true;
    adpcm.tag = 0x11;
    cut.cutFormat = true;
    trailing.trailing = "LIST";
    // The data chunk claims 1000 bytes, more than the file holds; the read must clamp the length
    // to what is there and still succeed.
    overlong.claimData = 1000;
    shortFmt.claimFormat = 12;
    noData.samples = "";
    noData.claimData = -1;
    const Case cases[] = {
        {"plain", yofWave_t(), nullptr},
        {"LIST before fmt", list, nullptr},
        {"data before fmt", dataFirst, nullptr},
        {"trailing chunk is not played", trailing, nullptr},
        {"data length past the end is cut", overlong, nullptr},
        {"empty data: the mixer refuses it", noData, "ymSoundRead: unable to read sound s\\w.wav"},
        {"not PCM", adpcm, "ymSoundRead: bad sound format s\\w.wav"},
        {"cut inside fmt", cut, "ymSoundRead: bad header on sound s\\w.wav"},
        {"fmt shorter than 16", shortFmt, "ymSoundRead: bad header on sound s\\w.wav"},
    };
    for (const Case &c : cases) {
        // All cases share one file name, so the cache is emptied first; otherwise a sound kept
        // from an earlier case could be returned instead of the new bytes being read.
        ygObjectCacheReset();
        update("s\\w.wav", yofWave(c.wave));
        ygObject_t *o = ygGetSound("s\\w.wav");
        EXPECT_EQ(o != nullptr, c.line == nullptr) << c.what;
        if (c.line) {
            EXPECT_TRUE(logHas(c.line)) << c.what;
        }
        if (!o)
            continue;
        auto *s = (ymSound_t *)o->data;
        // The format block is kept as it stands in the file, little-endian: the tag at byte 0,
        // where 1 is PCM, and the sample rate at byte 4.
        EXPECT_EQ(ybGetU16(s->format), 1) << c.what;
        EXPECT_EQ(ybGetU32(s->format + 4), 22050u) << c.what;
        EXPECT_NE(s->handle, 0u) << c.what;
        ygReleaseObject(o);
    }
    std::string noChunk = yofWave(yofWave_t());
    // The new id has the same four letters' length, so the chunk sizes still hold and the walk
    // passes over the chunk to the end of the file without finding data.
    noChunk.replace(noChunk.find("data"), 4, "junk");
    ygObjectCacheReset();
    update("s\\w.wav", noChunk);
    EXPECT_EQ(ygGetSound("s\\w.wav"), nullptr);
    EXPECT_TRUE(logHas("ymSoundRead: couldn't locate data chunk s\\w.wav"));
    EXPECT_EQ(ygGetSound("s\\none.wav"), nullptr);
    EXPECT_TRUE(logHas("ymSoundRead:  no sound s\\none.wav"));
}

// The files of a terrain folder: elevation samples, a texture set, a rule map.
std::vector<ypgFile_t> terrainFiles(const std::string &folder)
{
    // Zeros with a mark every 4099 bytes, such as 83 at byte 4099 and 166 at 8198, so that shifted
    // or missing data shows up in the later memcmp. The bytes do not depend on the folder, which
    // lets terrains under different names be compared.
    std::string elevation(YM_ELEVATION_BYTES, '\0');
    for (size_t i = 0; i < elevation.size(); i += 4099)
        elevation[i] = (char)(i % 251);
    std::vector<uint8_t> rules(512 * 512, 0);
    // Column 3 of row 5 holds the only rule that is not zero, so a lookup that swaps the axes
    // would not find it.
    rules[3 + 512 * 5] = 42;
    // The rule map has to stay last: the packed and updated case drops it with pop_back.
    return {{folder + "\\elevdata.raw", elevation},
            {folder + "\\sand.raw", std::string(YG_SET_BYTES, '\x33')},
            {folder + "\\ruledata.pcx", ytgPCX(rules, 512, 512, 512, std::vector<uint8_t>(768, 0))}};
}

TEST_F(ModelTypesTest, TerrainFoldersReadTheSamePackedAndLoose)
{
    // Loose in the updates folder.
    for (const ypgFile_t &f : terrainFiles("terrain\\w1"))
        update(f.name, f.bytes);
    ygObject_t *loose = ygGetTerrain("terrain\\w1");
    ASSERT_NE(loose, nullptr);
    auto *t = (ymTerrain_t *)loose->data;
    ASSERT_NE(t->elevation, nullptr);
    EXPECT_EQ(t->rules, nullptr);   // no texsets.dat
    ASSERT_NE(t->ruleMap, nullptr);
    // Column trunc(x / 2048) - 256 = 3, row 5.
    EXPECT_EQ(ymTerrainRuleAt(loose, (256 + 3) * 2048.0f + 10, (256 + 5) * 2048.0f), 42);
    // 260 * 2048 is exactly where column 4 begins, so the neighbouring rule must no longer apply.
    EXPECT_EQ(ymTerrainRuleAt(loose, (256 + 4) * 2048.0f, (256 + 5) * 2048.0f), 0);
    EXPECT_EQ(ymTerrainRuleAt(loose, 0, 0), 0);   // outside the map
    // 1e30 does not fit an int, and converting it would be undefined, so the range has to be
    // judged on the float. The y of 600000 is inside the map, at row trunc(600000 / 2048) - 256 =
    // 36, so only x is out of range.
    EXPECT_EQ(ymTerrainRuleAt(loose, 1e30f, 600000), 0);
    EXPECT_EQ(ymTerrainRuleAt(nullptr, 600000, 600000), 0);

    // With texsets.dat the rules are read from it.
    ygTerrainRules_t *rules = ygTerrainRulesCreate(nullptr);
    // The 9 is a marker: finding it in slot 5 of the loaded terrain shows that the rules came from
    // this file.
    rules->slots[5].roughness = 9;
    ASSERT_TRUE(ygTerrainRulesWrite(rules, "texsets.dat"));
    ygTerrainRulesFree(rules);
    for (const ypgFile_t &f : terrainFiles("terrain\\ruled"))
        update(f.name, f.bytes);
    update("terrain\\ruled\\texsets.dat", dir.read("texsets.dat"));
    ygObject_t *ruled = ygGetTerrain("terrain\\ruled");
    ASSERT_NE(ruled, nullptr);
    ASSERT_NE(((ymTerrain_t *)ruled->data)->rules, nullptr);
    EXPECT_EQ(((ymTerrain_t *)ruled->data)->rules->slots[5].roughness, 9);
    ygReleaseObject(ruled);

    // In a pack, under the same folder name: the same samples and rule map.
    ASSERT_TRUE(ypgWrite(dir.path(), ypgBuild({{"land", terrainFiles("terrain\\w2")}})));
    // The file manager is started again so that it takes in the pack just written. The loose
    // terrain stays held throughout, because t is the reference for each comparison below.
    yfFMReset();
    ASSERT_EQ(yfFMInitialize(), 1);
    ygObject_t *packed = ygGetTerrain("terrain\\w2");
    ASSERT_NE(packed, nullptr);
    auto *p = (ymTerrain_t *)packed->data;
    ASSERT_NE(p->elevation, nullptr);
    EXPECT_EQ(memcmp(p->elevation, t->elevation, YM_ELEVATION_BYTES), 0);
    ASSERT_NE(p->ruleMap, nullptr);
    EXPECT_EQ(memcmp(p->ruleMap, t->ruleMap, 512 * 512), 0);
    // Packed and updated too: the search lists such names twice, and each is read once.
    std::vector<ypgFile_t> both = terrainFiles("terrain\\w3");
    both.pop_back();   // the two ".raw" files
    ASSERT_TRUE(ypgWrite(dir.path(), ypgBuild({{"land", both}})));
    yfFMReset();
    ASSERT_EQ(yfFMInitialize(), 1);
    for (const ypgFile_t &f : both)
        update(f.name, f.bytes);
    ygObject_t *updated = ygGetTerrain("terrain\\w3");
    ASSERT_NE(updated, nullptr) << log();
    EXPECT_EQ(memcmp(((ymTerrain_t *)updated->data)->elevation, t->elevation, YM_ELEVATION_BYTES), 0);
    ygReleaseObject(updated);

    // A wrong-size elevation or rule map is refused with a line; no ".raw" file, no terrain.
    update("terrain\\short\\elevdata.raw", std::string(100, '\0'));
    EXPECT_EQ(ygGetTerrain("terrain\\short"), nullptr);
    EXPECT_TRUE(logHas("ymTerrainRead: terrain\\short\\elevdata.raw is not 8388608 bytes"));
    // A .raw file of any name lets the folder count as a terrain, so the read gets as far as the
    // 64 x 64 rule map and fails there.
    update("terrain\\small\\a.raw", "x");
    update("terrain\\small\\ruledata.pcx",
           ytgPCX(std::vector<uint8_t>(64 * 64, 1), 64, 64, 64, std::vector<uint8_t>(768, 0)));
    EXPECT_EQ(ygGetTerrain("terrain\\small"), nullptr);
    EXPECT_TRUE(logHas("ymTerrainRead: terrain\\small\\ruledata.pcx is not a 512 x 512 picture"));
    EXPECT_EQ(ygGetTerrain("terrain\\none"), nullptr);
    EXPECT_TRUE(logHas("ymTerrainRead: couldn't find terrain folder"));
    ygReleaseObject(packed);
    ygReleaseObject(loose);
}

TEST_F(ModelTypesTest, ParticleSystemScriptsAndTheirTextures)
{
    update("spark.yif", smallYIF());
    // The TEXTURE after the slash lies outside the PARTSYS block but is looked up all the same. It
    // gets a log line, the system still loads, and only spark.yif ends up in the list.
    update("fx\\fire.yps", "PARTSYS fire { EMITTER { SHAPE PANEL TEXTURE spark.yif } }\n"
                           "/ TEXTURE gone.yif\n");
    ygObject_t *o = ygGetPartSys("fx\\fire.yps");
    ASSERT_NE(o, nullptr);
    auto *p = (ymPartSys_t *)o->data;
    ASSERT_NE(p->system, nullptr);
    EXPECT_EQ(p->system->emitters->count, 1);
    EXPECT_EQ(listLength(p->textureMaps), 1);
    EXPECT_TRUE(logHas("ymParticleSystemRead: unable to read texture gone.yif"));
    EXPECT_EQ(p->boxMin[0], -1.0f);
    EXPECT_EQ(p->boxMax[2], 1.0f);
    ygReleaseObject(o);

    // This script is readable but declares no particle system, so it fails at creation, whereas
    // the absent file below fails at reading.
    update("fx\\none.yps", "MATERIAL m { }\n");
    EXPECT_EQ(ygGetPartSys("fx\\none.yps"), nullptr);
    EXPECT_TRUE(logHas("ymPartSysRead: failed to create particle system"));
    EXPECT_EQ(ygGetPartSys("fx\\absent.yps"), nullptr);
    EXPECT_TRUE(logHas("ymPartSysRead: failed to read file"));
}

}   // namespace
