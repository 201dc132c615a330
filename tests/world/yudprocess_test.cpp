// Update-data processor over generated streams in a scratch program folder: files, folders and
// attribute records made, the error mark and its life, blocks that cannot be written, names that
// would leave the updates folder, and over-long texts.
#include <filesystem>
#include <set>

#include "platform/kernel/plpath.h"
#include "tests/fixtures/yudstreamgen.h"
#include "tests/world/ygworldfixture.h"
#include "world/yudprocess.h"
#include "world/ywattr.h"

namespace fs = std::filesystem;

namespace
{

// Feeds generated byte streams to yudProcess and checks its result, the log, the files under
// updates and the attribute table. Two things outlive a call, the processor's error mark and the
// open table, so the fixture resets and reopens them around each test. A stream that cannot be
// parsed sets the mark and makes later calls return 0. A block that cannot be written fails just
// its own call, and a refused name or an over-long text leaves the result at 1.
class UpdateDataTest : public WorldTest
{
protected:
    UpdateDataTest()
    {
        yudReset();
        EXPECT_EQ(ygOpenAttrTable("attr.dat"), 1);
        fs::create_directories(dir.file("updates"));
    }
    ~UpdateDataTest() override
    {
        ygCloseAttrTable();
        yudReset();
    }
    int run(const yudStreamGen &g)
    {
        // Each run overwrites the same stream.bin in the scratch folder, so tests that compare
        // folder listings must expect that file.
        dir.write("stream.bin", g.bytes);
        FILE *fp = fopen(dir.file("stream.bin").c_str(), "rb");
        int r = yudProcess(fp);
        fclose(fp);
        return r;
    }
    // Every path below the scratch folder, relative, with '/'.
    std::set<std::string> tree() const
    {
        std::set<std::string> out;
        for (const auto &e : fs::recursive_directory_iterator(dir.path()))
            out.insert(fs::relative(e.path(), dir.path()).string());
        return out;
    }
};

TEST_F(UpdateDataTest, EmptyStreamSucceedsAndSaves)
{
    ASSERT_EQ(ygSetAttrText("shop", YG_ATTR_URL, "http://a/"), 1);
    EXPECT_EQ(run(yudStreamGen()), 1);
    EXPECT_TRUE(dir.exists("attr.dat"));
    // The record was changed before the run, so 0 here shows that the save took place although the
    // stream held no codes.
    EXPECT_EQ(ygFindAttr("shop")->changed, 0);
    EXPECT_TRUE(logHas("yudProcess: returning 1"));
}

TEST_F(UpdateDataTest, InvalidCodeStopsThisAndEveryLaterCall)
{
    yudStreamGen g;
    // Codes 6 and 7 are passed with a log line and no payload. Code 13 is the first number past
    // the named ones, so the length of its payload is unknown and the texture after it cannot be
    // reached.
    g.code(6).code(7).code(13).texture("after.bmp", "x");
    EXPECT_EQ(run(g), 0);
    EXPECT_TRUE(logHas("s_ProcessPrimitiveCore:"));
    EXPECT_TRUE(logHas("s_ProcessPrimitiveAux:"));
    EXPECT_TRUE(logHas("yudProcess: ?invalid control code: 13 (UNKNOWN_CODE)"));
    EXPECT_FALSE(dir.exists("updates/Textures/after.bmp"));
    // The mark stays: later streams are skipped, the table is still saved.
    ASSERT_EQ(ygSetAttrText("shop", YG_ATTR_URL, "http://a/"), 1);
    EXPECT_EQ(run(yudStreamGen().texture("later.bmp", "y")), 0);
    EXPECT_FALSE(dir.exists("updates/Textures/later.bmp"));
    EXPECT_TRUE(dir.exists("attr.dat"));
    // An empty stream returns 1 in a fresh processor, so this 0 can come from the mark alone.
    EXPECT_EQ(run(yudStreamGen()), 0);
    // Code 0 and a stream cut inside a code's payload set the mark too.
    for (const std::string &bytes : {std::string("\0\0", 2),
                                     yudStreamGen().code(4).byteText("a.bmp").u32(10).raw("short").bytes,
                                     yudStreamGen().code(2).byteText("shop").u32(5).raw("ab").bytes,
                                     yudStreamGen().code(2).raw("\x09" "sh").bytes}) {
        // Clears the mark of the pass before; without this each later stream would return 0
        // whatever it held.
        yudReset();
        yudStreamGen s;
        s.bytes = bytes;
        // The texture announces 10 bytes and gives 5, the reference announces 5 and gives 2, and
        // the last name announces 9 and gives 2.
        EXPECT_EQ(run(s), 0) << bytes.size();
        EXPECT_EQ(run(yudStreamGen()), 0);
    }
    EXPECT_FALSE(dir.exists("updates/a.bmp"));
}

TEST_F(UpdateDataTest, StrayByteAfterTheLastCodeIsTheEndOfTheStream)
{
    // The end of the file while a code is read ends the stream: what came before counts and later
    // streams are still processed.
    yudStreamGen g;
    // A code takes two bytes, so this single byte is half of one. A cut here is a normal end,
    // unlike a cut inside a payload, which sets the mark.
    g.texture("a.bmp", "A").raw("\x04");
    EXPECT_EQ(run(g), 1) << log();
    EXPECT_EQ(dir.read("updates/Textures/a.bmp"), "A");
    EXPECT_EQ(run(yudStreamGen().raw("\x0b")), 1);
    EXPECT_EQ(run(yudStreamGen().texture("b.bmp", "B")), 1);
    EXPECT_EQ(dir.read("updates/Textures/b.bmp"), "B");
}

TEST_F(UpdateDataTest, BlocksBecomeFilesUnderTheirFolders)
{
    yudStreamGen g;
    // Textures and logos go below their own folders, while an object definition's name is taken
    // from the updates folder itself. The five-byte name with a zero in it becomes "ab". The
    // material is read past without making a file, and the reference after it still has to parse.
    g.texture("stone\\wall\\brick.bmp", "BRICK")
        .logo("cup.bmp", "CUP")
        .objectDef("Objects/sign.y3o", "SIGN")
        .objectDef("empty.y3o", "")
        .named(4, std::string("ab\0cd", 5), "ZERO")   // a BYTE text ends at its zero
        .material("Materials\\stone", "dropped")
        .ref(1, "shop", "Materials\\stone");
    EXPECT_EQ(run(g), 1) << log();
    EXPECT_EQ(dir.read("updates/Textures/stone/wall/brick.bmp"), "BRICK");
    EXPECT_EQ(dir.read("updates/Logos/cup.bmp"), "CUP");
    EXPECT_EQ(dir.read("updates/Objects/sign.y3o"), "SIGN");
    EXPECT_TRUE(dir.exists("updates/empty.y3o"));
    EXPECT_EQ(dir.read("updates/empty.y3o"), "");
    EXPECT_EQ(dir.read("updates/Textures/ab"), "ZERO");
    EXPECT_FALSE(dir.exists("updates/Materials"));
    for (const auto &p : tree())
        EXPECT_EQ(p.find(".yaro-tmp"), std::string::npos) << p;

    // Folders and files are matched without regard to case: the old file is replaced.
    EXPECT_EQ(run(yudStreamGen().texture("STONE\\Wall\\BRICK.bmp", "NEW")), 1);
    EXPECT_EQ(dir.read("updates/Textures/stone/wall/brick.bmp"), "NEW");
    // This check needs a file system that tells case apart; on another one STONE would be found as
    // stone.
    EXPECT_FALSE(dir.exists("updates/Textures/STONE"));
}

TEST_F(UpdateDataTest, BlockThatCannotBeWrittenFailsTheCallButNotTheRun)
{
    // Sets up both kinds of obstacle: a plain file where a folder is needed, and on the next line
    // a folder where a file is needed.
    dir.write("updates/plain", "a file");
    fs::create_directories(dir.file("updates/Textures/taken.bmp"));
    yudStreamGen g;
    g.objectDef("plain\\inside.y3o", "X").texture("taken.bmp", "Y").ref(11, "shop", "Textures\\a.bmp");
    EXPECT_EQ(run(g), 0);
    EXPECT_TRUE(logHas("s_CreatePath: ?file \"plain\" exists and is not a directory"));
    EXPECT_TRUE(logHas("s_ProcessObject: ?cannot create path to \"plain\\inside.y3o\""));
    EXPECT_TRUE(logHas("yudProcess: ?error processing control code 10 (OBJECT_DEF)"));
    EXPECT_TRUE(logHas("yudProcess: ?error processing control code 4 (TEXTURE)"));
    EXPECT_EQ(dir.read("updates/plain"), "a file");
    ASSERT_NE(ygFindAttr("shop"), nullptr);   // the codes after them ran
    // No mark: the next stream is processed.
    EXPECT_EQ(run(yudStreamGen().texture("ok.bmp", "Z")), 1);
    EXPECT_EQ(dir.read("updates/Textures/ok.bmp"), "Z");
}

TEST_F(UpdateDataTest, ReferencesMakeAndMarkRecordsThatTheSaveWrites)
{
    ASSERT_EQ(ygFindAttr("shop"), nullptr);
    yudStreamGen g;
    // Codes 11, 2 and 9 fill different texts of one record, so its flags must gather all three
    // bits. The actual URL is 14 + 8000 = 8014 bytes, inside its own limit though far over that of
    // the other references.
    g.ref(11, "shop", "Textures\\logo.bmp")
        .ref(2, "shop", "http://shop/")
        .ref(9, "shop", "http://actual/" + std::string(8000, 'a'))
        .ref(8, "bank", std::string("vault\0ignored", 13))
        .ref(8, "cafe", "");   // an empty text
    EXPECT_EQ(run(g), 1);
    // Closing and reopening makes the checks below read what the run saved, not what it left in
    // memory.
    ygCloseAttrTable();
    ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
    ygAttr_t *a = ygFindAttr("shop");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flags, (uint32_t)(YG_ATTR_TEXTURE | YG_ATTR_URL | YG_ATTR_ACTUALURL));
    EXPECT_STREQ(a->textureName, "Textures\\logo.bmp");
    EXPECT_STREQ(a->url, "http://shop/");
    EXPECT_EQ(strlen(a->actualURL), 14u + 8000u);
    EXPECT_STREQ(ygFindAttr("bank")->description, "vault");
    EXPECT_STREQ(ygFindAttr("cafe")->description, "");
}

TEST_F(UpdateDataTest, OverLongTextsAreConsumedAndTheirCodeFails)
{
    yudStreamGen g;
    g.ref(2, "shop", std::string(256, 'u'))                        // over a reference's limit
        .ref(9, "shop", std::string(8192, 'a'))                    // over the actual URL's limit
        .ref(1, "shop", std::string(YUD_MAX_ULONG_TEXT + 1, 'm'))  // over any ULONG text
        .ref(2, "bank", "http://bank/");
    EXPECT_EQ(run(g), 1);
    // A reference whose text is refused must not leave an empty record behind.
    EXPECT_EQ(ygFindAttr("shop"), nullptr);
    // This record exists only if the refused texts were read to their ends; otherwise their
    // leftover bytes would be taken for the next code.
    ASSERT_NE(ygFindAttr("bank"), nullptr);
    EXPECT_TRUE(logHas("yudProcess: ?error processing control code 2 (URL_REF)"));
    EXPECT_TRUE(logHas("yudProcess: ?error processing control code 9 (ACTUAL_URL_REF)"));
    // The text is one byte over YUD_MAX_ULONG_TEXT, so the limit itself is 10240.
    EXPECT_TRUE(logHas("s_ProcessStringULONG: ?string of 10241 bytes is over the limit"));
}

TEST_F(UpdateDataTest, NamesThatLeaveTheUpdatesFolderAreRefused)
{
    // The folder exists so that a name which got through could really be written there and would
    // show in the listing.
    fs::create_directories(dir.file("outside"));
    std::set<std::string> before = tree();
    // Covers climbing out with either slash, going down one folder and up two, rooted and drive
    // names, a control character, empty and "." parts, an empty name and a name that ends in a
    // slash.
    const std::string refused[] = {
        "..\\outside\\x.y3o", "../outside/x.y3o", "a\\..\\..\\x.y3o", "\\abs.y3o", "/tmp/abs.y3o", "C:\\x.y3o",
        "c:x.y3o",           "a\x01" "b.y3o",   "a\\\\b.y3o",        "a\\.\\b.y3o", "",          "dir\\",
    };
    yudStreamGen g;
    for (const auto &name : refused)
        g.objectDef(name, "EVIL");
    // Two steps up are needed here because a texture's name starts from updates/Textures; one step
    // would still end inside updates.
    g.texture("..\\..\\outside\\t.bmp", "EVIL").logo("/etc/x", "EVIL").objectDef("fine.y3o", "OK");
    EXPECT_EQ(run(g), 1) << log();
    EXPECT_EQ(dir.read("updates/fine.y3o"), "OK");
    std::set<std::string> after = tree();
    for (const auto &p : after) {
        // Besides the one good file, the run may add just the stream written by run() and the
        // saved table.
        if (!before.count(p)) {
            EXPECT_TRUE(p == "updates/fine.y3o" || p == "stream.bin" || p == "attr.dat") << p;
        }
    }
    EXPECT_TRUE(logHas("s_ProcessObject: ?name \"..\\outside\\x.y3o\" leaves the updates folder"));
}

TEST_F(UpdateDataTest, PlantedLinksAreNotFollowed)
{
    fs::create_directories(dir.file("outside"));
    dir.write("outside/victim", "UNTOUCHED");
    // One link stands for a folder on the way and the other for the target file itself. The first
    // must stop the write, while the second may be replaced.
    fs::create_directory_symlink(dir.file("outside"), dir.file("updates/Logos"));
    fs::create_symlink(dir.file("outside/victim"), dir.file("updates/victim.y3o"));
    yudStreamGen g;
    // The linked folder is tried twice, as the logo folder and as part of an object definition's
    // name, since the two build their paths differently.
    g.logo("cup.bmp", "EVIL").objectDef("victim.y3o", "NEW").objectDef("Logos\\x.bmp", "EVIL");
    EXPECT_EQ(run(g), 0);   // the logos could not be written
    EXPECT_EQ(dir.read("outside/victim"), "UNTOUCHED");
    EXPECT_FALSE(dir.exists("outside/cup.bmp"));
    EXPECT_FALSE(dir.exists("outside/x.bmp"));
    // The link itself was replaced by the file.
    EXPECT_FALSE(fs::is_symlink(dir.file("updates/victim.y3o")));
    // The new bytes are in a file of their own while the victim kept its text, so the write did
    // not go through the link.
    EXPECT_EQ(dir.read("updates/victim.y3o"), "NEW");
}

TEST_F(UpdateDataTest, CodeNamesAndTheOneShotMark)
{
    // The order matters, as a name's index is its code: TEXTURE at 4, DELETE_OBJECT at 12.
    const char *names[] = {"CODE_ZERO",     "MATERIAL_REF",   "URL_REF",        "MATERIAL",   "TEXTURE",
                           "LOGO",          "PRIMITIVE_CORE", "PRIMITIVE_AUX",  "DESC_REF",   "ACTUAL_URL_REF",
                           "OBJECT_DEF",    "TEXTURE_REF",    "DELETE_OBJECT"};
    for (unsigned c = 0; c < 13; c++)
        EXPECT_STREQ(yudCodeName(c), names[c]);
    EXPECT_STREQ(yudCodeName(13), "UNKNOWN_CODE");
    EXPECT_STREQ(yudCodeName(65535), "UNKNOWN_CODE");
    // The flag reads 1 after the fixture's reset, and reading it clears it, so the second call
    // gives 0.
    EXPECT_EQ(yudTestAndClearFlag(), 1);
    EXPECT_EQ(yudTestAndClearFlag(), 0);
    EXPECT_EQ(yudProcess(nullptr), 0);
    EXPECT_TRUE(logHas("yudProcess: ?invalid input file"));
}

}   // namespace
