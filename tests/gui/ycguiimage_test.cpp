// GUI images over the world's object cache: bare-name registration and reuse, image list files
// (good, bad, blank and comment lines), failed textures tried once, nine-piece groups (borders,
// drawing, the split of a short frame, the clip rectangle put back) and natural-size drawing.
#include <string>
#include <vector>

#include "engine/y3dframe.h"
#include "engine/y3dscreen.h"
#include "engine/y3dstate.h"
#include "gui/ycguiimage.h"
#include "tests/fixtures/yguiatlasgen.h"
#include "tests/gui/ycguiharness.h"

namespace {

enum : uint32_t {
    RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu, YELLOW = 0xFFFFFF00u, GREY = 0xFF808080u,
    CYAN = 0xFF00FFFFu, MAGENTA = 0xFFFF00FFu, ORANGE = 0xFFFF8000u, WHITE = 0xFFFFFFFFu, BLACK = 0xFF000000u
};

// Nine pieces of distinct colours: top row 6 high, bottom row 4 high, side edges 3 wide.
const std::vector<ygaPiece_t> kFrame = {
    {"tl.bmp", 0, 0, 4, 6, RED, 0},     {"t", 8, 0, 8, 6, GREEN, 0},     {"tr.bmp", 24, 0, 5, 6, BLUE, 0},
    {"l", 0, 16, 3, 8, YELLOW, 0},      {"m", 8, 16, 8, 8, GREY, 0},     {"r", 24, 16, 3, 8, CYAN, 0},
    {"bl", 0, 32, 4, 4, MAGENTA, 0},    {"b", 8, 32, 8, 4, ORANGE, 0},   {"br", 24, 32, 5, 4, WHITE, 0},
};

class GuiImageTest : public GuiTest {
protected:
    GuiImageTest() { worldEngine = true; }

    void atlas(const std::vector<ygaPiece_t> &pieces, const std::string &list = "")
    {
        dir.write("updates/atlas.yif", ygaAtlas(64, 64, pieces));
        dir.write("atlas.lst", list.empty() ? ygaList(pieces) : list);
        ycGUIImageBuildList("atlas.bmp", "atlas.lst");
    }
    ycGUIImageGroup_t *frameGroup()
    {
        auto f = ycGUIImageFind;
        return ycGUIImageGroupCreate(f("tl"), f("t"), f("tr"), f("l"), f("m"), f("r"), f("bl"), f("b"), f("br"));
    }
    template <class Fn> void draw(Fn fn)
    {
        Y3D_SetClearColor(0, 0, 0);
        Y3D_BeginFrame(1, 1);
        Y3D_SetZFuncAlways();
        fn();
        Y3D_EndFrame(1);
    }
    // The colours along row y from x0 to x1 (exclusive), one letter per run.
    std::string row(int y, int x0, int x1)
    {
        std::string out;
        for (int x = x0; x < x1; x++)
            out += letter(framePixel(x, y));
        return out;
    }
    std::string column(int x, int y0, int y1)
    {
        std::string out;
        for (int y = y0; y < y1; y++)
            out += letter(framePixel(x, y));
        return out;
    }
    static char letter(uint32_t p)
    {
        switch (p) {
        case RED: return 'R';
        case GREEN: return 'G';
        case BLUE: return 'B';
        case YELLOW: return 'Y';
        case GREY: return 'm';
        case CYAN: return 'C';
        case MAGENTA: return 'M';
        case ORANGE: return 'O';
        case WHITE: return 'W';
        case BLACK: return '.';
        default: return '?';
        }
    }
};

TEST_F(GuiImageTest, BareNameIsRegisteredOnceAndReusedWithoutLoading)
{
    dir.write("updates/Skins/knob.yif", ygaAtlas(8, 4, {{"k", 0, 0, 8, 4, RED, 0}}));
    ycGUIImage_t *knob = ycGUIImageCreate("Skins\\knob.bmp");
    ASSERT_NE(knob, nullptr);
    EXPECT_STREQ(knob->name, "knob");
    EXPECT_EQ(knob->sx, 0);
    EXPECT_EQ(knob->width, 8);
    EXPECT_EQ(knob->height, 4);
    // "knob" alone names no file: only the registry can answer.
    EXPECT_EQ(ycGUIImageCreate("knob"), knob);
    EXPECT_EQ(ycGUIImageCreate("Other\\knob.png"), knob);
    EXPECT_EQ(ycGUIImageFind("knob"), knob);
    EXPECT_EQ(ycGUIImageFind("Skins\\knob.bmp"), nullptr);   // Find cuts nothing
    EXPECT_EQ(ycGUIImageFind("Knob"), nullptr);              // case counts

    // A key over 255 characters is refused before anything is loaded.
    const std::string longName = std::string(256, 'n') + ".bmp";
    EXPECT_EQ(ycGUIImageCreate(longName.c_str()), nullptr);
    EXPECT_EQ(logCount("ycGUIImageCreate: couldn't load texture [" + longName + "]"), 1);

    // An object without texture data makes no image; one with data is named by the object.
    EXPECT_EQ(ycGUIImageCreateFromObject(nullptr), nullptr);
    ygObject_t *map = ygGetTextureMap("Skins\\knob.bmp");   // one more reference, handed over below
    ASSERT_NE(map, nullptr);
    ycGUIImage_t *own = ycGUIImageCreateFromObject(map);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->texture, map);
    EXPECT_STREQ(own->name, map->name);
    EXPECT_EQ(own->width, 8);
}

TEST_F(GuiImageTest, ListFileLinesAndTheirErrors)
{
    const std::string list = "# GUI skin\n"            // 1
                             "\n"                       // 2
                             "name.bmp 16 16 32 0\n"    // 3
                             "four 1 2 3\n"             // 4
                             "six 1 2 3 4 5\n"          // 5
                             "   # indented comment\n"  // 6
                             "neg 1 -2 3 4\n"           // 7
                             "big 70000 1 1 1\n"        // 8
                             "junk 1x 2 3 4\n"          // 9
                             "\"two words.tga\" 1 2 65535 4\n"   // 10
                             "name 1 1 1 1\n"           // 11: a second definition is never reached
                             + std::string(255, 'n') + ".bmp 1 1 0 0\n"    // 12: the longest name
                             + std::string(256, 'n') + " 1 1 0 0\n";       // 13
    atlas(kFrame, list);
    ASSERT_NE(ycGUIImageFind(std::string(255, 'n').c_str()), nullptr);
    EXPECT_EQ(ycGUIImageFind(std::string(256, 'n').c_str()), nullptr);
    EXPECT_EQ(logCount("bad line 13 - [" + std::string(256, 'n') + "]"), 1);
    ycGUIImage_t *name = ycGUIImageFind("name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->sx, 32);
    EXPECT_EQ(name->sy, 0);
    EXPECT_EQ(name->width, 16);
    EXPECT_EQ(name->height, 16);
    ycGUIImage_t *quoted = ycGUIImageFind("two words");
    ASSERT_NE(quoted, nullptr);
    EXPECT_EQ(quoted->sx, 65535);
    EXPECT_EQ(quoted->texture, name->texture);
    for (const char *bad : {"four", "six", "neg", "big", "junk"})
        EXPECT_EQ(ycGUIImageFind(bad), nullptr) << bad;

    const std::string l = log();
    for (const char *line : {"bad line 4 - [four]", "bad line 5 - [six]", "bad line 7 - [neg]", "bad line 8 - [big]",
                             "bad line 9 - [junk]"})
        EXPECT_EQ(logCount(std::string("ycGUIImageBuildList: ") + line), 1) << line << "\n" << l;
    EXPECT_EQ(logCount("bad line"), 6) << l;

    // Missing atlas or list: one line each, nothing registered.
    ycGUIImageBuildList("none.bmp", "atlas.lst");
    EXPECT_EQ(logCount("ycGUIImageBuildList: couldn't load [none.bmp]"), 1);
    ycGUIImageBuildList("atlas.bmp", "none.lst");
    EXPECT_EQ(logCount("ycGUIImageBuildList: couldn't load [none.lst]"), 1);
}

TEST_F(GuiImageTest, OneImageFreedKeepsTheOthersAndTheirTexture)
{
    atlas(kFrame);
    dir.write("updates/Skins/knob.yif", ygaAtlas(8, 4, {{"k", 0, 0, 8, 4, RED, 0}}));
    ycGUIImage_t *knob = ycGUIImageCreate("Skins\\knob.bmp");
    ASSERT_NE(knob, nullptr);
    ygObject_t *atlasMap = ycGUIImageFind("m")->texture, *knobMap = knob->texture;
    const int images = ycGUIImageCount(), textures = ycGUIImageTextureCount();
    ASSERT_EQ(textures, 2);
    ASSERT_EQ(knobMap->references, 1);

    // The atlas stays while any of its images is registered.
    ycGUIImageFree(ycGUIImageFind("m"));
    EXPECT_EQ(ycGUIImageFind("m"), nullptr);
    EXPECT_EQ(ycGUIImageCount(), images - 1);
    EXPECT_EQ(ycGUIImageTextureCount(), textures);
    draw([&] { ycGUIImageDraw(ycGUIImageFind("t"), 0, 0, 0, 0, 255); });
    EXPECT_EQ(row(2, 0, 9), "GGGGGGGG.");

    // The last image of a cached texture gives its reference back: the object cache keeps it idle
    // for the next get, and the name loads again.
    ycGUIImageFree(knob);
    EXPECT_EQ(ycGUIImageFind("knob"), nullptr);
    EXPECT_EQ(ycGUIImageTextureCount(), textures - 1);
    EXPECT_EQ(knobMap->references, 0);
    EXPECT_EQ(ygFindObject(knobMap->name), knobMap);
    ycGUIImage_t *again = ycGUIImageCreate("Skins\\knob.bmp");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->texture, knobMap);
    EXPECT_EQ(knobMap->references, 1);
    EXPECT_EQ(atlasMap->references, 1);

    // A texture made outside the object cache is freed with its last image: its record is the next
    // the pool hands out.
    ygObject_t *made = ygMakeObject("sector01234", YG_OBJ_TEXTUREMAP);
    ASSERT_NE(made, nullptr);
    ycGUIImage_t *own = ycGUIImageCreateFromObject(made);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(ycGUIImageFind("sector01234"), own);
    ycGUIImageFree(own);
    EXPECT_EQ(ycGUIImageFind("sector01234"), nullptr);
    EXPECT_EQ(ycGUIImageTextureCount(), textures);
    ygObject_t *record = ygAllocObject();
    EXPECT_EQ(record, made);
    ygFreeObjectRecord(record);

    ycGUIImageFree(nullptr);   // ignored
    ycGUIImageFree(own);       // no longer registered: ignored

    // An idle texture map beyond the object cache's bound goes with its engine texture; the name
    // loads again afterwards.
    const std::string knobName = knobMap->name;
    ycGUIImageFree(again);
    ygObjectCacheSetIdleLimit(0);
    EXPECT_EQ(ygFindObject(knobName.c_str()), nullptr);
    ycGUIImage_t *reloaded = ycGUIImageCreate("Skins\\knob.bmp");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->width, 8);
    draw([&] { ycGUIImageDraw(reloaded, 0, 0, 0, 0, 255); });
    EXPECT_EQ(row(2, 0, 9), "RRRRRRRR.");
}

TEST_F(GuiImageTest, FailedTextureIsTriedOnce)
{
    EXPECT_EQ(ycGUIImageCreate("Skins\\late.bmp"), nullptr);
    // The file appears afterwards, and the object cache forgets its own failed names: the GUI's
    // list still answers, so the name is not tried again during the run.
    dir.write("updates/Skins/late.yif", ygaAtlas(4, 4, {{"x", 0, 0, 4, 4, RED, 0}}));
    ygObjectCacheReset();
    EXPECT_EQ(ycGUIImageCreate("Skins\\late.bmp"), nullptr);
    EXPECT_EQ(logCount("ycGUIImageCreate: couldn't load texture [Skins\\late.bmp]"), 2);
    ycGUIImageBuildList("Skins\\late.bmp", "whatever.lst");
    EXPECT_EQ(logCount("ycGUIImageBuildList: couldn't load [Skins\\late.bmp]"), 1);
    // The list goes with everything else at ycGUIImageFreeAll (shutdown).
    ycGUIImageFreeAll();
    EXPECT_NE(ycGUIImageCreate("Skins\\late.bmp"), nullptr);
}

TEST_F(GuiImageTest, GroupBordersFromItsPieces)
{
    atlas(kFrame);
    auto f = ycGUIImageFind;
    EXPECT_EQ(ycGUIImageGroupCreate(0, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
    struct {
        ycGUIImageGroup_t *g;
        int left, top, right, bottom;
    } cases[] = {
        {frameGroup(), 3, 6, 3, 4},
        {ycGUIImageGroupCreate(f("tl"), f("t"), f("tr"), 0, 0, 0, 0, 0, 0), 4, 6, 5, 0},   // corners decide
        {ycGUIImageGroupCreate(0, 0, 0, 0, 0, 0, f("bl"), f("b"), f("br")), 4, 0, 5, 4},
        {ycGUIImageGroupCreate(f("tl"), 0, 0, 0, f("m"), 0, 0, 0, 0), 0, 6, 0, 0},         // middle: edges decide
    };
    for (auto &c : cases) {
        ASSERT_NE(c.g, nullptr);
        EXPECT_EQ(c.g->borderLeft, c.left);
        EXPECT_EQ(c.g->borderTop, c.top);
        EXPECT_EQ(c.g->borderRight, c.right);
        EXPECT_EQ(c.g->borderBottom, c.bottom);
        ycGUIImageGroupFree(c.g);
    }
}

TEST_F(GuiImageTest, GroupDrawsCornersEdgesAndMiddle)
{
    atlas(kFrame);
    ycGUIImageGroup_t *g = frameGroup();
    draw([&] { ycGUIImageGroupDraw(g, 10, 10, 30, 20, 255); });
    // Top band 10..15: corner 4 wide, stretched top, corner 5 wide.
    EXPECT_EQ(row(12, 8, 42), "..RRRR" + std::string(21, 'G') + "BBBBB..");
    // Middle band 16..25: edges 3 wide, stretched middle.
    EXPECT_EQ(row(20, 8, 42), "..YYY" + std::string(24, 'm') + "CCC..");
    // Bottom band 26..29.
    EXPECT_EQ(row(28, 8, 42), "..MMMM" + std::string(21, 'O') + "WWWWW..");
    EXPECT_EQ(column(25, 8, 32), ".." + std::string(6, 'G') + std::string(10, 'm') + std::string(4, 'O') + "..");
    ycGUIImageGroupFree(g);
}

TEST_F(GuiImageTest, TopRowGroupAtHeightZeroTakesTheTopBorder)
{
    atlas(kFrame);
    auto f = ycGUIImageFind;
    ycGUIImageGroup_t *g = ycGUIImageGroupCreate(f("tl"), f("t"), f("tr"), 0, 0, 0, 0, 0, 0);
    draw([&] { ycGUIImageGroupDraw(g, 10, 10, 20, 0, 255); });
    EXPECT_EQ(column(11, 8, 18), "..RRRRRR..");
    EXPECT_EQ(row(12, 8, 32), "..RRRRGGGGGGGGGGGBBBBB..");
    // Width 0 as well: the corners side by side.
    draw([&] { ycGUIImageGroupDraw(g, 10, 10, 0, 0, 255); });
    EXPECT_EQ(row(12, 8, 21), "..RRRRBBBBB..");
    ycGUIImageGroupFree(g);
}

TEST_F(GuiImageTest, ShortFrameIsSplitAtHalfItsHeight)
{
    atlas(kFrame);
    ycGUIImageGroup_t *g = frameGroup();
    // 7 high against borders 6 + 4: the top band is rows 10..12, the bottom band 13..16. The top
    // corner keeps its bottom on row 15 (only its upper rows show); the bottom corner its top on 13.
    draw([&] { ycGUIImageGroupDraw(g, 10, 10, 30, 7, 255); });
    EXPECT_EQ(column(11, 8, 19), "..RRRMMMM..");
    EXPECT_EQ(column(25, 8, 19), "..GGGOOOO..");
    ycGUIImageGroupFree(g);
}

TEST_F(GuiImageTest, GroupDrawPutsTheClipBack)
{
    atlas(kFrame);
    auto f = ycGUIImageFind;
    ycGUIImageGroup_t *g = frameGroup();
    ycGUIImageGroup_t *empty = ycGUIImageGroupCreate(0, 0, 0, 0, f("m"), 0, 0, 0, 0);   // all borders 0
    draw([&] {
        ygGUISetClipRect(0, 0, 50, 50);
        ycGUIImageGroupDraw(g, 10, 10, 30, 20, 255);
        ygGUIFillRect(44, 0, 20, 4, 255, 255, 255, 255);   // right of the frame, inside the clip
        ycGUIImageGroupDraw(empty, 0, 40, 0, 0, 255);       // draws nothing
        ygGUIFillRect(0, 46, 60, 2, 255, 0, 255, 255);
        ygGUIClearClipRect();
    });
    EXPECT_EQ(row(2, 42, 52), "..WWWWWW..");
    EXPECT_EQ(row(46, 0, 52).substr(48), "MM..");
    ycGUIImageGroupFree(g);
    ycGUIImageGroupFree(empty);
}

// The covered rectangle is the middle band between the edge pieces, where the frame shows its own
// pixels over any background; none where the middle is missing, not opaque or has no room.
TEST_F(GuiImageTest, CoveredRectIsTheOpaqueMiddleWhateverLiesBeneath)
{
    std::vector<ygaPiece_t> pieces = kFrame;
    pieces.push_back({"faint", 40, 8, 8, 8, 0xF0808080u, 0});
    pieces.push_back({"rim", 40, 24, 8, 8, GREY, 0x80FF0000u});
    atlas(pieces);
    auto f = ycGUIImageFind;
    ycGUIImageGroup_t *g = frameGroup();
    int r[4] = {};
    ASSERT_EQ(ycGUIImageGroupCoveredRect(g, 10, 10, 30, 20, r), 1);
    EXPECT_EQ(std::vector<int>(r, r + 4), (std::vector<int>{13, 16, 37, 26}));
    std::vector<uint32_t> seen[2];
    for (int k = 0; k < 2; k++) {
        Y3D_SetClearColor((float)k, (float)k, (float)k);
        Y3D_BeginFrame(1, 1);
        Y3D_SetZFuncAlways();
        ycGUIImageGroupDraw(g, 10, 10, 30, 20, 255);
        Y3D_EndFrame(1);
        for (int y = r[1]; y < r[3]; y++)
            for (int x = r[0]; x < r[2]; x++)
                seen[k].push_back(framePixel(x, y));
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0].front(), GREY);
    EXPECT_EQ(seen[0].back(), GREY);
    EXPECT_EQ(framePixel(12, 20), YELLOW);   // the left edge piece, outside
    ycGUIImageGroup_t *faint = ycGUIImageGroupCreate(f("tl"), f("t"), f("tr"), f("l"), f("faint"), f("r"), f("bl"),
                                                     f("b"), f("br"));
    ycGUIImageGroup_t *rim = ycGUIImageGroupCreate(f("tl"), f("t"), f("tr"), f("l"), f("rim"), f("r"), f("bl"),
                                                   f("b"), f("br"));
    ycGUIImageGroup_t *noMiddle = ycGUIImageGroupCreate(f("tl"), f("t"), f("tr"), f("l"), 0, f("r"), f("bl"),
                                                        f("b"), f("br"));
    const struct {
        ycGUIImageGroup_t *g;
        int w, h;
        const char *why;
    } none[] = {
        {g, 30, 10, "borders 6 + 4 leave no middle band"},
        {g, 30, 7, "a short frame is split between top and bottom"},
        {g, 6, 20, "the edges 3 + 3 leave no middle"},
        {faint, 30, 20, "middle not opaque"},
        {rim, 30, 20, "middle's edge texels not opaque"},
        {noMiddle, 30, 20, "no middle piece"},
        {nullptr, 30, 20, "no group"},
    };
    for (const auto &c : none)
        EXPECT_EQ(ycGUIImageGroupCoveredRect(c.g, 10, 10, c.w, c.h, r), 0) << c.why;
    ycGUIImageGroupFree(g);
    ycGUIImageGroupFree(faint);
    ycGUIImageGroupFree(rim);
    ycGUIImageGroupFree(noMiddle);
}

TEST_F(GuiImageTest, ImageDrawsAtNaturalSizeForZeroAndNotAtAlphaZero)
{
    atlas(kFrame);
    ycGUIImage_t *tr = ycGUIImageFind("tr");
    draw([&] {
        ycGUIImageDraw(tr, 10, 10, 0, 0, 255);
        ycGUIImageDraw(tr, 10, 30, 0, 2, 255);
        ycGUIImageDraw(tr, 30, 10, 0, 0, 0);
        ycGUIImageDraw(nullptr, 0, 0, 0, 0, 255);
    });
    EXPECT_EQ(row(12, 8, 17), "..BBBBB..");
    EXPECT_EQ(column(12, 8, 18), "..BBBBBB..");
    EXPECT_EQ(column(12, 28, 34), "..BB..");
    EXPECT_EQ(framePixel(32, 12), BLACK);
}

}  // namespace
