// Site files: the ".scd" reader's refusals, name checks, groups at another origin, saved locations
// as tract files that the scene's tract loading places, second saves, deletion, the placed site and
// "deleted.cfg", all in a scratch program folder over flat ground.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "building/build/ybmfiles.h"
#include "building/build/ybmmode.h"
#include "client/view/ycmove.h"
#include "runtime/yfile.h"
#include "tests/building/ybmsite_support.h"
#include "world/ycscenemgr.h"
#include "world/ymlocid.h"
#include "world/ymactorsolid.h"

namespace
{

class FilesTest : public SiteTest
{
protected:
    // A scene the scene manager does not keep as its world: the test reloads the tracts itself.
    FilesTest() : SiteTest(false)
    {
        ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);
        ymSceneWarp(scene, 600000, 600000);
        ygCameraSetPosition(position, 600000, 599970, 5);
        setOrigin(600000, 600000, 0, 1);
        update("siteroot.y3c", model({}));
        update("siteroot.Y3M", "MATERIAL stone { }\n");
    }
    // What the scene manager's reload does for the tracts of its world around the user: objects not
    // kept by the site go, the tracts' files are placed again.
    void reload()
    {
        std::vector<ygObject_t *> drop;
        for (listCell_t *c = s->actors; c; c = c->next)
            if (!ymActorOf((ygObject_t *)c->item)->persistent)
                drop.push_back((ygObject_t *)c->item);
        for (ygObject_t *a : drop) {
            ymSceneRemoveActor(scene, a);
            ygReleaseObject(a);
        }
        float tx = floorf(position->x / 2048) * 2048, ty = floorf(position->y / 2048) * 2048;
        for (int dx = -1; dx <= 1; dx++)
            for (int dy = -1; dy <= 1; dy++)
                ycSceneMgrLoadTract(scene, tx + dx * 2048, ty + dy * 2048);
    }
    // Scene actors carrying a tag that begins with prefix.
    std::vector<ygObject_t *> tagged(const std::string &prefix)
    {
        std::vector<ygObject_t *> out;
        for (listCell_t *c = s->actors; c; c = c->next) {
            const char *t = ymActorGetTag((ygObject_t *)c->item);
            if (t && std::string(t).rfind(prefix, 0) == 0)
                out.push_back((ygObject_t *)c->item);
        }
        return out;
    }
    std::vector<std::string> updatesFiles()
    {
        std::vector<std::string> out;
        yfSearch_t search;
        yfFindData_t e;
        for (int r = yfFileIOFindFirst("Updates\\*.yai", &search, &e); r == 0; r = yfFileIOFindNext(search, &e))
            out.push_back(e.name);
        if (search)
            yfFileIOFindClose(search);
        std::sort(out.begin(), out.end());
        return out;
    }
    void place(int i, float x, float y, float z)
    {
        slot(i).position[0] = x, slot(i).position[1] = y, slot(i).position[2] = z;
        ymActorSetPos(slot(i).actor, x, y, z);
    }
    static std::string validFile(void)
    {
        ybmSiteFile_t f;
        std::string why;
        EXPECT_EQ(ybmSiteFileParse(nullptr, 0, &f, &why), 1);   // blank record
        f.version = 1;
        f.extent = 2;
        snprintf(f.elements[3].objectName, YBM_NAME_SIZE, "galleries\\objects\\01\\bdsign.Y3C");
        snprintf(f.table[3], YBM_NAME_SIZE, "3000044_scd_home_3.yai");
        f.elements[3].position[0] = 7;
        return ybmSiteFileBytes(&f);
    }
};

TEST_F(FilesTest, SiteFileReaderRefusesBadLengthsAndReadsBackWhatWasWritten)
{
    std::string good = validFile();
    ybmSiteFile_t f;
    std::string why;
    ASSERT_EQ(ybmSiteFileParse((const uint8_t *)good.data(), good.size(), &f, &why), 0) << why;
    EXPECT_EQ(f.extent, 2u);
    EXPECT_STREQ(f.table[3], "3000044_scd_home_3.yai");
    EXPECT_STREQ(f.table[4], YBM_EMPTY);
    EXPECT_STREQ(f.elements[3].objectName, "galleries\\objects\\01\\bdsign.Y3C");
    EXPECT_FLOAT_EQ(f.elements[3].position[0], 7.0f);
    EXPECT_EQ(ybmSiteFileBytes(&f), good);
    // The first table entry's length sits at byte 20, the first element's object name at
    // 20 + 64 entries + 12 floats.
    size_t tableLen = 20;
    size_t tableBytes = 0;
    for (int i = 0; i < 64; i++) {
        uint32_t n;
        memcpy(&n, good.data() + 20 + tableBytes, 4);
        tableBytes += 4 + n;
    }
    size_t nameLen = 20 + tableBytes + 12 * 4;
    auto withLength = [&](size_t at, uint32_t n) {
        std::string b = good;
        memcpy(&b[at], &n, 4);
        return b;
    };
    const struct {
        std::string bytes;
        const char *why;
    } bad[] = {{withLength(tableLen, 0), "empty"},
               {withLength(tableLen, 65), "longer than its field"},
               {withLength(nameLen, 0), "empty"},
               {withLength(nameLen, 129), "longer than its field"},
               {withLength(nameLen, 100000), "longer than its field"},
               {good.substr(0, good.size() - 2), "ends inside"},
               {good.substr(0, nameLen + 5), "past its end"}};
    for (const auto &b : bad) {
        why.clear();
        EXPECT_EQ(ybmSiteFileParse((const uint8_t *)b.bytes.data(), b.bytes.size(), &f, &why), 1)
            << b.why << " " << b.bytes.size();
        EXPECT_NE(why.find(b.why), std::string::npos) << why;
    }
    // A table entry of exactly 64 bytes and a name of 128 are taken.
    EXPECT_EQ(ybmSiteFileParse((const uint8_t *)good.data(), good.size(), &f, &why), 0);
    memset(f.table[0], 'a', 63);
    f.table[0][63] = 0;
    memset(f.elements[0].objectName, 'b', 127);
    f.elements[0].objectName[127] = 0;
    std::string full = ybmSiteFileBytes(&f);
    ASSERT_EQ(ybmSiteFileParse((const uint8_t *)full.data(), full.size(), &f, &why), 0) << why;
    EXPECT_EQ(strlen(f.table[0]), 63u);
    // Another version: nothing further is read.
    std::string v2 = good;
    v2[0] = 2;
    ASSERT_EQ(ybmSiteFileParse((const uint8_t *)v2.data(), v2.size(), &f, &why), 0);
    EXPECT_EQ(f.version, 2u);
    EXPECT_STREQ(f.elements[3].objectName, YBM_EMPTY);
}

TEST_F(FilesTest, NamesThatCouldLeaveTheirFolderAreRefused)
{
    const struct {
        const char *name;
        int ok;
    } cases[] = {{"home", 1}, {"My Shop 2", 1}, {"", 0}, {"..", 0}, {"a..b", 0}, {"a\\b", 0}, {"a/b", 0},
                 {"c:x", 0}, {"tab\there", 0}, {" ", 0}, {".", 0}, {"x\n", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(ybmNameValid(c.name, YBM_LOCATION_NAME_MAX), c.ok) << c.name;
    EXPECT_EQ(ybmNameValid(std::string(28, 'a').c_str(), YBM_LOCATION_NAME_MAX), 1);
    EXPECT_EQ(ybmNameValid(std::string(29, 'a').c_str(), YBM_LOCATION_NAME_MAX), 0);
    const struct {
        const char *file;
        int ok;
    } files[] = {{"3000044_scd_home_3.yai", 1}, {"3000044_scd_HOME_63.YAI", 1}, {"3000044_scd_home_100.yai", 0},
                 {"300004_scd_home_3.yai", 0},  {"3000044_scd_home_.yai", 0},    {"3000044_scd_homer_3.yai", 0},
                 {"..\\x.yai", 0},              {"3000044_scd_home_3.yai\\..", 0}, {"3000044_scd_home_3.yaix", 0}};
    for (const auto &f : files)
        EXPECT_EQ(ybmElementFileValid(f.file, "home"), f.ok) << f.file;
    EXPECT_EQ(ybmSaveLocation("..\\up"), 1);
    EXPECT_EQ(ybmDeleteLocation(".."), 1);
    EXPECT_EQ(ybmSaveGallery("a/b"), 1);
}

TEST_F(FilesTest, AnEmptySiteIsNeitherSavedNorPlaced)
{
    EXPECT_EQ(ybmSaveGallery("g"), 1);
    EXPECT_EQ(ybmSaveLocation("home"), 1);
    EXPECT_EQ(ybmPlacePublished(), 1);
    EXPECT_TRUE(logHas("ycBuildManager:ybmPlacePublished: did not place site because it was empty"));
    EXPECT_FALSE(dir.exists("updates/Sites/home"));
    EXPECT_TRUE(updatesFiles().empty());
}

TEST_F(FilesTest, AGroupLoadedAtAnotherOriginKeepsItsOffsets)
{
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    ybmSetLink("http://example.com/");
    ybmSetDescription("Shop");
    place(0, 600010, 600020, 3);
    place(1, 599990, 600005, 0);
    slot(0).spare[0] = 600001;
    ASSERT_EQ(ybmSaveGallery("pair"), 0);
    EXPECT_TRUE(yfFileExists("Updates\\Galleries\\pair\\pair.scd"));
    EXPECT_TRUE(yfFileExists("Updates\\Galleries\\pair\\pair_1.yai"));
    // The live actors are where they were and still persistent.
    EXPECT_NEAR(pos(0, 0), 600010, 1e-2f);
    EXPECT_EQ(ymActorOf(slot(0).actor)->persistent, 1);

    setOrigin(610000, 605000, 7, 1);
    ybmSetLink(nullptr);
    ASSERT_EQ(ybmLoadGallery("pair"), 0);
    EXPECT_EQ(ybmUsedCount(), 2);
    EXPECT_EQ(listLength(s->actors), 2);
    EXPECT_NEAR(slot(0).position[0], 610010, 1e-2f);
    EXPECT_NEAR(slot(0).position[1], 605020, 1e-2f);
    EXPECT_NEAR(slot(0).position[2], 10, 1e-3f);
    EXPECT_NEAR(pos(1, 0), 609990, 1e-2f);
    EXPECT_NEAR(slot(0).spare[0], 610001, 1e-2f);
    // The box is the first object's, moved along.
    EXPECT_NEAR(ybmState.boxMin[0], 610000 - 64, 1e-2f);
    EXPECT_NEAR(ybmState.boxMax[2], 7 + 128, 1e-3f);
    EXPECT_STREQ(ybmGetLink(), "http://example.com/");
    EXPECT_STREQ(ybmGetDescription(), "Shop");
    EXPECT_EQ(ymActorOf(slot(1).actor)->persistent, 1);
    // A group whose object file is gone loads what comes before it and fails.
    ASSERT_EQ(yfFileDelete("Updates\\Galleries\\pair\\pair_1.yai"), 0);
    EXPECT_EQ(ybmLoadGallery("pair"), 1);
    EXPECT_EQ(ybmUsedCount(), 1);
    EXPECT_EQ(ybmDeleteGallery("pair"), 0);
    EXPECT_FALSE(yfFileExists("Updates\\Galleries\\pair"));
    EXPECT_EQ(ybmDeleteGallery("pair"), 1);
}

TEST_F(FilesTest, ALocationIsPlacedByTheTractLoadingAndASecondSaveReplacesItsFiles)
{
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    ybmSetDescription("Our shop");
    // Object 1 stands exactly on a tract's west edge: it belongs to the tract east of it.
    place(0, 600010, 600020, 0);
    place(1, 600064, 600100, 2);   // 600064 = 293 x 2048
    ASSERT_EQ(ybmSaveLocation("home"), 0);
    char t0[8], t1[8];
    ybmTractDigits(600010, 600020, t0);
    ybmTractDigits(600064, 600100, t1);
    EXPECT_STRNE(t0, t1);
    std::vector<std::string> first = {std::string(t0) + "_scd_home_0.yai", std::string(t1) + "_scd_home_1.yai"};
    std::sort(first.begin(), first.end());
    EXPECT_EQ(updatesFiles(), first);
    EXPECT_STREQ(ybmState.elementFiles[1], (std::string(t1) + "_scd_home_1.yai").c_str());
    EXPECT_TRUE(ybmLocationExists("home"));
    EXPECT_EQ(ybmSavedLocations(), std::vector<std::string>{"home"});

    // Leaving: the objects go; the reload places the saved copies from their tracts.
    ybmRemoveAll();
    reload();
    std::vector<ygObject_t *> placed = tagged("home_");
    ASSERT_EQ(placed.size(), 2u);
    for (ygObject_t *a : placed) {
        float p[3];
        ymActorGetPos(&p[0], &p[1], &p[2], a);
        if (!strcmp(ymActorGetTag(a), "home_1")) {
            EXPECT_NEAR(p[0], 600064, 1e-2f);
            EXPECT_NEAR(p[1], 600100, 1e-2f);
            EXPECT_NEAR(p[2], 2, 1e-3f);
        }
        EXPECT_STREQ(a->description, "home\nOur shop");
    }

    // Editing it again binds the placed copies and shows the description without its first line.
    ASSERT_EQ(ybmLoadLocation("home"), 0);
    // The user is brought to it: on the way, or standing off 180.992 from its origin.
    EXPECT_TRUE(ycIsNavigating() ||
                fabsf(hypotf(position->x - ybmState.origin[0], position->y - ybmState.origin[1]) - 180.992f) < 0.01f)
        << position->x << "," << position->y;
    ycStopNavigation();
    ASSERT_NE(slot(0).actor, nullptr);
    ASSERT_NE(slot(1).actor, nullptr);
    EXPECT_STREQ(ybmGetDescription(), "Our shop");
    EXPECT_STREQ(slot(0).actor->description, "Our shop");
    // Object 1 moves one tract north; the second save leaves no file of the first behind.
    ybmState.selElement = 1;
    place(1, 600064, 600100 + 2048, 2);
    ASSERT_EQ(ybmSaveLocation("home"), 0);
    char t2[8];
    ybmTractDigits(600064, 600100 + 2048, t2);
    std::vector<std::string> second = {std::string(t0) + "_scd_home_0.yai", std::string(t2) + "_scd_home_1.yai"};
    std::sort(second.begin(), second.end());
    EXPECT_EQ(updatesFiles(), second);

    // Saved under a new name, the old location keeps its files.
    ASSERT_EQ(ybmSaveLocation("copy"), 0);
    EXPECT_EQ(updatesFiles().size(), 4u);
    EXPECT_EQ(ybmSavedLocations(), (std::vector<std::string>{"copy", "home"}));
}

TEST_F(FilesTest, SavingBeforeTheObjectsArePlacedKeepsTheirFiles)
{
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    place(0, 600010, 600020, 0);
    place(1, 600030, 600020, 0);
    ASSERT_EQ(ybmSaveLocation("home"), 0);
    std::vector<std::string> files = updatesFiles();
    ASSERT_EQ(files.size(), 2u);
    // Loaded again before the scene placed the objects: the slots have no actors yet.
    ybmRemoveAll();
    ASSERT_EQ(ybmLoadLocation("home"), 0);
    EXPECT_EQ(slot(0).actor, nullptr);
    ASSERT_EQ(ybmSaveLocation("home"), 0);
    EXPECT_EQ(updatesFiles(), files);
    // Placed now, the next save binds and rewrites them.
    reload();
    EXPECT_EQ(tagged("home_").size(), 2u);
    ASSERT_EQ(ybmSaveLocation("home"), 0);
    EXPECT_NE(slot(0).actor, nullptr);
    EXPECT_EQ(updatesFiles(), files);
}

TEST_F(FilesTest, DeletingALocationRemovesItsFilesAndItsObjectsFromTheWorld)
{
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    place(0, 600010, 600020, 0);
    ASSERT_EQ(ybmSaveLocation("home"), 0);
    ASSERT_EQ(ybmSaveLocation("other"), 0);
    ybmRemoveAll();
    reload();
    ASSERT_EQ(tagged("home_").size(), 1u);
    // A file of another name that only looks alike stays.
    update("3000044_scd_home_3_x.yai", "keep");
    EXPECT_EQ(ybmDeleteLocation("home"), 0);
    reload();
    EXPECT_TRUE(tagged("home_").empty());
    EXPECT_EQ(tagged("other_").size(), 1u);
    EXPECT_FALSE(ybmLocationExists("home"));
    EXPECT_FALSE(yfFileExists("Updates\\Sites\\home"));
    std::vector<std::string> left = updatesFiles();
    EXPECT_EQ(left.size(), 2u);
    for (const std::string &f : left)
        EXPECT_EQ(f.find("_scd_home_"), f.find("_scd_home_3_x") == std::string::npos ? std::string::npos : 7u) << f;
    // Gone already: nothing matched.
    EXPECT_EQ(ybmDeleteLocation("home"), 1);
    // Editing a location whose site file is gone fails.
    EXPECT_EQ(ybmLoadLocation("home"), 1);
}

TEST_F(FilesTest, ASiteFileNamingOtherFilesDeletesNothingOfThem)
{
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    place(0, 600010, 600020, 0);
    ASSERT_EQ(ybmSaveLocation("home"), 0);
    // The table read back names files outside the location's own.
    dir.write("x.yai", "outside");
    update("victim.yai", "mine");
    update("3000044_scd_other_1.yai", "other location");
    std::string bytes = dir.read("updates/Sites/home/home.scd");
    ybmSiteFile_t f;
    std::string why;
    ASSERT_EQ(ybmSiteFileParse((const uint8_t *)bytes.data(), bytes.size(), &f, &why), 0);
    snprintf(f.table[1], YBM_NAME_SIZE, "..\\x.yai");
    snprintf(f.table[2], YBM_NAME_SIZE, "victim.yai");
    snprintf(f.table[3], YBM_NAME_SIZE, "3000044_scd_other_1.yai");
    dir.write("updates/Sites/home/home.scd", ybmSiteFileBytes(&f));
    ybmRemoveAll();
    reload();
    ASSERT_EQ(ybmLoadLocation("home"), 0);
    ASSERT_EQ(ybmSaveLocation("home"), 0);
    EXPECT_EQ(dir.read("x.yai"), "outside");
    EXPECT_TRUE(yfFileExists("Updates\\victim.yai"));
    EXPECT_TRUE(yfFileExists("Updates\\3000044_scd_other_1.yai"));
}

TEST_F(FilesTest, ThePlacedSiteIsOneTreeAtTheTractCentreAndTheLiveObjectsStay)
{
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    ybmSetDescription("Shop");
    snprintf(ybmState.siteName, sizeof ybmState.siteName, "Main Street");
    ybmState.siteCode = 0x2d1d2040;   // a unit near (600000, 600000)
    uint32_t qx, qy;
    ymLocationIdToXY(ybmState.siteCode, &qx, &qy);
    place(0, qx * 4.0f + 10, qy * 4.0f + 20, 1);
    place(1, qx * 4.0f + 50, qy * 4.0f + 20, 0);
    ASSERT_EQ(ybmPlacePublished(), 0);
    char o[10];
    ybmOctalDigits(ybmState.siteCode, o);
    std::string name = std::string(o) + ".yai";
    ASSERT_TRUE(yfFileExists(("Updates\\" + name).c_str()));
    // The live actors are unchanged: top-level, persistent, own description.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(ymActorOf(slot(i).actor)->parent, nullptr);
        EXPECT_EQ(ymActorOf(slot(i).actor)->persistent, 1);
        EXPECT_STREQ(slot(i).actor->description, "Shop");
    }
    EXPECT_NEAR(pos(0, 0), qx * 4.0f + 10, 1e-2f);
    // Read back: the root with both objects as children, each where it stood.
    ygObject_t *root = ygGetActor(name.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(listLength(ymActorOf(root)->children), 2);
    float cx, cy;
    ybmTractCentre(qx * 4.0f, qy * 4.0f, &cx, &cy);
    float r[3];
    ymActorGetPos(&r[0], &r[1], &r[2], root);
    EXPECT_NEAR(r[0], cx, 1e-2f);
    EXPECT_NEAR(r[1], cy, 1e-2f);
    for (listCell_t *c = ymActorOf(root)->children; c; c = c->next) {
        ygObject_t *child = (ygObject_t *)c->item;
        EXPECT_STREQ(child->description, "Main Street\nShop");
        float p[3];
        ymActorGetPos(&p[0], &p[1], &p[2], child);
        EXPECT_TRUE(fabsf(p[0] - (qx * 4.0f + 10)) < 0.05f || fabsf(p[0] - (qx * 4.0f + 50)) < 0.05f) << p[0];
    }
    ygReleaseObject(root);
}

TEST_F(FilesTest, DeletedImagesFileHoldsWholeNumbers)
{
    dir.write("updates/Logos/local/deleted.cfg", std::string("\x05\x00\x00\x00\x07\x00", 6));
    ASSERT_EQ(s_LoadDeletedImages(), 0);
    EXPECT_EQ(ybmRemovedImages(), std::vector<uint32_t>{5});
    dir.write("updates/Logos/local/deleted.cfg", "");
    ASSERT_EQ(s_LoadDeletedImages(), 0);
    EXPECT_TRUE(ybmRemovedImages().empty());
    ybmRemovedImages() = {3, 1000, 0, 9};
    ASSERT_EQ(s_SaveDeletedImages(), 0);
    EXPECT_EQ(dir.read("updates/Logos/local/deleted.cfg"), std::string("\x03\x00\x00\x00\xe8\x03\x00\x00", 8));
    ybmRemovedImages().clear();
}

TEST_F(FilesTest, LocationFoldersOverThirtyOneCharactersAreSkipped)
{
    std::string longName(32, 'l');
    dir.write("updates/sites/" + longName + "/" + longName + ".scd", validFile());
    dir.write("updates/sites/ok/ok.scd", validFile());
    dir.write("updates/sites/nofile/other.scd", validFile());
    EXPECT_EQ(ybmSavedLocations(), std::vector<std::string>{"ok"});
    EXPECT_TRUE(logHas("skipped the location folder " + longName));
}

} // namespace
