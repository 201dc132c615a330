// Stored names to paths: "\" and drive prefixes, matching without regard to case below the
// program folder, and the refusal of names that would leave their root.
#include <filesystem>

#include "platform/kernel/plpath.h"
#include "tests/support/ytestsupport.h"

TEST(PlPath, PartsBelowTheProgramFolderAreFoundWithoutRegardToCase)
{
    ScratchDir dir;
    dir.write("Updates/Sub/File.TXT", "x");
    const std::string root = dir.path();
    struct {
        std::string name;
        std::string want;
    } cases[] = {
        {"updates\\sub\\file.txt", root + "/Updates/Sub/File.TXT"},
        {"UPDATES/SUB/FILE.txt", root + "/Updates/Sub/File.TXT"},
        {"c:\\updates\\Sub", root + "/Updates/Sub"},   // a drive prefix is taken from the program folder
        {"updates\\new\\File.txt", root + "/Updates/new/File.txt"},   // missing parts kept as written
        {"updates\\sub\\", root + "/Updates/Sub/"},
        {root + "/updates\\sub\\FILE.TXT", root + "/Updates/Sub/File.TXT"},
        {"/nonexistent-yaro/Updates", "/nonexistent-yaro/Updates"},   // outside: as it stands
    };
    for (const auto &c : cases)
        EXPECT_EQ(plPathResolve(c.name.c_str()), c.want) << c.name;
    EXPECT_EQ(plPathResolve(""), "");
    EXPECT_EQ(plPathResolve(nullptr), "");
}

TEST(PlPath, AnExactNameWinsAndCaseTwinsResolveTheSameWay)
{
    ScratchDir dir;
    dir.write("data/b.txt", "lower");
    dir.write("data/B.txt", "upper");
    EXPECT_EQ(plPathResolve("data\\B.txt"), dir.path() + "/data/B.txt");
    EXPECT_EQ(plPathResolve("data\\b.txt"), dir.path() + "/data/b.txt");
    // Neither spelling exists exactly: the smallest name is taken, whatever the folder order.
    EXPECT_EQ(plPathResolve("DATA\\b.TXT"), dir.path() + "/data/B.txt");
}

TEST(PlPath, NamesFromOutsideMustStayBelowTheirRoot)
{
    struct {
        const char *name;
        int inside;
    } cases[] = {
        {"textures\\grass.tga", 1}, {"a/b/c", 1},      {"..foo\\x", 1},  {"a\\.\\b", 1},
        {"..", 0},                  {"..\\x", 0},      {"a\\..\\..\\b", 0}, {"a/../b", 0},
        {"a\\..", 0},               {"\\etc\\passwd", 0}, {"/etc/passwd", 0}, {"C:\\x", 0},
        {"c:x", 0},                 {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(plPathStaysInside(c.name), c.inside) << c.name;
    EXPECT_EQ(plPathStaysInside(nullptr), 0);
}
