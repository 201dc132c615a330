// Type data of sound sources, particle systems, palettes, lights and paths: byte-exact round trips,
// the fields kept as read, damaged records refused with their lines, and particle-system copies.
#include <cmath>
#include <cstring>

#include "engine/content/y3dparticle.h"
#include "runtime/ylog.h"
#include "tools/gen/yobjfilegen.h"
#include "tests/fixtures/yobjtypegen.h"
#include "tests/world/ygworldfixture.h"
#include "world/ygobjdata.h"
#include "world/ygobjfile.h"

namespace
{

class ObjectDataTest : public WorldTest
{
protected:
    // Type data read straight through its reader.
    template <typename T> T *readData(T *(*reader)(const char *, yfFile_t *), const std::string &bytes)
    {
        // The bytes are bare type data without an object header, as the readers expect. The fixed
        // name is also the one that the readers put in their log lines, which is why the tests
        // look for "data.bin".
        dir.write("data.bin", bytes);
        return reader("data.bin", yfFileIOOpen(dir.file("data.bin").c_str(), YF_MODE_READ));
    }
    // What a writer puts in a file; "<failed>" when it reports failure.
    template <typename T> std::string writeData(int (*writer)(T *, yfFile_t *), T *data)
    {
        // The whole file is returned, so comparing it with generated bytes catches extra output as
        // well as wrong fields. The failure text cannot be mistaken for a record.
        yfFile_t *f = yfFileIOOpen(dir.file("out.bin").c_str(), YF_MODE_CREATE);
        if (!writer(data, f))
            return "<failed>";
        return dir.read("out.bin");
    }
    // Adds the object header that a file needs when it is loaded by name through the object cache,
    // as the palettes and the copied particle system are. readData() takes the data without it.
    static std::string object(uint8_t type, const std::string &data)
    {
        yofHeader_t h;
        h.type = type;
        return yofHeader(h) + data;
    }
};

TEST_F(ObjectDataTest, SoundSourceNamesAndRoundTrip)
{
    startEngine();
    // The wave has to be in place before the record is read, because the reader loads the sound
    // and refuses the source when it cannot.
    update("sounds\\bell.wav", yofWave(yofWave_t()));
    yofSound_t s;
    s.wave = "sounds\\bell.wav";
    s.kind = 3;
    // The twelve values run from -1 to 4.5 in steps of 0.5, all different and exact in binary, so
    // a swapped field shows. Value 11 lands in vectors[3][2], the last of four rows of three.
    for (int i = 0; i < 12; i++)
        s.vectors[i] = 0.5f * i - 1;
    std::string bytes = yofSound(s);   // target and owner of length 0
    ygSoundSource_t *src = readData(ygReadSound, bytes);
    ASSERT_NE(src, nullptr);
    EXPECT_STREQ(src->wave, "sounds\\bell.wav");
    // A length of 0 is read differently for the two names: the target becomes null and the owner
    // an empty string. The writer has to turn both back into length 0 for the bytes to match.
    EXPECT_EQ(src->target, nullptr);
    EXPECT_STREQ(src->owner, "");
    EXPECT_EQ(src->kind, 3);
    EXPECT_NE(src->handle, 0u);
    EXPECT_EQ(src->vectors[3][2], 0.5f * 11 - 1);
    EXPECT_EQ(writeData(ygWriteSound, src), bytes);
    ygFreeSound(src);

    // The second round fills in both names and keeps the other fields, so the writer is also
    // checked with strings of real length between the fixed parts.
    s.target = "door";
    s.owner = "keeper";
    bytes = yofSound(s);
    src = readData(ygReadSound, bytes);
    ASSERT_NE(src, nullptr);
    EXPECT_STREQ(src->target, "door");
    EXPECT_EQ(writeData(ygWriteSound, src), bytes);
    ygFreeSound(src);

    // The made record's defaults.
    ygSoundSource_t *made = ygNewSoundSource();
    EXPECT_EQ(made->vectors[2][0], 100000.0f);
    EXPECT_EQ(made->vectors[2][2], 1.0f);
    EXPECT_EQ(made->vectors[3][0], 360.0f);
    ygFreeSound(made);
}

TEST_F(ObjectDataTest, DamagedSoundSourcesAreRefused)
{
    startEngine();
    update("ok.wav", yofWave(yofWave_t()));
    struct Case {
        const char *what;
        std::string bytes;
        const char *line;
    };
    yofSound_t good;
    good.wave = "ok.wav";
    yofSound_t negative = good, longName = good, missing = good;
    // claimWave makes the record state a length of -2. The reader has to test the sign as well as
    // the upper limit, or a negative length would reach the code that reads the name.
    negative.claimWave = -2;
    longName.wave = std::string(256, 'w');
    missing.wave = "nowhere.wav";
    std::string full = yofSound(good);
    // The last cuts count back from the end. One byte less damages the final float; 49 less
    // removes the 48 bytes of the twelve floats and one more, so the kind can no longer be read.
    const Case cases[] = {
        {"negative length", yofSound(negative), "ygReadSound: bad name len -2: data.bin"},
        {"name over 255 bytes", yofSound(longName), "ygReadSound: bad name len 256: data.bin"},
        {"no wave file", yofSound(missing), "ygReadSound: could not read wave file nowhere.wav"},
        {"cut in the vectors", full.substr(0, full.size() - 1), "ygReadSound: could not read parameters: data.bin"},
        {"cut in the name", full.substr(0, 4), "ygReadSound: could not read name: data.bin"},
        {"no kind", full.substr(0, full.size() - 49), "ygReadSound: could not read typ: data.bin"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(readData(ygReadSound, c.bytes), nullptr) << c.what;
        EXPECT_TRUE(logHas(c.line)) << c.what;
    }
    // Not a wave, or not PCM: the mixer never gets it.
    update("bad.wav", "RIFF\x04\0\0\0WAVE");
    yofWave_t adpcm;
    // In a WAVE header, format tag 1 is PCM and 2 is ADPCM, so this file is well formed but still
    // has to be refused.
    adpcm.tag = 2;
    update("adpcm.wav", yofWave(adpcm));
    for (const char *name : {"bad.wav", "adpcm.wav"}) {
        yofSound_t s = good;
        s.wave = name;
        EXPECT_EQ(readData(ygReadSound, yofSound(s)), nullptr) << name;
    }
}

TEST_F(ObjectDataTest, PalettesLightsAndPathsRoundTrip)
{
    // Entry 255 first: the index byte decides the entry; written back in index order.
    std::vector<std::vector<uint8_t>> records;
    // Each record is the entry's index, red, green, blue and a fourth byte. Entry 255 has red 255
    // and green 0, which the reader scales to 1.0 and 0.0.
    for (int i = 255; i >= 0; i--)
        records.push_back({(uint8_t)i, (uint8_t)i, (uint8_t)(255 - i), (uint8_t)(i / 2), (uint8_t)(i ^ 0x5a)});
    Y3DPALETTE *pal = readData(ygReadPalette, yofPalette(records));
    ASSERT_NE(pal, nullptr);
    EXPECT_FLOAT_EQ(pal->colour[255][0], 1.0f);
    EXPECT_FLOAT_EQ(pal->colour[255][1], 0.0f);
    std::vector<std::vector<uint8_t>> ordered(records.rbegin(), records.rend());
    EXPECT_EQ(writeData(ygWritePalette, pal), yofPalette(ordered));
    ygFreePalette(pal);
    std::string cut = yofPalette(records);
    // 255 whole records of 5 bytes and then 2 more, the index and red of the last one, so the read
    // fails at green. Even the very last entry may not be left incomplete.
    EXPECT_EQ(readData(ygReadPalette, cut.substr(0, 5 * 255 + 2)), nullptr);
    EXPECT_TRUE(logHas("ygReadPalette: failed to read green\n"));

    float values[12];
    for (int i = 0; i < 12; i++)
        values[i] = i * 1.25f;
    std::string light = yofLight(7, values);
    ygLight_t *l = readData(ygReadLight, light);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->kind, 7u);
    EXPECT_EQ(writeData(ygWriteLight, l), light);
    ygFreeLight(l);
    // 51 bytes end inside the record. The reader gives null for it instead of a light with some
    // values unset.
    EXPECT_EQ(readData(ygReadLight, light.substr(0, 51)), nullptr);
    EXPECT_TRUE(logHas("ygReadLight: ?error reading \"data.bin\"...\n"));

    struct PathCase {
        const char *what;
        std::vector<std::vector<float>> points;
        uint8_t storedClosed;
        uint8_t closed;
    };
    // The reader sets closed when the first and last positions agree within the tolerance:
    // 1.000004 is 4e-6 from 1, while 1.0001 is 1e-4 away and stays open. The fourth value of a
    // point takes no part. A single point is its own last point and counts as closed; an empty
    // path does not.
    const PathCase paths[] = {
        {"last repeats the first within 1e-5", {{1, 2, 3, 0}, {5, 5, 5, 0.5f}, {1.000004f, 2, 3, 1}}, 0, 1},
        {"last differs by 1e-4", {{1, 2, 3, 0}, {1.0001f, 2, 3, 1}}, 0, 0},
        {"one point", {{4, 4, 4, 0}}, 0, 1},
        {"no points", {}, 0, 0},
        {"a stored 1 stays", {{0, 0, 0, 0}, {9, 0, 0, 1}}, 1, 1},
    };
    for (const PathCase &c : paths) {
        yofPath_t p;
        p.control = 3;
        p.closed = c.storedClosed;
        p.params[0] = 0.25f;
        p.params[1] = 0.75f;
        p.points = c.points;
        ygPath_t *path = readData(ygReadPath, yofPath(p));
        ASSERT_NE(path, nullptr) << c.what;
        EXPECT_EQ(path->closed, c.closed) << c.what;
        EXPECT_EQ(path->kind, 3) << c.what;
        EXPECT_EQ(listLength(path->points), (int)c.points.size()) << c.what;
        // The writer stores the closed value worked out on reading, so the expected bytes take it
        // over. In the first row a stored 0 comes back as 1, and the file is not byte for byte the
        // one that was read.
        p.closed = c.closed;
        EXPECT_EQ(writeData(ygWritePath, path), yofPath(p)) << c.what;
        ygFreePath(path);
    }
    yofPath_t p;
    p.points = {{1, 1, 1, 0}, {2, 2, 2, 1}};
    std::string bytes = yofPath(p);
    // Three bytes less cut into the last point, so the points before it, already read, have to be
    // dropped too. With 11 bytes the record ends before the point count is complete.
    EXPECT_EQ(readData(ygReadPath, bytes.substr(0, bytes.size() - 3)), nullptr);
    EXPECT_TRUE(logHas("ygReadPath: ?error reading point data...\n"));
    EXPECT_EQ(readData(ygReadPath, bytes.substr(0, 11)), nullptr);
    EXPECT_TRUE(logHas("ygReadPath: ?error reading number of points...\n"));

    // A generated path keeps its points in the work array, which freeing gives back whole.
    ygPath_t *made = ygNewPath();
    // The list items point into one block, so freeing them one at a time, as suits points
    // allocated singly, would pass addresses that calloc never returned.
    made->work = (ygPathPoint_t *)calloc(3, sizeof(ygPathPoint_t));
    for (int i = 0; i < 3; i++)
        made->points = listAppend(&made->work[i], made->points);
    ygFreePath(made);
}

// Emitters: A and B differ in their maximum particle count.
yofEmitter_t emitter(uint32_t maxParticles)
{
    // The maximum count doubles as a label to tell emitters apart in the lists. The velocity 3, 4
    // has length 5, which gives the derived speed a round value, and elapsed is not zero so that a
    // reset on loading would show.
    yofEmitter_t e;
    e.maxParticles = maxParticles;
    e.vel[0] = 3;
    e.vel[1] = 4;
    e.elapsed = 0.5f;
    e.rateAccum = 0.125f;
    return e;
}

TEST_F(ObjectDataTest, ParticleSystemsKeepFileOrderInTheEngineAndWriteNewestFirst)
{
    startEngine();
    ygParticleSystem_t *empty = readData(ygReadParticleSystem, yofParticleSystem({}, {}));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->system->enabled, 1);
    EXPECT_EQ(empty->emitters, nullptr);
    EXPECT_EQ(writeData(ygWriteParticleSystem, empty), yofParticleSystem({}, {}));
    ygFreeParticleSystem(empty);

    yofAttractor_t a1, a2;
    a1.kind = 2;
    a2.kind = 1;
    for (int i = 0; i < 13; i++) {
        // The second attractor holds the negatives of the first one's fields, so a mix-up between
        // the two records changes the written bytes.
        a1.fields[i] = (float)i;
        a2.fields[i] = -(float)i;
    }
    ygParticleSystem_t *ps = readData(ygReadParticleSystem, yofParticleSystem({emitter(10), emitter(20)}, {a1, a2}));
    ASSERT_NE(ps, nullptr);
    // The engine holds A then B; the object's list B then A.
    ASSERT_EQ(ps->system->emitters->count, 2);
    EXPECT_EQ(((Y3DEMITTER *)ps->system->emitters->first->data)->maxParticles, 10);
    EXPECT_EQ(((ygEmitter_t *)ps->emitters->item)->emitter->maxParticles, 20);
    const Y3DEMITTER *b = ((ygEmitter_t *)ps->emitters->item)->emitter;
    EXPECT_EQ(b->speed, 5.0f);
    EXPECT_EQ(b->elapsed, 0.5f);
    EXPECT_EQ(b->enabled, 1);
    EXPECT_EQ(((Y3DATTRACTOR *)ps->attractors->item)->kind, 1);
    // Reading puts each record at the head of the object's list, and the writer walks that list,
    // so one pass through a file reverses emitters and attractors. Reading this output and writing
    // it again would bring the first order back.
    EXPECT_EQ(writeData(ygWriteParticleSystem, ps), yofParticleSystem({emitter(20), emitter(10)}, {a2, a1}));
    ygFreeParticleSystem(ps);
}

TEST_F(ObjectDataTest, EmitterPalettesTexturesAndValidation)
{
    startEngine();
    std::vector<std::vector<uint8_t>> grey;
    for (int i = 0; i < 256; i++)
        grey.push_back({(uint8_t)i, (uint8_t)i, (uint8_t)i, (uint8_t)i, 255});
    update("fire.pal", object(YG_OBJ_PALETTE, yofPalette(grey)));

    struct Case {
        const char *what;
        uint32_t mode, start, end;
        std::string palette;
        bool reads;
        int count;   // the palette count after reading
    };
    // The count covers both ends of the range: 10 to 19 gives 10, and 0 to 3 gives 4. Mode 2
    // leaves it at 0. The palette has entries 0 to 255, so 300 is out of range, and a start above
    // the end is refused as well.
    const Case cases[] = {
        {"generating random: the count as an integer", 1, 10, 19, "fire.pal", true, 10},
        {"generating cycle: no count", 2, 10, 19, "fire.pal", true, 0},
        {"cycle", 3, 0, 3, "fire.pal", true, 4},
        {"mode without a palette", 2, 10, 19, "", true, 0},
        {"range past the palette", 1, 200, 300, "fire.pal", false, 0},
        {"range backwards", 3, 20, 10, "fire.pal", false, 0},
        {"palette that is not there", 1, 0, 3, "none.pal", false, 0},
    };
    for (const Case &c : cases) {
        yofEmitter_t e = emitter(5);
        e.paletteMode = c.mode;
        e.paletteStart = c.start;
        e.paletteEnd = c.end;
        e.palette = c.palette;
        std::string bytes = yofParticleSystem({e}, {});
        ygParticleSystem_t *ps = readData(ygReadParticleSystem, bytes);
        ASSERT_EQ(ps != nullptr, c.reads) << c.what;
        // One refused emitter fails the whole system, so there is no list to look at and the loop
        // moves on.
        if (!ps) {
            EXPECT_TRUE(logHas("ygReadParticleSystem: yrReadEmitterFailed.\n")) << c.what;
            continue;
        }
        ygEmitter_t *rec = (ygEmitter_t *)ps->emitters->item;
        EXPECT_EQ(rec->emitter->paletteCount, c.count) << c.what;
        EXPECT_EQ(rec->emitter->paletteCursor, 0) << c.what;
        EXPECT_EQ(rec->palette != nullptr, !c.palette.empty()) << c.what;
        // The written bytes equal the input although the count was derived on reading, so the
        // writer must give back the stored mode and range, not the derived count.
        EXPECT_EQ(writeData(ygWriteParticleSystem, ps), bytes) << c.what;
        ygFreeParticleSystem(ps);
    }

    // A panel emitter needs its texture map and cells inside the grids.
    yofEmitter_t panel = emitter(5);
    panel.shape = 3;
    panel.cellFlags = 1;
    // No such image has been put in place, so the name resolves to no texture and the emitter is
    // refused.
    panel.texture = "spark.yif";
    EXPECT_EQ(readData(ygReadParticleSystem, yofParticleSystem({panel}, {})), nullptr);
    EXPECT_TRUE(logHas("ygReadEmitter: e->Textute or e->Texture->obj.tmap->ETexture are NULL.\n"));
    yofEmitter_t untextured = panel;
    untextured.texture = "";
    // With the texture name empty, the outcome still depends on cellFlags: 9 is refused, while 2
    // reads and is written back unchanged.
    untextured.cellFlags = 9;
    EXPECT_EQ(readData(ygReadParticleSystem, yofParticleSystem({untextured}, {})), nullptr);
    untextured.cellFlags = 2;
    std::string bytes = yofParticleSystem({untextured}, {});
    ygParticleSystem_t *ps = readData(ygReadParticleSystem, bytes);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(writeData(ygWriteParticleSystem, ps), bytes);
    ygFreeParticleSystem(ps);
    // Cut anywhere in the records: refused, nothing lost (LSan).
    std::string full = yofParticleSystem({emitter(1), panel}, {yofAttractor_t()});
    // The casts give the braced list a single element type, size_t, which the range-for needs to
    // deduce it.
    for (size_t at : {(size_t)1, (size_t)40, full.size() - 57, full.size() - 1})
        EXPECT_EQ(readData(ygReadParticleSystem, full.substr(0, at)), nullptr) << at;
}

TEST_F(ObjectDataTest, CopiedParticleSystemsRunOppositeAndHoldTheirObjects)
{
    startEngine();
    std::vector<std::vector<uint8_t>> grey;
    for (int i = 0; i < 256; i++)
        grey.push_back({(uint8_t)i, 1, 2, 3, 4});
    update("p.pal", object(YG_OBJ_PALETTE, yofPalette(grey)));
    yofEmitter_t a = emitter(1), b = emitter(2);
    a.paletteMode = 3;
    a.paletteEnd = 7;
    a.palette = "p.pal";
    yofAttractor_t at;
    at.kind = 1;
    for (int i = 0; i < 13; i++)
        at.fields[i] = 0.5f + i;
    update("smoke", object(YG_OBJ_PARTSYS, yofParticleSystem({a, b}, {at})));
    ygObject_t *src = ygGetAnyObject("smoke");
    ASSERT_NE(src, nullptr);
    ygObject_t *pal = ygFindObject("p.pal");
    ASSERT_NE(pal, nullptr);
    // Taken before the copy is made, so that the increase by 1 further down is the copy's own
    // reference.
    int palRefs = pal->references;
    auto *data = (ygParticleSystem_t *)src->data;
    // These values are changed in memory after loading, so the copy can have them only if it is
    // made from the live object and not from the file.
    data->values[0] = 1.5f;
    data->values[2] = -2.0f;
    ((Y3DATTRACTOR *)data->attractors->item)->enabled = 0;   // the one field a file never holds

    ygObject_t *copy = ygCopyObject(src);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name, "smoke-Copy0");
    auto *c = (ygParticleSystem_t *)copy->data;
    EXPECT_EQ(c->values[0], 1.5f);
    EXPECT_EQ(c->values[2], -2.0f);
    // Source list: B, A; the copy's: A, B.
    EXPECT_EQ(((ygEmitter_t *)c->emitters->item)->emitter->maxParticles, 1);
    EXPECT_EQ(((ygEmitter_t *)c->emitters->item)->palette, pal);
    EXPECT_EQ(pal->references, palRefs + 1);
    const Y3DATTRACTOR *ca = (const Y3DATTRACTOR *)c->attractors->item;
    // Compares the whole engine record, including the enabled field set to 0 above. A copy that
    // went through the file format would lose that value.
    EXPECT_EQ(memcmp(ca, data->attractors->item, sizeof *ca), 0);
    EXPECT_EQ(c->system->emitters->count, 2);
    EXPECT_EQ(c->system->enabled, 1);
    // The copy goes first while the source still holds the shared palette. The pointer pal came
    // from ygFindObject, which takes no reference, so it needs no release.
    ygReleaseObject(copy);
    ygReleaseObject(src);
}

}   // namespace
