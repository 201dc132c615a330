// The default world generator: every file it makes read back with the client's own readers, the
// terrain flat under the default cameras with one lake, the same bytes on every run, and clear
// refusals of bad site lists. The world is generated once for the suite (it takes seconds).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/content/ydir.h"
#include "engine/content/ygelevation.h"
#include "engine/content/ygterrainrules.h"
#include "engine/y3dmodelfile.h"
#include "engine/y3dpalette.h"
#include "engine/y3dtexfile.h"
#include "engine/y3dtexture.h"
#include "platform/image/plimage.h"
#include "runtime/yreader.h"
#include "tests/world/ygworldfixture.h"
#include "tools/worldgen/ydwgen.h"
#include "world/ygmaterial.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymmodel.h"
#include "world/ymlocid.h"

namespace {

namespace fs = std::filesystem;

class WorldGenTest : public WorldTest {
protected:
    static ydwWorld_t *s_world;
    static double s_buildMs;

    static void SetUpTestSuite()
    {
        s_world = new ydwWorld_t;
        std::string why;
        auto start = std::chrono::steady_clock::now();
        bool ok = ydwBuild(YARO_CONTENT_DIR, s_world, &why);
        s_buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        printf("default world generated in %.0f ms\n", s_buildMs);
        ASSERT_TRUE(ok) << why;
    }
    static void TearDownTestSuite()
    {
        delete s_world;
        s_world = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_world, nullptr);
        ASSERT_FALSE(s_world->packed.empty());
        std::string why;
        ASSERT_TRUE(ydwWrite(*s_world, dir.path(), &why)) << why;
        // The file manager takes the index that is there now.
        yfFMReset();
        ASSERT_EQ(yfFMInitialize(), 1);
    }
    static const ydwFile_t *packed(const std::string &name)
    {
        for (const ydwFile_t &f : s_world->packed)
            if (f.name == name)
                return &f;
        return nullptr;
    }
    // A packed file through the file manager, whole.
    static std::string open(const std::string &name)
    {
        yfFile_t *f = yfFMOpen(name.c_str());
        if (!f)
            return "(not found)";
        std::string bytes((size_t)yfFileGetSize(f), '\0');
        long got = bytes.empty() ? 0 : yfFileIORead(f, bytes.data(), bytes.size());
        yfFileClose(f);
        return got == (long)bytes.size() ? bytes : "(short)";
    }
    // An in-memory directory over packed files (their bytes stay in the world record).
    static YDIR *memoryDir(const std::vector<std::pair<std::string, std::string>> &members)
    {
        YDIR *d = YDIR_CreateMemory((int)members.size());
        for (const auto &m : members) {
            const ydwFile_t *f = packed(m.first);
            EXPECT_NE(f, nullptr) << m.first;
            if (f)
                YDIR_AddMemoryFile(d, m.second.c_str(), (void *)f->bytes.data(), (uint32_t)f->bytes.size());
        }
        return d;
    }
};

ydwWorld_t *WorldGenTest::s_world = nullptr;
double WorldGenTest::s_buildMs = 0;

const std::string T = "scene\\terr_default\\";

TEST_F(WorldGenTest, EveryPackedFileComesThroughTheFileManagerAndNoneIsAlsoLoose)
{
    for (const ydwFile_t &f : s_world->packed) {
        EXPECT_EQ(open(f.name), f.bytes) << f.name;
        std::string rel = f.name;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        EXPECT_FALSE(dir.exists(rel)) << f.name << " is also loose";
    }
    for (const ydwFile_t &f : s_world->loose) {
        std::string rel = f.name;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        EXPECT_EQ(dir.read(rel), f.bytes) << f.name;
    }
    // The terrain folder reads as a loose one: a search below it finds the elevation and the sets.
    std::vector<std::string> found;
    yfFMSearch_t search;
    yfFindData_t entry;
    for (int rc = yfFMFindFirst(&search, (T + "*.raw").c_str(), &entry); rc == 0; rc = yfFMFindNext(&search, &entry)) {
        std::string name = entry.name;
        found.push_back(name.substr(name.rfind('\\') + 1));
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"beach.raw", "elevdata.raw", "frost.raw", "grass.raw", "paving.raw",
                                               "rock.raw"}));
    for (const char *name : {"cardinal.y3c", "blanktarget.y3c", "marker.y3c", "landmark.y3c", "cloudrig.y3c",
                             "siteroot.y3c", "materials\\default", "map\\plat.jpg", "map\\pois.txt",
                             "scene\\cloud1m.mip", "scene\\cloud2m.mip"})
        EXPECT_NE(packed(name), nullptr) << name;
    // Opened by plain path in the program folder.
    for (const char *name : {"yaro.cfg", "ServiceCash.cfg", "RSnames", "FindCat", "NamCom", "SearchEng",
                             "CSkyColorInfo.dat", "LeaseAgreement.txt", "LeaseAgreement.doc", "Startup.bmp",
                             "pages/welcome.html"})
        EXPECT_TRUE(dir.exists(name)) << name;
    EXPECT_TRUE(fs::is_directory(dir.file("updates")));
    EXPECT_TRUE(fs::is_empty(dir.file("updates")));
    EXPECT_FALSE(dir.exists("ylerror.log"));
}

TEST_F(WorldGenTest, TerrainIsFlatUnderBothCamerasWithOneLake)
{
    startEngine();
    YDIR *elev = memoryDir({{T + "elevdata.raw", "elevdata.raw"}});
    ASSERT_EQ(ygTerrainReadElevation(elev, "elevdata.raw"), 1);
    YDIR_Close(elev);

    YDIR *sets = memoryDir({{T + "texsets.dat", "texsets.dat"}, {T + "grass.raw", "grass.raw"},
                            {T + "rock.raw", "rock.raw"}, {T + "beach.raw", "beach.raw"}, {T + "frost.raw", "frost.raw"},
                            {T + "paving.raw", "paving.raw"}});
    ygTerrainRules_t *rules = ygTerrainRulesCreate(nullptr);
    ASSERT_EQ(ygTerrainRulesRead(rules, sets, "texsets.dat"), 1);
    ygTerrainRulesPrepare(rules);
    EXPECT_STREQ(rules->slots[0].name, "Temperate");
    EXPECT_STREQ(rules->slots[1].name, "Plaza");
    EXPECT_EQ(rules->slots[0].roughness, rules->slots[1].roughness);
    EXPECT_EQ(rules->slots[0].waterLevel, YDW_WATER_LEVEL);
    EXPECT_EQ(rules->slots[1].waterLevel, YG_NO_WATER);
    EXPECT_EQ(rules->sets->count, 6);   // "DEFAULT" and the five sets
    for (int s = 0; s < 2; s++)
        for (ygTerrainRule_t *r = rules->slots[s].rules; r; r = r->next)
            EXPECT_NE(r->set, nullptr) << r->name << " has no pixels";
    // Each set tiles: its last column runs into its first as smoothly as any two columns do.
    void *data = nullptr;
    ASSERT_GE(Y3D_ListFindName(rules->sets, "grass", nullptr, &data), 0);
    const uint8_t *grass = (const uint8_t *)data;
    long seam = 0, inner = 0;
    for (int y = 0; y < YG_SET_SIZE; y++) {
        seam += std::abs(grass[(y * 128 + 127) * 3] - grass[(y * 128) * 3]);
        inner += std::abs(grass[(y * 128 + 64) * 3] - grass[(y * 128 + 63) * 3]);
    }
    EXPECT_LE(seam, inner * 3 + 128);

    // Rule map: the plateau's tracts are "Plaza", the lake's "Temperate".
    YDIR *pcx = memoryDir({{T + "ruledata.pcx", "ruledata.pcx"}});
    YDIRFILE *pf = YDIR_FileOpen(pcx, "ruledata.pcx", "rb");
    ASSERT_NE(pf, nullptr);
    int w = 0, h = 0, pitch = 0;
    uint8_t palette[768];
    uint8_t *map = Y3D_ReadPCXFile(pf, &w, &h, &pitch, palette);
    YDIR_FileClose(pf);
    YDIR_Close(pcx);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(w, YG_SLOTMAP_SIZE);
    ASSERT_EQ(h, YG_SLOTMAP_SIZE);
    auto slotAt = [&](float x, float y) {
        int tx = (int)((x - YDW_TERRAIN_ORIGIN) / 2048), ty = (int)((y - YDW_TERRAIN_ORIGIN) / 2048);
        return map[ty * pitch + tx];
    };
    EXPECT_EQ(slotAt(YDW_CAMERA_A, YDW_CAMERA_A), 1);
    EXPECT_EQ(slotAt(YDW_CAMERA_B, YDW_CAMERA_B), 1);
    EXPECT_EQ(slotAt(YDW_LAKE_X, YDW_LAKE_Y), 0);

    // The tract generator puts the ground at the plateau height all over the cameras' tracts.
    for (float c : {YDW_CAMERA_A, YDW_CAMERA_B}) {
        ygTract_t *tract = ygTractCreate();
        ASSERT_NE(tract, nullptr);
        float corner = std::floor(c / 2048) * 2048;
        ygTractGenerate(tract, corner - YDW_TERRAIN_ORIGIN, corner - YDW_TERRAIN_ORIGIN, 16.0f, rules,
                        slotAt(c, c));
        EXPECT_EQ(tract->minHeight, YDW_PLATEAU_HEIGHT) << c;
        EXPECT_EQ(tract->maxHeight, YDW_PLATEAU_HEIGHT) << c;
        ygTractFree(tract);
    }
    free(map);

    // Water (below the "Temperate" level) only in the one lake to the north-east.
    int lx = (int)((YDW_LAKE_X - YDW_TERRAIN_ORIGIN) / 512), ly = (int)((YDW_LAKE_Y - YDW_TERRAIN_ORIGIN) / 512);
    int wet = 0, stray = 0;
    for (int y = 0; y < YG_FIELD_SIZE; y++)
        for (int x = 0; x < YG_FIELD_SIZE; x++)
            if (ygTerrain_Elevation[y * YG_FIELD_SIZE + x] < YDW_WATER_LEVEL) {
                wet++;
                stray += std::hypot(x - lx, y - ly) > 12;
            }
    EXPECT_GT(wet, 100);
    EXPECT_EQ(stray, 0);
    EXPECT_GT(lx, (int)((YDW_CAMERA_A - YDW_TERRAIN_ORIGIN) / 512));
    EXPECT_GT(ly, (int)((YDW_CAMERA_A - YDW_TERRAIN_ORIGIN) / 512));
    ygTerrainRulesFree(rules);
    YDIR_Close(sets);
}

TEST_F(WorldGenTest, TexturesModelsAndMaterialsLoad)
{
    startEngine();
    Y3DPIXELFORMAT *pf = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
    ASSERT_NE(pf, nullptr);
    for (const std::string &name : {T + "tmult.mip", T + "water.tga", std::string("scene\\cloud1m.mip"),
                                   std::string("scene\\cloud2m.mip")}) {
        YDIR *d = memoryDir({{name, "t" + name.substr(name.size() - 4)}});
        Y3DTEXTURE *tex = Y3D_TextureCreate(pf, 0);
        EXPECT_EQ(Y3D_TextureLoad(tex, d, ("t" + name.substr(name.size() - 4)).c_str()), Y3D_OK) << name;
        Y3D_TextureFree(tex);
        YDIR_Close(d);
    }

    // Every model reads through the model reader with its material script; every material has a
    // light of its own; the site models, gallery objects and avatars carry the "override" material
    // their logo, texture or picture goes on.
    int models = 0;
    for (const ydwFile_t &f : s_world->packed) {
        if (f.name.size() < 4 || f.name.compare(f.name.size() - 4, 4, ".y3c") != 0)
            continue;
        models++;
        ygObject_t *o = ygGetGeometry(f.name.c_str());
        ASSERT_NE(o, nullptr) << f.name << "\n" << log();
        ymGeom_t *g = (ymGeom_t *)o->data;
        ASSERT_NE(g->stage, nullptr);
        void *m = nullptr;
        for (int i = 0; Y3D_ListNth(g->stage->materials, nullptr, &m, i); i++) {
            const float *glow = ((Y3DMATERIAL *)m)->selfIllum;
            EXPECT_GT(glow[0] + glow[1] + glow[2], 0.1f) << f.name;
        }
        std::string base = f.name.substr(f.name.rfind('\\') + 1);
        bool carries = f.name.rfind("galleries\\", 0) == 0 || base.rfind("avatar", 0) == 0 ||
                       base.rfind("ad", 0) == 0 || base.rfind("bd", 0) == 0;
        EXPECT_EQ(Y3D_StageFindMaterial(g->stage, "override") != nullptr, carries) << f.name;
        ygReleaseObject(o);
    }
    EXPECT_EQ(models, 6 + (int)s_world->sites.size() + YDW_AVATARS + 4);

    ygGetDefaultMaterial();
    ASSERT_NE(ygDefaultMaterial, nullptr);
    EXPECT_EQ(ygDefaultMaterial->type, YG_OBJ_MATERIAL);
}

// Whole pictures through the adapter and the engine image reader.
static plImage_t *decode(const std::string &bytes, const std::string &name)
{
    std::string why;
    plImage_t *img = plImageDecode(bytes.data(), bytes.size(), name.c_str(), &why);
    EXPECT_NE(img, nullptr) << name << ": " << why;
    return img;
}

TEST_F(WorldGenTest, PicturesDecodeAndLogosCarryTheirNames)
{
    struct {
        const char *name;
        plImageFormat_t format;
        int width, height;
    } pictures[] = {
        {"map\\plat.jpg", PL_IMAGE_JPEG, 2048, 2048},
        {"galleries\\logos\\01\\yarq.gif", PL_IMAGE_GIF, 128, 128},
        {"galleries\\logos\\01\\yarq2.gif", PL_IMAGE_GIF, 128, 64},
        {"galleries\\textures\\01\\auls01.gif", PL_IMAGE_GIF, 64, 64},
        {"map\\region300.jpg", PL_IMAGE_JPEG, 512, 512},
        {"map\\noregion.jpg", PL_IMAGE_JPEG, 512, 512},
    };
    // The map view's region picture of the default start is named by the start tract's plat,
    // region y and region x digits.
    EXPECT_EQ("map\\region" + ydwTractDigits(YDW_CAMERA_A, YDW_CAMERA_A).substr(0, 3) + ".jpg", pictures[4].name);
    for (const auto &p : pictures) {
        std::string bytes = open(p.name);
        EXPECT_EQ(plImageSniff(bytes.data(), bytes.size()), p.format) << p.name;
        plImage_t *img = decode(bytes, p.name);
        if (!img)
            continue;
        EXPECT_EQ(plImageWidth(img), p.width) << p.name;
        EXPECT_EQ(plImageHeight(img), p.height) << p.name;
        plImageDestroy(img);
    }

    // The start picture: a 24-bit BMP with a 40-byte information header, 540 x 300, so that the
    // About box's OK button (410, 217, 70 x 30) lies inside it.
    std::string bmp = dir.read("Startup.bmp");
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ((uint8_t)bmp[14], 40);
    EXPECT_EQ((uint8_t)bmp[28], 24);
    plImage_t *start = decode(bmp, "Startup.bmp");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(plImageWidth(start), 540);
    EXPECT_GE(plImageWidth(start), 410 + 70 + 20);
    EXPECT_GE(plImageHeight(start), 217 + 30 + 20);
    EXPECT_EQ(plImageHeight(start), 300);
    plImageDestroy(start);

    // Each site's logo reads as an engine image with white lettering inside its frame, and only the
    // labelled sites' logos are two letters and "bk".
    int labelled = 0;
    for (const ydwSite_t &site : s_world->sites) {
        std::string name = "logos\\" + site.logo + ".yif";
        if (site.logo.size() == 4 && site.logo.compare(2, 2, "bk") == 0) {
            // A labelled site's logo is a blank GIF (eight characters: "??bk.gif"): the client
            // writes the site's name on it.
            std::string gif = open("logos\\" + site.logo + ".gif");
            EXPECT_EQ(plImageSniff(gif.data(), gif.size()), PL_IMAGE_GIF) << site.logo;
            plImage_t *img = decode(gif, site.logo + ".gif");
            if (img) {
                EXPECT_EQ(plImageWidth(img), 128);
                plImageDestroy(img);
            }
            EXPECT_EQ(packed(name), nullptr) << name;
            labelled++;
            continue;
        }
        yfFile_t *f = yfFMOpen(name.c_str());
        ASSERT_NE(f, nullptr) << name;
        ygImage *img = ygReadYGImage(name.c_str(), f);
        ASSERT_NE(img, nullptr) << name;
        ASSERT_EQ(img->format, 2);
        int ink = 0;
        for (int y = 16; y < img->height - 16; y++)
            for (int x = 8; x < img->width - 8; x++) {
                const uint8_t *p = img->pixels + ((size_t)y * img->width + x) * 4;
                ink += p[0] == 255 && p[1] == 255 && p[2] == 255;
            }
        EXPECT_GT(ink, 40 * (int)site.title.size() / 2) << name << " shows no name";
        ygImageFree(img);
    }
    EXPECT_EQ(labelled, 2);
}

TEST_F(WorldGenTest, LooseTextFilesSayWhatTheClientNeeds)
{
    // The service list: both servers on the loopback address.
    std::ifstream services(dir.file("ServiceCash.cfg"));
    std::map<std::string, std::pair<std::string, int>> listed;
    for (std::string line; std::getline(services, line);) {
        char name[200], host[200];
        int port, flag;
        if (line[0] != '#' && sscanf(line.c_str(), "%[^,],%[^,],%d,%d", name, host, &port, &flag) == 4)
            listed[name] = {host, port};
    }
    EXPECT_EQ(listed["AppServer"], std::make_pair(std::string("127.0.0.1"), 7000));
    EXPECT_EQ(listed["UpdtServer"], std::make_pair(std::string("127.0.0.1"), 7001));

    // The configuration through the shared token reader: the welcome and help pages are relative
    // file: URLs of pages that are there; the home page is on an example domain.
    FILE *fp = fopen(dir.file("yaro.cfg").c_str(), "r");
    ASSERT_NE(fp, nullptr);
    std::map<std::string, std::string> cfg;
    char *words[YG_MAX_WORDS];
    int count = 0;
    while (ygReadTokens(fp, words, &count, '#'))
        if (count >= 2)
            cfg[words[0]] = words[1];
    fclose(fp);
    EXPECT_EQ(cfg["HOMEURL"].rfind("https://www.example.com/", 0), 0u);
    EXPECT_FALSE(cfg["ATTRFILE"].empty());
    for (const char *key : {"WELCOMEURL", "HELPURL", "HELPOPTURL", "HELPMANURL", "HELPLEASEURL"}) {
        ASSERT_EQ(cfg[key].rfind("file:pages/", 0), 0u) << key;
        EXPECT_TRUE(dir.exists(cfg[key].substr(5))) << key;
    }
    for (const auto &kv : cfg) {
        bool web = kv.first.size() > 3 && kv.first.compare(kv.first.size() - 3, 3, "URL") == 0 &&
                   kv.second.rfind("file:", 0) != 0;
        if (web) {
            EXPECT_NE(kv.second.find("example.com/"), std::string::npos) << kv.first;
        }
    }
    // The client keeps its attribute file itself: the generator does not make one.
    EXPECT_FALSE(dir.exists(cfg["ATTRFILE"]));

    // Named communities and map points lie near the start (location units are quarter units).
    std::ifstream named(dir.file("NamCom"));
    int communities = 0, rows = 0;
    named >> communities;
    for (std::string line; std::getline(named, line);) {
        unsigned number, id;
        char name[64];
        if (sscanf(line.c_str(), "%u|%u|%63[^\n]", &number, &id, name) != 3)
            continue;
        uint32_t x, y;
        ASSERT_EQ(ymLocationIdToXY(id, &x, &y), 1);
        EXPECT_LT(std::fabs(x * 4.0f - YDW_CAMERA_A), 8192) << name;
        EXPECT_LT(std::fabs(y * 4.0f - YDW_CAMERA_A), 8192) << name;
        rows++;
    }
    EXPECT_EQ(rows, communities);
    std::istringstream pois(open("map\\pois.txt"));
    rows = 0;
    for (std::string line; std::getline(pois, line); rows++) {
        char level[32], tip[64], image[64];
        float x, y, z;
        ASSERT_EQ(sscanf(line.c_str(), "%31[^|]|%63[^|]|%63[^|]|%f|%f|%f", level, tip, image, &x, &y, &z), 6) << line;
        EXPECT_TRUE(!strcmp(level, "WORLD") || !strcmp(level, "REGION") || !strcmp(level, "SECTOR")) << line;
    }
    EXPECT_GT(rows, 0);
}

TEST_F(WorldGenTest, SiteAndAvatarActorsReadBack)
{
    startEngine();
    // One actor file per site, named for its tract, read by the actor reader: the site's model,
    // URL, title and logo, at its offset from the tract's centre.
    for (const ydwSite_t &site : s_world->sites) {
        SCOPED_TRACE(site.name);
        std::string name = ydwTractDigits(site.x, site.y) + "site_" + site.name + ".yai";
        ASSERT_NE(packed(name), nullptr);
        ygObject_t *o = ygGetActor(name.c_str());
        ASSERT_NE(o, nullptr) << log();
        ymActor_t *a = ymActorOf(o);
        EXPECT_EQ(std::string(a->base->name), site.kind + site.name + ".y3c");
        EXPECT_EQ(std::string(o->url), site.url);
        // A click opens the sign's own page, a file of the world's "pages" folder.
        ASSERT_FALSE(site.page.empty());
        ASSERT_NE(o->actualURL, nullptr);
        EXPECT_EQ(std::string(o->actualURL), site.page);
        EXPECT_TRUE(fs::is_regular_file(dir.path() + "/" + site.page.substr(strlen("file:")))) << site.page;
        EXPECT_EQ(std::string(o->description), site.title);
        float x, y, z;
        ymActorGetPos(&x, &y, &z, o);
        EXPECT_FLOAT_EQ(x, site.x - (std::floor(site.x / 2048) * 2048 + 1024));
        EXPECT_FLOAT_EQ(y, site.y - (std::floor(site.y / 2048) * 2048 + 1024));
        EXPECT_FLOAT_EQ(z, 0);
        ygObject_t *logo = ymActorSolidGetTextureOverride(o);
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(std::string(logo->name), ydwSiteLogoName(site));
        EXPECT_NE(logo->data, nullptr);
        ygReleaseObject(o);
    }
    // The start tract holds the welcome site and some of the others.
    EXPECT_NE(packed("3000044site_welcome.yai"), nullptr);

    // The avatars: 7 units high, idle, each animation with a frame range for every play mode the
    // client puts its avatars in.
    for (int n = 0; n < 3; n++) {
        SCOPED_TRACE(n);
        std::string name = "avatar" + std::to_string(n) + "_.yai";
        ygObject_t *o = ygGetActor(name.c_str());
        ASSERT_NE(o, nullptr) << log();
        ymActor_t *a = ymActorOf(o);
        EXPECT_NEAR(a->boxMax[2] - a->boxMin[2], 7.0f, 0.01f);
        EXPECT_EQ(ymActorSolidGetPlayMode(o), YM_PLAY_IDLE);
        ygObject_t *anim = ymActorSolidGetAnimation(o);
        ASSERT_NE(anim, nullptr);
        int frames = ymAnimationGetFrameCount(anim);
        for (const char *name : {"IDLE", "WALK", "RUN", "TURN", "FLY", "FLYLOOP", "WAVE", "SHRUG", "CLAP"}) {
            ymPlayMode_t mode = ymPlayModeFromName(name);
            ASSERT_NE(mode, YM_PLAY_STOP) << name;
            int first = -1, last = -1;
            EXPECT_EQ(ymAnimationGetModeRange(&first, &last, anim, mode), 1) << mode;
            EXPECT_GE(first, 0) << mode;
            EXPECT_GT(last, first) << mode;
            EXPECT_LT(last, frames) << mode;
        }
        ygReleaseObject(o);
    }
    // Each its own colour on the body, where a personality's picture goes.
    std::set<std::string> bodies;
    for (int n = 0; n < 3; n++) {
        std::string script = packed("avatar" + std::to_string(n) + "_.y3m")->bytes;
        size_t at = script.find("MATERIAL override");
        ASSERT_NE(at, std::string::npos);
        bodies.insert(script.substr(at, script.find('\n', at) - at));
    }
    EXPECT_EQ(bodies.size(), 3u);
}

TEST_F(WorldGenTest, GalleriesListEveryItemThroughItsPreview)
{
    startEngine();
    // As the Build Manager fills a gallery: every preview in "previews" through the file manager,
    // then the item of the same name in the gallery folder.
    struct {
        const char *kind, *extension;
        std::vector<std::string> items;
    } galleries[] = {
        {"objects", ".y3c", {"bdsign.y3c", "lapanel.y3c", "lawide2.y3c", "scblock.y3c"}},
        {"textures", ".gif", {"auls01.gif"}},
        {"logos", ".gif", {"yarq.gif", "yarq2.gif"}},
    };
    for (const auto &g : galleries) {
        SCOPED_TRACE(g.kind);
        std::string folder = std::string("galleries\\") + g.kind + "\\01";
        std::vector<std::string> items;
        yfFMSearch_t search;
        yfFindData_t entry;
        for (int rc = yfFMFindFirst(&search, (folder + "\\previews\\*").c_str(), &entry); rc == 0;
             rc = yfFMFindNext(&search, &entry)) {
            std::string preview = entry.name;
            preview = preview.substr(preview.rfind('\\') + 1);
            std::string path = folder + "\\previews\\" + preview;
            yfFile_t *f = yfFMOpen(path.c_str());
            ASSERT_NE(f, nullptr) << path;
            ygImage *img = ygReadYGImage(path.c_str(), f);
            ASSERT_NE(img, nullptr) << path;
            EXPECT_EQ(img->width, 64);
            EXPECT_EQ(img->height, 64);
            ygImageFree(img);
            std::string item = preview.substr(0, preview.rfind('.')) + g.extension;
            EXPECT_NE(packed(folder + "\\" + item), nullptr) << item;
            items.push_back(item);
        }
        std::sort(items.begin(), items.end());
        EXPECT_EQ(items, g.items);
        // Every object is of a kind that the Build Manager gives an image (its first two letters: "bd",
        // "la", "ka" or "be" logos, "sc" textures): any other leaves its Texture/Image Gallery empty.
        if (std::string(g.kind) == "objects") {
            for (const std::string &item : items)
                EXPECT_TRUE(std::string("bd la ka be sc").find(item.substr(0, 2)) != std::string::npos) << item;
        }
    }
    // The objects read as the gallery places them: the "sc" block takes the default texture.
    ygObject_t *block = ygGetActor("galleries\\objects\\01\\scblock.y3c");
    ASSERT_NE(block, nullptr) << log();
    ymActorSolidSetTextureOverride(block, ygGetTextureMap("galleries\\textures\\01\\auls01.gif"));
    EXPECT_NE(ymActorSolidGetTextureOverride(block), nullptr) << log();
    ygReleaseObject(block);
}

// Pictures of the pack without an engine-format twin (the galleries' GIFs, a labelled board) load as
// they are: the twin is not read, so no failed read of it is logged or remembered; a picture asked
// by the twin's own name, or one whose twin is packed, still comes from the twin.
// Every point of interest of the map view names a picture of the GUI atlases, so the map draws it
// (a name the atlases lack leaves the point off the map).
TEST_F(WorldGenTest, EveryMapPointOfInterestHasItsPicture)
{
    std::set<std::string> images;
    for (const auto &e : fs::directory_iterator(dir.path())) {
        std::string name = e.path().filename().string();
        if (name.rfind("gui", 0) != 0 || e.path().extension() != ".lst")
            continue;
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#')
                images.insert(line.substr(0, line.find(' ')));
    }
    ASSERT_FALSE(images.empty());
    std::istringstream pois(open("map\\pois.txt"));
    int points = 0;
    for (std::string line; std::getline(pois, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        size_t a = line.find('|'), b = line.find('|', a + 1), c = line.find('|', b + 1);
        ASSERT_NE(c, std::string::npos) << line;
        std::string image = line.substr(b + 1, c - b - 1);
        EXPECT_EQ(images.count(image), 1u) << image;
        points++;
    }
    EXPECT_GE(points, 4);
}

TEST_F(WorldGenTest, PackedPicturesWithoutATwinLoadWithoutAFailedRead)
{
    startEngine();
    struct {
        const char *asked, *read;
    } cases[] = {
        {"galleries\\logos\\01\\yarq.gif", "galleries\\logos\\01\\yarq.gif"},
        {"galleries\\logos\\01\\yarq2.gif", "galleries\\logos\\01\\yarq2.gif"},
        {"galleries\\textures\\01\\auls01.gif", "galleries\\textures\\01\\auls01.gif"},
        {"logos\\nwbk.gif", "logos\\nwbk.gif"},
        {"logos\\welcome.yif", "logos\\welcome.yif"},
        {"logos\\shop.gif", "logos\\shop.yif"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        for (int round = 0; round < 2; round++) {   // read, then from the cache
            ygObject_t *map = ygGetTextureMap(c.asked);
            ASSERT_NE(map, nullptr) << log();
            EXPECT_STREQ(map->name, c.read);
            ASSERT_NE(map->data, nullptr);
            EXPECT_NE(((ygTextureMap_t *)map->data)->texture, nullptr);
            ygReleaseObject(map);
        }
        std::string twin = c.asked;
        twin = twin.substr(0, twin.rfind('.')) + ".yif";
        EXPECT_FALSE(logHas("cannot open \"" + twin + "\"")) << log();
    }
    EXPECT_EQ(ygObjectReads[YG_OBJ_TEXTUREMAP], 6u);
}

// A digest of every file under the folder with its name (but the test's own log).
static std::string digest(const std::string &root)
{
    std::map<std::string, std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().filename() != "world.log") {
            std::ifstream in(e.path(), std::ios::binary);
            files[fs::relative(e.path(), root).generic_string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    uint64_t h = 1469598103934665603ull;
    std::string list;
    for (const auto &f : files) {
        for (const std::string *s : {&f.first, &f.second})
            for (unsigned char c : *s)
                h = (h ^ c) * 1099511628211ull;
        list += f.first + "\n";
    }
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", (unsigned long long)h);
    return list + hex;
}

TEST_F(WorldGenTest, TwoRunsGiveTheSameBytes)
{
    ydwWorld_t again;
    std::string why;
    ASSERT_TRUE(ydwBuild(YARO_CONTENT_DIR, &again, &why)) << why;
    ScratchDir other;
    ASSERT_TRUE(ydwWrite(again, other.path(), &why)) << why;
    EXPECT_EQ(digest(other.path()), digest(dir.path()));
}

TEST(WorldGenSites, BadSiteListsAreRefusedWithTheLine)
{
    const std::string good = "welcome,welcome,ad,1057872,1057792,0,Welcome,https://www.example.com/";
    std::vector<ydwSite_t> sites;
    std::string why;
    ASSERT_TRUE(ydwParseSites("# comment\n\n" + good + "\r\n", &sites, &why)) << why;
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].url, "https://www.example.com/");
    EXPECT_EQ(sites[0].x, 1057872.0f);
    EXPECT_EQ(sites[0].page, "");
    sites.clear();
    ASSERT_TRUE(ydwParseSites(good + ",file:pages/w_1.html\n", &sites, &why)) << why;
    EXPECT_EQ(sites[0].page, "file:pages/w_1.html");
    sites.clear();

    struct {
        std::string line, reason;
    } bad[] = {
        {"welcome,welcome,ad,1,2,0,Welcome", "expected"},
        {"Welcome,welcome,ad,1,2,0,W,https://example.com/", "lower-case"},
        {"a/b,welcome,ad,1,2,0,W,https://example.com/", "lower-case"},
        {"w,w,cd,1,2,0,W,https://example.com/", "kind"},
        {"w,w,ad,x,2,0,W,https://example.com/", "position"},
        {"w,w,ad,1,2,360,W,https://example.com/", "heading"},
        {"w,w,ad,1,2,0,,https://example.com/", "title"},
        {"w,w,ad,1,2,0,W,ftp://example.com/", "URL"},
        {"w,w,ad,1,2,0,W,javascript://example.com/", "URL"},
        {"w,w,ad,1,2,0,W,https://www.example.com.evil.net/", "URL"},
        {"w,w,ad,1,2,0,W,https://realsite.com/", "URL"},
        {"w,w,ad,1,2,0,W,https://..example/", "URL"},
        {"w,w,ad,1,2,0,W,example.com", "URL"},
        {"w,w,ad,1,2,0,W,https://example.com/,http://example.com/w.html", "page"},
        {"w,w,ad,1,2,0,W,https://example.com/,file:pages/../w.html", "page"},
        {"w,w,ad,1,2,0,W,https://example.com/,file:/etc/passwd", "page"},
        {"w,w,ad,1,2,0,W,https://example.com/,file:pages/w.txt", "page"},
    };
    for (const auto &b : bad) {
        sites.clear();
        why.clear();
        EXPECT_FALSE(ydwParseSites(good + "\n" + b.line + "\n", &sites, &why)) << b.line;
        EXPECT_NE(why.find("line 2"), std::string::npos) << b.line << ": " << why;
        EXPECT_NE(why.find(b.reason), std::string::npos) << b.line << ": " << why;
    }
    EXPECT_FALSE(ydwParseSites(good + "\n" + good + "\n", &sites, &why));
    EXPECT_NE(why.find("twice"), std::string::npos) << why;
    sites.clear();
    EXPECT_FALSE(ydwParseSites("# nothing\n", &sites, &why));

    // A sign whose page the world does not ship is refused.
    {
        ScratchDir content;
        fs::create_directories(content.path() + "/loose/pages");
        fs::create_directories(content.path() + "/packed");
        std::ofstream(content.path() + "/sites.csv") << good << ",file:pages/missing.html\n";
        ydwWorld_t w;
        why.clear();
        EXPECT_FALSE(ydwBuild(content.path(), &w, &why));
        EXPECT_NE(why.find("missing.html"), std::string::npos) << why;
    }

    // A content folder without its site list writes nothing.
    ScratchDir content, out;
    ydwWorld_t w;
    EXPECT_FALSE(ydwBuild(content.path(), &w, &why));
    EXPECT_NE(why.find("sites.csv"), std::string::npos) << why;
    EXPECT_TRUE(fs::is_empty(out.path()));
}

}   // namespace
