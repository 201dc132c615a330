// Fuzz target of the update-data processor and the attribute-file loader: any byte string run as an
// update stream in a scratch program folder (with an actor-instance file and a folder outside the
// updates folder beside it), or loaded as an attribute file. A stream that writes outside the
// updates folder, or a saved attribute file that does not read back whole, aborts. Built for
// libFuzzer with clang (seeds written into the corpus folder named by YARO_FUZZ_SEEDS), and as a
// plain replay test in the normal build.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kernel/plpath.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tools/gen/yaigen.h"
#include "tests/fixtures/yudstreamgen.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/updatedata_fuzz.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/yudprocess.h"
#include "world/ywattr.h"

namespace fs = std::filesystem;

static std::string s_folder;

static void s_Write(const std::string &path, const std::string &bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

static std::string s_Read(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

static std::string s_Actor(void)
{
    yaigRecord_t root, smoke;
    root.type = YM_ACTOR_SOLID;
    root.base = "m\\tree.y3c";
    root.block = yaigSolidBlock(4, YM_SOLID_DEFAULT, 0);
    smoke.type = YM_ACTOR_PSYS;
    smoke.base = "fx\\smoke.yps";
    smoke.block = yaigPSysBlock(1);
    root.children = {smoke};
    return yaigRecord(root);
}

void fuzzUpdateDataSetUp(void)
{
    static int done;
    if (done)
        return;
    done = 1;
    fzRuntime();
    s_folder = fzScratch();
    fs::create_directories(s_folder + "/updates");
    fs::create_directories(s_folder + "/outside");
    s_Write(s_folder + "/outside/keep", "KEEP");
    ytThreadFlag(4 | 8 | 16, 0);   // as the site-update thread
    yfFMInitialize();
}

// Everything below the scratch folder outside "updates", with its size.
static std::string s_Outside(void)
{
    std::string out;
    for (const auto &e : fs::recursive_directory_iterator(s_folder)) {
        std::string rel = fs::relative(e.path(), s_folder).string();
        if (rel == "updates" || rel.rfind("updates/", 0) == 0)
            continue;
        out += rel + (e.is_regular_file() ? ":" + std::to_string(e.file_size()) : std::string("/")) + "\n";
    }
    return out;
}

static int s_Stream(const std::string &body)
{
    fs::remove_all(s_folder + "/updates");
    s_Write(s_folder + "/updates/Objects/tree.yai", s_Actor());
    s_Write(s_folder + "/stream.bin", body);
    fs::remove(s_folder + "/attr.dat");
    ygOpenAttrTable("attr.dat");
    std::string before = s_Outside();
    yudReset();
    FILE *fp = fopen((s_folder + "/stream.bin").c_str(), "rb");
    int r = yudProcess(fp);
    fclose(fp);
    ygCloseAttrTable();
    fs::remove(s_folder + "/attr.dat");
    if (s_Outside() != before || s_Read(s_folder + "/outside/keep") != "KEEP") {
        fprintf(stderr, "update stream wrote outside the updates folder\n");
        abort();
    }
    return r;
}

static int s_AttrFile(const std::string &body)
{
    s_Write(s_folder + "/attr.dat", body);
    ygOpenAttrTable("attr.dat");
    ygSetAttrText("fuzz", YG_ATTR_URL, "http://fuzz/");
    if (ygAttr_t *a = ygFindAttr("fuzz"))
        a->rating = 3;
    ygCloseAttrTable();   // adds the changed record to the file's complete records
    std::string saved = s_Read(s_folder + "/attr.dat");
    ygOpenAttrTable("attr.dat");
    ygAttr_t *a = ygFindAttr("fuzz");
    int whole = a && a->url && std::string(a->url) == "http://fuzz/" && a->rating == 3;
    ygSetAttrText("fuzz", YG_ATTR_DESCRIPTION, "again");
    ygCloseAttrTable();
    // What a save wrote loads back whole: a second save keeps it byte for byte and adds the
    // changed record, which is then the one found.
    std::string second = s_Read(s_folder + "/attr.dat");
    ygOpenAttrTable("attr.dat");
    ygAttr_t *b = ygFindAttr("fuzz");
    whole = whole && b && b->description && std::string(b->description) == "again" && b->rating == 3 &&
            second.size() > saved.size() && second.compare(0, saved.size(), saved) == 0;
    ygCloseAttrTable();
    if (!whole) {
        fprintf(stderr, "saved attribute file did not load back whole\n");
        abort();
    }
    fs::remove(s_folder + "/attr.dat");
    return 1;
}

int fuzzUpdateDataOne(const uint8_t *data, size_t size)
{
    fuzzUpdateDataSetUp();
    if (size < 1)
        return 0;
    std::string body((const char *)data + 1, size - 1);
    return data[0] % 2 ? s_AttrFile(body) : s_Stream(body);
}

std::vector<std::string> fuzzUpdateDataSeeds(void)
{
    std::vector<std::string> seeds;
    yudStreamGen g;
    g.texture("stone\\wall.bmp", "BRICK")
        .logo("cup.bmp", "CUP")
        .objectDef("Objects\\sign.y3o", "SIGN")
        .objectDef("empty.y3o", "")
        .material("Materials\\stone", "M")
        .ref(1, "shop", "Materials\\stone")
        .ref(2, "shop", "http://shop/")
        .ref(8, "shop", "a shop")
        .ref(9, "shop", "http://actual/")
        .ref(11, "shop", "Textures\\logo.bmp")
        .code(6)
        .code(7)
        .deleteObject("Objects\\tree.yai")
        .objectDef("..\\outside\\x", "EVIL");
    seeds.push_back(std::string(1, '\0') + g.bytes);
    seeds.push_back(std::string(1, '\0') + yudStreamGen().deleteObject("Objects\\tree.yai").bytes);
    std::string attr;
    yudAttrRecord r;
    r.name = "shop";
    r.flags = 1 | 2 | 4 | 8 | 16;
    r.texture = "Textures\\a.bmp";
    r.url = "http://a/";
    r.actualURL = "http://b/";
    r.description = "a shop";
    r.rating = 4;
    attr += yudAttrFileRecord(r);
    r.flags = 2;
    attr += yudAttrFileRecord(r);
    r.name = "fuzz";
    r.flags = 8;
    attr += yudAttrFileRecord(r);
    seeds.push_back(std::string(1, '\1') + attr);
    return seeds;
}

FUZZ_ENTRY(fuzzUpdateDataOne, fuzzUpdateDataSeeds)
