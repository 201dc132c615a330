// Attribute table and file: the newest record of a name wins, loaded records are not written again
// until they change, replace and fill modes, a texture on an object that cannot show it, files cut
// inside a record or with a text over its limit, a torn file followed by a save, and a record
// changed by the update thread while the main thread applies it.
#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/fixtures/yudstreamgen.h"
#include "tests/world/ygworldfixture.h"
#include "world/ywattr.h"

namespace
{

class AttrTest : public WorldTest
{
protected:
    ~AttrTest() override { ygCloseAttrTable(); }
    static std::string rec(const std::string &name, uint32_t flags, const std::string &texture = "",
                           const std::string &url = "", const std::string &desc = "", uint16_t rating = 0)
    {
        yudAttrRecord r;
        r.name = name;
        r.flags = flags;
        r.texture = texture;
        r.url = url;
        r.description = desc;
        r.rating = rating;
        return yudAttrFileRecord(r);
    }
    struct Obj {
        ygObject_t *o;
        Obj(uint8_t type) : o(ygMakeObject("Signs\\shop", type)) {}
        ~Obj() { ygFreeObject(o); }
    };
};

TEST_F(AttrTest, NewestRecordOfANameWins)
{
    dir.write("attr.dat", rec("shop", 1 | 2, "Textures\\old.bmp", "http://old/") + rec("shop", 2, "", "http://new/") +
                              rec("bank", 8, "", "", "vault"));
    ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
    ygAttr_t *a = ygFindAttr("shop");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->url, "http://new/");
    EXPECT_EQ(a->textureName, nullptr);
    EXPECT_EQ(a->flags, 2u);
    EXPECT_EQ(a->changed, 0);
    ASSERT_NE(ygFindAttr("bank"), nullptr);
    EXPECT_STREQ(ygFindAttr("bank")->description, "vault");
    EXPECT_EQ(ygFindAttr("nobody"), nullptr);
}

TEST_F(AttrTest, LoadedRecordsAreWrittenOnlyAfterAChange)
{
    std::string file = rec("shop", 1 | 16, "Textures\\a.bmp", "", "", 7) + rec("shop", 2, "", "http://b/");
    dir.write("attr.dat", file);
    ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
    EXPECT_EQ(ygSaveAttrTable(), 0);   // nothing changed
    EXPECT_EQ(ygCloseAttrTable(), 0);
    EXPECT_EQ(dir.read("attr.dat"), file);

    ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
    ASSERT_EQ(ygSetAttrText("shop", YG_ATTR_DESCRIPTION, "new text"), 1);
    ASSERT_EQ(ygSetAttrText("cafe", YG_ATTR_TEXTURE, "Logos\\cup.bmp"), 1);
    EXPECT_EQ(ygFindAttr("cafe")->changed, 1);
    EXPECT_EQ(ygSaveAttrTable(), 1);
    EXPECT_EQ(ygFindAttr("cafe")->changed, 0);
    EXPECT_EQ(ygSaveAttrTable(), 0);
    // The file keeps its bytes; only the changed records follow them, in bucket order.
    std::string saved = dir.read("attr.dat");
    std::string cafe = rec("cafe", 1, "Logos\\cup.bmp"), newShop = rec("shop", 2 | 8, "", "http://b/", "new text");
    ASSERT_EQ(saved.size(), file.size() + cafe.size() + newShop.size());
    EXPECT_EQ(saved.substr(0, file.size()), file);
    std::string added = saved.substr(file.size());
    EXPECT_TRUE(added == cafe + newShop || added == newShop + cafe);
    ygCloseAttrTable();
    ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
    EXPECT_STREQ(ygFindAttr("shop")->description, "new text");
    EXPECT_STREQ(ygFindAttr("shop")->url, "http://b/");
}

TEST_F(AttrTest, RatingZeroStaysAppliedAfterSaves)
{
    // A record that carries rating 0 overrides the object's rating; a save of other records, or of
    // that record after another change, keeps its flag 16.
    dir.write("attr.dat", rec("shop", 16, "", "", "", 0) + rec("bank", 16, "", "", "", 0));
    ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
    ASSERT_EQ(ygSetAttrText("cafe", YG_ATTR_URL, "http://c/"), 1);
    ASSERT_EQ(ygSetAttrText("bank", YG_ATTR_URL, "http://b/"), 1);
    EXPECT_EQ(ygSaveAttrTable(), 1);
    EXPECT_EQ(ygFindAttr("shop")->flags, (uint32_t)YG_ATTR_RATING);
    EXPECT_EQ(ygFindAttr("bank")->flags, (uint32_t)(YG_ATTR_RATING | YG_ATTR_URL));
    for (int reopened = 0; reopened < 2; reopened++) {
        for (const char *name : {"shop", "bank"}) {
            ygAttr_t *a = ygFindAttr(name);
            ASSERT_NE(a, nullptr) << name;
            Obj obj(YG_OBJ_SOLID);
            obj.o->rating = 5;
            EXPECT_EQ(ygApplyAttr(obj.o, a, YG_ATTR_REPLACE), 1);
            EXPECT_EQ(obj.o->rating, 0) << name << " reopened " << reopened;
        }
        ygCloseAttrTable();
        ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
    }
    EXPECT_STREQ(ygFindAttr("bank")->url, "http://b/");
}

TEST_F(AttrTest, ReplaceAndFillModes)
{
    dir.write("attr.dat", rec("shop", 1 | 2 | 8 | 16, "Textures\\a.bmp", "http://attr/", "from attr", 5));
    ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
    ygAttr_t *a = ygFindAttr("shop");
    struct {
        int mode;
        const char *url, *desc;
        uint16_t rating;
        const char *wantUrl, *wantDesc;
        uint16_t wantRating;
    } cases[] = {
        {YG_ATTR_FILL, "http://own/", nullptr, 0, "http://own/", "from attr", 5},
        {YG_ATTR_FILL, nullptr, "own", 3, "http://attr/", "own", 3},
        {YG_ATTR_REPLACE, "http://own/", "own", 3, "http://attr/", "from attr", 5},
    };
    for (const auto &c : cases) {
        // A solid object, not an actor: the texture cannot be shown, the texts still apply.
        Obj obj(YG_OBJ_SOLID);
        ygSetObjectURL(obj.o, c.url);
        ygSetObjectDescription(obj.o, c.desc);
        obj.o->rating = c.rating;
        EXPECT_EQ(ygApplyAttr(obj.o, a, c.mode), 1);
        EXPECT_STREQ(obj.o->url, c.wantUrl) << c.mode;
        EXPECT_STREQ(obj.o->description, c.wantDesc) << c.mode;
        EXPECT_EQ(obj.o->rating, c.wantRating) << c.mode;
        EXPECT_TRUE(obj.o->flags & YG_OBJF_ATTRIBUTES);
    }
    Obj obj(YG_OBJ_SOLID);
    EXPECT_EQ(ygApplyAttr(obj.o, nullptr, YG_ATTR_REPLACE), 0);
    EXPECT_EQ(ygApplyAttr(nullptr, a, YG_ATTR_REPLACE), 0);
    EXPECT_FALSE(obj.o->flags & YG_OBJF_ATTRIBUTES);
}

TEST_F(AttrTest, CutFilesKeepTheRecordsBeforeTheCut)
{
    std::string first = rec("shop", 2, "", "http://a/");
    std::string second = rec("bank", 1 | 8 | 16, "Textures\\b.bmp", "", "desc", 9);
    for (size_t cut = 1; cut < second.size(); cut++) {
        dir.write("attr.dat", first + second.substr(0, cut));
        ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
        EXPECT_NE(ygFindAttr("shop"), nullptr) << cut;
        EXPECT_EQ(ygFindAttr("bank"), nullptr) << cut;
        ygCloseAttrTable();
    }
    // A length that claims more than the file holds is a cut too.
    dir.write("attr.dat", first + std::string("\xff\xff\xff\x7f" "bank", 8));
    ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
    EXPECT_NE(ygFindAttr("shop"), nullptr);
}

TEST_F(AttrTest, TextOverItsLimitDropsOnlyThatRecord)
{
    std::string longUrl(YG_ATTR_MAX_URL, 'u');   // with the zero one over
    dir.write("attr.dat", rec("shop", 2, "", "http://a/") + rec("long", 2, "", longUrl) + rec("bank", 8, "", "", "d"));
    ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
    EXPECT_EQ(ygFindAttr("long"), nullptr);
    EXPECT_NE(ygFindAttr("shop"), nullptr);
    EXPECT_NE(ygFindAttr("bank"), nullptr);
    EXPECT_TRUE(logHas("s_LoadAttr: ?record \"long\" has a text over its limit"));
}

TEST_F(AttrTest, SaveAfterATornTailReloadsEveryRecord)
{
    // A save that was cut short left half a record at the end of the file.
    std::string whole = rec("shop", 2, "", "http://a/") + rec("bank", 8, "", "", "vault");
    std::string torn = rec("cafe", 2, "", "http://c/").substr(0, 11);
    dir.write("attr.dat", whole + torn);
    ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
    ASSERT_EQ(ygSetAttrText("mill", YG_ATTR_URL, "http://m/"), 1);
    ASSERT_EQ(ygSetAttrText("shop", YG_ATTR_DESCRIPTION, "open"), 1);
    EXPECT_EQ(ygCloseAttrTable(), 1);
    // The complete records keep their bytes; the torn one is dropped, as it could not be read.
    EXPECT_EQ(dir.read("attr.dat").substr(0, whole.size() + 4), whole + std::string("\x05\0\0\0", 4));
    ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
    ASSERT_NE(ygFindAttr("mill"), nullptr);
    EXPECT_STREQ(ygFindAttr("mill")->url, "http://m/");
    EXPECT_STREQ(ygFindAttr("shop")->description, "open");
    EXPECT_STREQ(ygFindAttr("bank")->description, "vault");
    EXPECT_EQ(ygFindAttr("cafe"), nullptr);
    EXPECT_TRUE(logHas("s_LoadAttrTable: \"attr.dat\" ends inside a record"));
    // No temp file is left beside it.
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".yaro-tmp"), std::string::npos);
}

TEST_F(AttrTest, NoTableMeansNoRecords)
{
    EXPECT_EQ(ygOpenAttrTable(""), 0);
    EXPECT_EQ(ygFindAttr("shop"), nullptr);
    EXPECT_EQ(ygSetAttrText("shop", YG_ATTR_URL, "x"), 0);
    ygAttr_t *a = ygCreateAttr();
    a->objectName = strdup("shop");
    EXPECT_EQ(ygInstallAttr(a), 0);
    ygDestroyAttr(a);
    EXPECT_EQ(ygSaveAttrTable(), 0);
    // A missing file is an empty table that a save creates.
    ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
    ASSERT_EQ(ygSetAttrText("shop", YG_ATTR_URL, "x"), 1);
    EXPECT_EQ(ygSaveAttrTable(), 1);
    EXPECT_EQ(dir.read("attr.dat"), rec("shop", 2, "", "x"));
}

TEST_F(AttrTest, ApplyWhileTheUpdateThreadChangesTheRecord)
{
    ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
    ASSERT_EQ(ygSetAttrText("shop", YG_ATTR_URL, "http://0/"), 1);
    ygAttr_t *a = ygFindAttr("shop");
    std::atomic<int> stop{0};
    std::thread writer([&] {
        // Texts long enough that a freed one read by the other thread would be caught by ASan.
        std::string urls[2] = {"http://first/" + std::string(200, 'a'), "http://second/" + std::string(300, 'b')};
        for (int i = 0; !stop.load(); i++) {
            ygSetAttrText("shop", YG_ATTR_URL, urls[i & 1].c_str());
            ygSetAttrText("shop", YG_ATTR_DESCRIPTION, urls[(i + 1) & 1].c_str());
        }
    });
    Obj obj(YG_OBJ_SOLID);
    for (int i = 0; i < 3000; i++) {
        ASSERT_EQ(ygApplyAttr(obj.o, a, YG_ATTR_REPLACE), 1);
        std::string url = obj.o->url;
        ASSERT_TRUE(url == "http://0/" || url.rfind("http://first/", 0) == 0 || url.rfind("http://second/", 0) == 0)
            << url;
        ASSERT_TRUE(url.size() < 20 || url.size() == 213 || url.size() == 314) << url.size();
    }
    stop.store(1);
    writer.join();
    EXPECT_EQ(ygFindAttr("shop"), a);   // changed in place, never replaced
}

}   // namespace
