// Object cache and object files: failed names, references per thread, folder retries, texture-map
// names, copies and texts; the header read and written (ratings, refused types, limits, events,
// written once, byte-exact), two threads on one name and event cycles.
#include <atomic>
#include <vector>

#include "tools/gen/yobjfilegen.h"
#include "tests/world/ygworldfixture.h"
#include "world/ygmaterial.h"
#include "world/ygobjfile.h"
#include "world/ymmodel.h"

namespace {

// A material object file: header and a material without texture map.
std::string materialFile(yofHeader_t h = yofHeader_t(), yofMaterial_t m = yofMaterial_t())
{
    h.type = YG_OBJ_MATERIAL;
    return yofHeader(h) + yofMaterial(m);
}

using ObjectCacheTest = WorldTest;

TEST_F(ObjectCacheTest, FailedNameStaysFailedAfterItsFileAppears)
{
    EXPECT_EQ(ygGetAnyObject("late"), nullptr);
    EXPECT_TRUE(logHas("ygReadObject: ?cannot open \"late\"...\n"));
    update("late", materialFile());
    EXPECT_EQ(ygGetAnyObject("late"), nullptr);
    EXPECT_EQ(logCount("cannot open \"late\""), 1);   // never tried again
    // The default material was looked for once, at the first read.
    EXPECT_EQ(logCount("cannot open \"Materials\\default\""), 1);
}

TEST_F(ObjectCacheTest, MainThreadKeepsObjectsAfterTheirLastRelease)
{
    update("stone", materialFile());
    ygObject_t *a = ygGetAnyObject("stone");
    ASSERT_NE(a, nullptr);
    ygObject_t *b = ygGetAnyObject("stone");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->references, 2);
    EXPECT_EQ(a->type, YG_OBJ_MATERIAL);
    EXPECT_EQ(ygObjectReads[YG_OBJ_MATERIAL], 1u);
    EXPECT_EQ(ygObjectHits[YG_OBJ_MATERIAL], 1u);
    ygReleaseObject(a);
    ygReleaseObject(b);
    EXPECT_EQ(ygFindObject("stone"), a);
    EXPECT_EQ(a->references, 0);
    EXPECT_EQ(ygGetAnyObject("stone"), a);
    EXPECT_EQ(ygObjectReads[YG_OBJ_MATERIAL], 1u);
    // The engine material names its object as owner.
    EXPECT_EQ(((ygMaterial_t *)a->data)->material->owner, a);
    ygReleaseObject(nullptr);   // ignored
}

TEST_F(ObjectCacheTest, IdleObjectsBeyondTheBoundGoLeastRecentlyReleasedFirst)
{
    for (const char *n : {"a", "b", "c"})
        update(n, materialFile());
    ygObjectCacheSetIdleLimit(2);
    ygObject_t *a = ygGetAnyObject("a"), *b = ygGetAnyObject("b"), *c = ygGetAnyObject("c");
    ASSERT_TRUE(a && b && c);
    ygReleaseObject(a);
    ygReleaseObject(b);
    EXPECT_EQ(ygObjectCacheIdleCount(), 2);
    EXPECT_EQ(ygGetAnyObject("a"), a);   // held again: no longer idle
    EXPECT_EQ(ygObjectCacheIdleCount(), 1);
    ygReleaseObject(c);
    ygReleaseObject(a);   // idle now b, c, a: b is the oldest and goes
    EXPECT_EQ(ygObjectCacheIdleCount(), 2);
    EXPECT_EQ(ygFindObject("b"), nullptr);
    EXPECT_EQ(ygFindObject("a"), a);
    EXPECT_EQ(ygFindObject("c"), c);
    EXPECT_EQ(ygObjectReads[YG_OBJ_MATERIAL], 3u);
    ygObject_t *b2 = ygGetAnyObject("b");   // read again from its file
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(ygObjectReads[YG_OBJ_MATERIAL], 4u);
    EXPECT_EQ(b2->references, 1);
    // A held object is never taken; lowering the bound frees the idle ones at once.
    ygObjectCacheSetIdleLimit(0);
    EXPECT_EQ(ygObjectCacheIdleCount(), 0);
    EXPECT_EQ(ygFindObject("a"), nullptr);
    EXPECT_EQ(ygFindObject("c"), nullptr);
    EXPECT_EQ(ygFindObject("b"), b2);
    ygReleaseObject(b2);
    EXPECT_EQ(ygFindObject("b"), nullptr);
    // An object made outside the cache is its maker's: releasing it does not make it idle.
    ygObject_t *made = ygMakeObject("made", YG_OBJ_LIGHT);
    ASSERT_NE(made, nullptr);
    made->references = 1;
    ygObjectCacheSetIdleLimit(4);
    ygReleaseObject(made);
    EXPECT_EQ(ygObjectCacheIdleCount(), 0);
    ygFreeObject(made);
}

TEST_F(ObjectCacheTest, SiteUpdateThreadFreesAtLastReleaseAndRetriesInFolders)
{
    update("stone", materialFile());
    update("Materials\\slate", materialFile());
    onThread(4 | 8 | 16, [&] {
        ygObject_t *a = ygGetAnyObject("stone");
        ASSERT_NE(a, nullptr);
        ygObject_t *b = ygGetAnyObject("stone");
        ygReleaseObject(a);
        EXPECT_EQ(ygFindObject("stone"), a);   // one holder left
        ygReleaseObject(b);
        EXPECT_EQ(ygFindObject("stone"), nullptr);
        ygObject_t *again = ygGetAnyObject("stone");
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(ygObjectReads[YG_OBJ_MATERIAL], 2u);   // read anew
        ygReleaseObject(again);

        // Found only under "Materials": cached under the folder path, so the bare name reads again.
        ygObject_t *s = ygGetAnyObject("slate");
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->name, "Materials\\slate");
        EXPECT_EQ(ygFindObject("slate"), nullptr);
        EXPECT_EQ(ygFindObject("Materials\\slate"), s);
        ygObject_t *s2 = ygGetAnyObject("slate");
        EXPECT_EQ(s2, s);   // the second read is the duplicate, freed for the cached one
        EXPECT_EQ(ygObjectReads[YG_OBJ_MATERIAL], 4u);
        EXPECT_EQ(s->references, 2);
        ygReleaseObject(s);
        ygReleaseObject(s2);
    });
    // The main thread has no folder retries.
    EXPECT_EQ(ygGetAnyObject("slate"), nullptr);
}

TEST_F(ObjectCacheTest, CopiesAndTexts)
{
    ygObject_t *light = ygCreateObject("lamp", YG_OBJ_LIGHT);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->flags, 7u);
    EXPECT_EQ(light->references, 1);
    EXPECT_EQ(ygFindObject("lamp"), light);
    EXPECT_EQ(ygCopyObject(light), nullptr);
    EXPECT_TRUE(logHas("ygCopyObject: \"lamp\": ?not a copiable object...\n"));
    EXPECT_EQ(ygCopyObject(nullptr), nullptr);
    EXPECT_TRUE(logHas("ygCopyObject: ?invalid source object...\n"));

    ygSetObjectURL(light, "http://a/");
    EXPECT_STREQ(light->url, "http://a/");
    ygSetObjectURL(light, "");
    EXPECT_EQ(light->url, nullptr);
    ygSetObjectDescription(light, "lit");
    ygSetObjectDescription(light, nullptr);
    EXPECT_EQ(light->description, nullptr);

    // A particle system with a copy operation: the copy shares the texts, and replacing them on
    // the copy leaves the source's text alone (ASan reports a freed source text).
    static int copied;
    ygObjectTypeOps_t saved = ygObjectTypeOps;
    ygObjectTypeOps.create[YG_OBJ_PARTSYS] = [] { return (void *)calloc(1, 4); };
    ygObjectTypeOps.free[YG_OBJ_PARTSYS] = free;
    ygObjectTypeOps.copy[YG_OBJ_PARTSYS] = [](void *, void *) { return ++copied; };
    ygObject_t *ps = ygCreateObject("smoke", YG_OBJ_PARTSYS);
    ASSERT_NE(ps, nullptr);
    ygSetObjectURL(ps, "http://src/");
    ygSetObjectDescription(ps, "smoke rises");
    ps->flags = 7 | 32;
    ps->rating = 9;
    ygObject_t *copy = ygCopyObject(ps);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name, "smoke-Copy0");
    EXPECT_EQ(copy->url, ps->url);
    EXPECT_EQ(copy->flags, ps->flags);
    EXPECT_EQ(copy->rating, 0);
    EXPECT_EQ(copy->references, 1);
    EXPECT_EQ(copied, 1);
    ygSetObjectURL(copy, "http://copy/");
    EXPECT_STREQ(ps->url, "http://src/");
    // The copy now owns its texts: the description is its own copy (no leak, no double free).
    EXPECT_EQ(copy->shared, 0);
    EXPECT_STREQ(copy->description, "smoke rises");
    EXPECT_NE(copy->description, ps->description);
    EXPECT_STREQ(ygCopyObject(ps)->name, "smoke-Copy1");
    // Without a copy operation the copy fails with its line and leaves the cache.
    ygObjectTypeOps.copy[YG_OBJ_PARTSYS] = nullptr;
    EXPECT_EQ(ygCopyObject(ps), nullptr);
    EXPECT_TRUE(logHas("ygCopyObject: couldn't copy partsys data for smoke\n"));
    EXPECT_EQ(ygFindObject("smoke-Copy2"), nullptr);
    ygObjectCacheReset();
    ygObjectTypeOps = saved;
}

TEST_F(ObjectCacheTest, MakeRefusesEmptyNamesAndKeepsOutOfTheCache)
{
    EXPECT_EQ(ygMakeObject("", YG_OBJ_MATERIAL), nullptr);
    EXPECT_TRUE(logHas("ygMakeObject: ?invalid object data...\n"));
    ygObject_t *m = ygMakeObject("loose", YG_OBJ_MATERIAL);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->data, nullptr);   // the type's create operation ran
    EXPECT_EQ(m->references, 0);
    EXPECT_EQ(ygFindObject("loose"), nullptr);
    ygFreeObject(m);
    ygObject_t *none = ygMakeObject("eight", 8);   // a type without a create operation: no data
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->data, nullptr);
    ygFreeObject(none);
    ygObject_t *geom = ygMakeObject("g.y3c", YG_OBJ_GEOMETRY);
    ASSERT_NE(geom, nullptr);
    EXPECT_EQ(((ymGeom_t *)geom->data)->lodCount, 1);
    ygFreeObject(geom);
}

// A fuzz target loads its fixed files once, marks, and resets to the mark after each input.
TEST_F(ObjectCacheTest, ResetToMarkFreesOnlyWhatCameAfterTheMark)
{
    for (const char *n : {"kept", "later"})
        update(n, materialFile());
    ygObject_t *kept = ygGetAnyObject("kept");
    ASSERT_NE(kept, nullptr);
    ygReleaseObject(kept);
    EXPECT_EQ(ygGetAnyObject("missing"), nullptr);
    ygObjectCacheMark();

    // After the mark: another read, a held kept object, a failed name, and a made object whose
    // data holds the kept object until it is freed.
    static ygObject_t *heldByLater;
    ygObjectTypeOps_t saved = ygObjectTypeOps;
    ygObjectTypeOps.create[YG_OBJ_PARTSYS] = [] { return (void *)calloc(1, 4); };
    ygObjectTypeOps.free[YG_OBJ_PARTSYS] = [](void *data) {
        ygReleaseObject(heldByLater);
        free(data);
    };
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        const uint32_t reads = ygObjectReads[YG_OBJ_MATERIAL];
        EXPECT_EQ(ygGetAnyObject("kept"), kept);   // from the cache
        EXPECT_EQ(ygObjectReads[YG_OBJ_MATERIAL], reads);
        ygObject_t *later = ygGetAnyObject("later");
        ASSERT_NE(later, nullptr);
        EXPECT_EQ(ygGetAnyObject("gone"), nullptr);
        ygObject_t *ps = ygCreateObject("smoke", YG_OBJ_PARTSYS);
        ASSERT_NE(ps, nullptr);
        heldByLater = kept;   // the reference taken by the get above
        ygMarkObjectWritten(later);
        ygReleaseObject(later);
        ygReleaseObject(ps);

        ygObjectCacheResetToMark();
        EXPECT_EQ(ygFindObject("kept"), kept);
        EXPECT_EQ(kept->references, 0);   // given back by the freed object
        EXPECT_EQ(ygObjectCacheIdleCount(), 1);
        EXPECT_EQ(ygFindObject("later"), nullptr);
        EXPECT_EQ(ygFindObject("smoke"), nullptr);
        // The second round's objects may lie in the records freed here: they go again all the same.
    }
    ygObjectTypeOps = saved;
    // A kept object freed since the mark is not read again, and a later object in its record is
    // not taken for it.
    ygObjectCacheSetIdleLimit(0);
    EXPECT_EQ(ygFindObject("kept"), nullptr);
    ygObjectCacheSetIdleLimit(YG_IDLE_OBJECTS_DEFAULT);
    ygObject_t *reused = ygGetAnyObject("later");
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused, kept);   // the record given back last
    ygReleaseObject(reused);
    ygObjectCacheResetToMark();
    EXPECT_EQ(ygFindObject("later"), nullptr);
    EXPECT_EQ(ygFindObject("kept"), nullptr);
    // What failed before the mark stays failed; what failed after it is tried again.
    update("missing", materialFile());
    update("gone", materialFile());
    EXPECT_EQ(ygGetAnyObject("missing"), nullptr);
    ygObject_t *gone = ygGetAnyObject("gone");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(ygMarkObjectWritten(gone), 0);
    ygReleaseObject(gone);
    // A full reset drops the mark: nothing is kept afterwards.
    ygObjectCacheReset();
    kept = ygGetAnyObject("kept");
    ASSERT_NE(kept, nullptr);
    ygReleaseObject(kept);
    ygObjectCacheResetToMark();
    EXPECT_EQ(ygFindObject("kept"), nullptr);
}

// A fuzz target whose files do not change between inputs keeps what failed since the mark, up to a
// bound, so that a later input does not look for it again.
TEST_F(ObjectCacheTest, ResetToMarkKeepsTheLatestFailuresWhenAsked)
{
    update("base", materialFile());
    ygObject_t *base = ygGetAnyObject("base");   // the default material is looked for before the mark
    ASSERT_NE(base, nullptr);
    ygReleaseObject(base);
    ygObjectCacheMark();
    ygObjectCacheKeepFailed(2);
    for (const char *n : {"one", "two"})
        EXPECT_EQ(ygGetAnyObject(n), nullptr);
    ygObjectCacheResetToMark();
    EXPECT_EQ(ygGetAnyObject("three"), nullptr);
    ygObjectCacheResetToMark();   // three failures past the mark: "one", the oldest, is forgotten
    for (const char *n : {"one", "two", "three"})
        update(n, materialFile());
    ygObject_t *one = ygGetAnyObject("one");
    ASSERT_NE(one, nullptr);
    ygReleaseObject(one);
    EXPECT_EQ(ygGetAnyObject("two"), nullptr);
    EXPECT_EQ(ygGetAnyObject("three"), nullptr);
    EXPECT_EQ(logCount("cannot open \"two\""), 1);
    // 0 forgets them at once; a full reset sets the bound back to 0.
    ygObjectCacheKeepFailed(0);
    ygObject_t *two = ygGetAnyObject("two");
    ASSERT_NE(two, nullptr);
    ygReleaseObject(two);
    ygObjectCacheKeepFailed(8);
    ygObjectCacheReset();
    ygObjectCacheMark();
    EXPECT_EQ(ygGetAnyObject("four"), nullptr);
    ygObjectCacheResetToMark();
    update("four", materialFile());
    ygObject_t *four = ygGetAnyObject("four");
    ASSERT_NE(four, nullptr);
    ygReleaseObject(four);
}

TEST_F(ObjectCacheTest, PoolReusesTheLastReturnedRecordZeroed)
{
    ygObject_t *a = ygAllocObject();
    ygObject_t *b = ygAllocObject();
    ASSERT_TRUE(a && b);
    a->references = 5;
    ygFreeObjectRecord(a);
    ygFreeObjectRecord(b);
    EXPECT_EQ(ygAllocObject(), b);
    ygObject_t *again = ygAllocObject();
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->references, 0);
    // Beyond the first block of 4096.
    std::vector<ygObject_t *> many;
    for (int i = 0; i < 5000; i++)
        many.push_back(ygAllocObject());
    EXPECT_NE(many.back(), nullptr);
    for (ygObject_t *o : many)
        ygFreeObjectRecord(o);
    ygFreeObjectRecord(a);
    ygFreeObjectRecord(b);
}

TEST_F(ObjectCacheTest, StatisticsCountOnlyWhileSwitchedOn)
{
    ygObjectStatsOn = 0;
    update("stone", materialFile());
    ygObject_t *a = ygGetAnyObject("stone");
    ygGetAnyObject("stone");
    EXPECT_EQ(ygObjectReads[YG_OBJ_MATERIAL] + ygObjectHits[YG_OBJ_MATERIAL], 0u);
    ygObjectStatsOn = 1;
    ygCountObjectStat(YG_STAT_HIT, a->type);
    ygCountObjectStat(YG_STAT_HIT, 21);   // outside 0..20: ignored
    EXPECT_EQ(ygObjectHits[YG_OBJ_MATERIAL], 1u);
    ygResetObjectStats();
    EXPECT_EQ(ygObjectHits[YG_OBJ_MATERIAL], 0u);
}

// ---- object files ----

using ObjectFileTest = WorldTest;

TEST_F(ObjectFileTest, HeaderWithoutOptionalFieldsAndDefaultRatings)
{
    struct {
        const char *name;
        uint16_t rating;
    } cases[] = {
        {"adStone", 128}, {"BDx", 128}, {"aD", 128}, {"stone", 0},
        {"a", 0},   {"ad/xy", 0}, {"sites/Adz", 128}, {"ad\\xy", 128},   // only '/' splits
    };
    yofHeader_t h;
    h.flags = 7;
    h.url = "http://example.com/";
    h.description = "grey";
    for (auto &c : cases) {
        update(c.name, materialFile(h));
        ygObject_t *o = ygGetAnyObject(c.name);
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_EQ(o->rating, c.rating) << c.name;
        EXPECT_EQ(o->events, nullptr);
        EXPECT_EQ(o->flags, 7u);
        EXPECT_EQ(o->actualURL, nullptr);
        EXPECT_STREQ(o->url, "http://example.com/");
        EXPECT_STREQ(o->description, "grey");
    }
}

TEST_F(ObjectFileTest, RefusedTypesStayRefused)
{
    for (int type : {8, 11, 21, 0, 14}) {
        std::string name = "t" + std::to_string(type);
        yofHeader_t h;
        h.type = (uint8_t)type;
        update(name, yofHeader(h) + yofMaterial(yofMaterial_t()));
        EXPECT_EQ(ygGetAnyObject(name.c_str()), nullptr);
        EXPECT_TRUE(logHas("ygReadObject: \"" + name + "\": ?unknown object type (" + std::to_string(type) + ")...\n"));
        update(name, materialFile());
        EXPECT_EQ(ygGetAnyObject(name.c_str()), nullptr);
    }
    // Typed object files are read with type 0 only.
    update("direct", materialFile());
    EXPECT_EQ(ygGetObject("direct", YG_OBJ_MATERIAL, nullptr), nullptr);
    EXPECT_TRUE(logHas("s_ReadObject: ?no type-specific path for \"direct\"...\n"));
}

TEST_F(ObjectFileTest, DamagedAndOverlongHeadersAreRefusedWithOneLine)
{
    yofHeader_t h;
    h.flags = 8 | 16;
    h.url = "u";
    h.description = "d";
    h.actualURL = "http://x/";
    std::string full = materialFile(h);
    // Type, URL length, URL, description length, description, flags, actual URL length, actual URL
    // (10 bytes), rating, material data: the file cut at each field.
    struct {
        size_t size;
        const char *line;
    } cuts[] = {
        {1, "error reading object header"},      {2, "error reading URL"},
        {3, "error reading description length"}, {4, "error reading description"},
        {5, "error reading data flag"},          {9, "error reading actual URL length"},
        {11, "error reading actual URL"},        {21, "error reading site rating"},
        {23, "error reading type-specific data"},
    };
    for (size_t i = 0; i < sizeof cuts / sizeof cuts[0]; i++) {
        std::string name = "cut" + std::to_string(i);
        update(name, full.substr(0, cuts[i].size));
        EXPECT_EQ(ygGetAnyObject(name.c_str()), nullptr);
        EXPECT_TRUE(logHas("\"" + name + "\": ?" + cuts[i].line)) << name;
    }
    // Over the limits: actual URL of 2048 bytes and its zero, an event name of 256 bytes.
    yofHeader_t big;
    big.flags = 8;
    big.actualURL = std::string(2048, 'a');
    update("bigurl", materialFile(big));
    EXPECT_EQ(ygGetAnyObject("bigurl"), nullptr);
    EXPECT_EQ(logCount("\"bigurl\": ?"), 1);
    big.actualURL = std::string(2047, 'a');
    update("fullurl", materialFile(big));
    ygObject_t *ok = ygGetAnyObject("fullurl");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(strlen(ok->actualURL), 2047u);
    yofHeader_t ev;
    ev.flags = 4;
    ev.events = {std::string(256, 'e')};
    update("bigevent", materialFile(ev));
    EXPECT_EQ(ygGetAnyObject("bigevent"), nullptr);
    EXPECT_EQ(logCount("\"bigevent\": ?"), 1);
}

TEST_F(ObjectFileTest, EventsAreHeldAndCyclesRefused)
{
    yofHeader_t h;
    h.flags = 4;
    h.events = {"e1", "e2"};
    update("e1", materialFile());
    update("e2", materialFile());
    update("door", materialFile(h));
    ygObject_t *door = ygGetAnyObject("door");
    ASSERT_NE(door, nullptr);
    ASSERT_EQ(listLength(door->events), 2);
    EXPECT_STREQ(((ygObject_t *)door->events->item)->name, "e2");   // reverse file order
    EXPECT_EQ(ygFindObject("e1")->references, 1);

    // a -> b -> a, and a chain deeper than 16.
    yofHeader_t a, b;
    a.flags = b.flags = 4;
    a.events = {"cb"};
    b.events = {"ca"};
    update("ca", materialFile(a));
    update("cb", materialFile(b));
    EXPECT_EQ(ygGetAnyObject("ca"), nullptr);
    EXPECT_TRUE(logHas("ygReadObject: \"ca\": ?names itself among its events...\n"));
    EXPECT_TRUE(logHas("ygReadObject: unable to get event cb\n"));
    // Chains of event names: 17 names deep is refused, 16 is read.
    auto chain = [&](const std::string &prefix, int n) {
        for (int i = 0; i < n - 1; i++) {
            yofHeader_t link;
            link.flags = 4;
            link.events = {prefix + std::to_string(i + 1)};
            update(prefix + std::to_string(i), materialFile(link));
        }
        update(prefix + std::to_string(n - 1), materialFile());
    };
    chain("x", 17);
    chain("y", 16);
    EXPECT_EQ(ygGetAnyObject("x0"), nullptr);
    EXPECT_TRUE(logHas("ygReadObject: \"x16\": ?events nest deeper than 16...\n"));
    EXPECT_NE(ygGetAnyObject("y0"), nullptr);
}

TEST_F(ObjectFileTest, WrittenOnceBelowUpdatesAndByteExact)
{
    yofHeader_t h;
    h.flags = 4 | 8 | 16 | 32 | 0x100;
    h.url = "http://site/";
    h.description = "a door";
    h.events = {"e1", "e2"};
    h.actualURL = "http://site/door.html";
    h.rating = 77;
    yofMaterial_t m;
    m.diffuse[0] = 0.5f;
    m.shine = 3;
    m.flags = 1 | 0x40000;
    m.offsets[0] = 0.25f;
    update("e1", materialFile());
    update("e2", materialFile());
    std::string bytes = materialFile(h, m);
    update("sites\\door", bytes);
    ygObject_t *door = ygGetAnyObject("sites\\door");
    ASSERT_NE(door, nullptr);
    dir.write("updates/sites/door", "");   // the write must come from the object
    EXPECT_EQ(ygWriteObject(door), 1);
    EXPECT_EQ(dir.read("updates/sites/door"), bytes);
    dir.write("updates/sites/door", "gone");
    EXPECT_EQ(ygWriteObject(door), 1);   // written once
    EXPECT_EQ(dir.read("updates/sites/door"), "gone");

    // An actual URL of three characters: length 4 and its zero; an empty one drops flag 8; no
    // rating drops flag 16.
    ygObject_t *o = ygCreateObject("plain", YG_OBJ_MATERIAL);
    ygSetObjectActualURL(o, "abc");
    ASSERT_EQ(ygWriteObject(o), 1);
    std::string out = dir.read("updates/plain");
    ASSERT_GE(out.size(), 13u);
    EXPECT_EQ(out.substr(0, 3), std::string("\x02\x00\x00", 3));
    EXPECT_EQ((uint8_t)out[3], 7u | 8u);
    EXPECT_EQ(out.substr(7, 2 + 2 + 4), std::string("\x00\x00\x04\x00" "abc\x00", 8));
    EXPECT_EQ(o->flags, 7u | 8u);
    ygObject_t *o2 = ygCreateObject("plain2", YG_OBJ_MATERIAL);
    ygSetObjectActualURL(o2, "");
    o2->flags = 8 | 16;
    ASSERT_EQ(ygWriteObject(o2), 1);
    EXPECT_EQ(o2->flags, 0u);

    // Refused: names that leave the updates folder, images; solids without flag 1.
    ygObject_t *out1 = ygCreateObject("..\\escape", YG_OBJ_MATERIAL);
    EXPECT_EQ(ygWriteObject(out1), 0);
    EXPECT_TRUE(logHas("ygWriteObject: refused name ..\\escape"));
    EXPECT_FALSE(dir.exists("escape"));
    EXPECT_EQ(ygWriteObject(nullptr), 0);
    EXPECT_TRUE(logHas("ygWriteObject: ?invalid object data...\n"));
}

TEST_F(ObjectFileTest, FreedRecordIsNotTakenAsWritten)
{
    onThread(8, [&] {
        ygObject_t *a = ygCreateObject("first", YG_OBJ_MATERIAL);
        ASSERT_EQ(ygWriteObject(a), 1);
        ygReleaseObject(a);   // freed: its record goes back to the pool
        ygObject_t *b = ygCreateObject("second", YG_OBJ_MATERIAL);
        EXPECT_EQ(b, a);   // the same record, reused
        ASSERT_EQ(ygWriteObject(b), 1);
        ygReleaseObject(b);
    });
    EXPECT_TRUE(dir.exists("updates/second"));
}

TEST_F(ObjectFileTest, TwoThreadsGettingOneNameShareOneRecord)
{
    const int names = 40;
    for (int i = 0; i < names; i++)
        update("race" + std::to_string(i), materialFile());
    std::vector<ygObject_t *> got[2];
    std::atomic<int> ready{0};
    auto run = [&](int k) {
        ytThreadFlag(4 | 16, 0);
        ready++;
        while (ready < 2) {
        }
        for (int i = 0; i < names; i++)
            got[k].push_back(ygGetAnyObject(("race" + std::to_string(i)).c_str()));
    };
    std::thread t0(run, 0), t1(run, 1);
    t0.join();
    t1.join();
    for (int i = 0; i < names; i++) {
        ASSERT_NE(got[0][i], nullptr);
        EXPECT_EQ(got[0][i], got[1][i]);
        EXPECT_EQ(got[0][i]->references, 2);
        EXPECT_EQ(ygFindObject(("race" + std::to_string(i)).c_str()), got[0][i]);
    }
}

}   // namespace
