// Bookmarks and landmarks: the file grammar both share (depths and parents, skipped lines, the
// written form, landmark numbers in the C locale), and the lists in a started GUI over the
// software device: adding, choosing, renaming and deleting bookmarks (a chosen one asked of the
// loopback App Server), and the landmark popup, its markers in a real scene over a terrain (the
// scene manager's current scene) and going to a landmark.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "building/leasing/ylwmsg.h"
#include "client/view/ycmove.h"
#include "client/view/ycuser.h"
#include "client/web/ycweblib.h"
#include "client/web/ycwebsites.h"
#include "community/places/yflfavorites.h"
#include "community/places/yfllandmarks.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/ycmenu.h"
#include "gui/yctree.h"
#include "platform/http/plurl.h"
#include "platform/window/plwindow.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymsocket.h"
#include "runtime/net/yurequest.h"
#include "runtime/ytimer.h"
#include "tests/community/yftest_support.h"
#include "tests/peers/ypmsgformats.h"
#include "engine/content/ygelevation.h"
#include "tests/world/ymscenefixture.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymscene.h"


namespace {

const char *const kHead = "COMMENT - Yaro Favorite Pages File - DO NOT EDIT!\r\nTITLE Mine\r\nHEADING Pages\r\n";

std::string s_Shape(const yflFavFile_t &f)
{
    std::string s;
    for (const yflFavLine_t &l : f.lines)
        s += std::to_string(l.parent) + (l.folder ? "D:" : "F:") + l.title + ";";
    return s;
}

} // namespace

TEST(FavoritesFile, DepthsParentsAndSkippedLines)
{
    struct {
        const char *text, *shape;
    } cases[] = {
        // Three spaces without a depth-2 folder: the depth-1 folder, else the top level.
        {" FOLDER A\n   FAVORITE u a\n", "-1D:A;0F:a;"},
        {"   FAVORITE u a\n", "-1F:a;"},
        // The folder last read at a depth stays its parent, also after a shallower folder.
        {" FOLDER A\n  FOLDER B\n FOLDER C\n   FAVORITE u x\n  FAVORITE u y\n", "-1D:A;0D:B;-1D:C;1F:x;2F:y;"},
        // COMMENT anywhere, unknown keywords and keywords over 15 characters are skipped.
        {" COMMENT hi\n SPARKLE u s\n FAVORITEFAVORITEX u z\n FAVORITE u a\n", "-1F:a;"},
        // Deeper than 9 is read as depth 9: under a folder of depth 8 or less, not one of 9.
        {" FOLDER A\n         FOLDER B\n              FAVORITE u x\n", "-1D:A;0D:B;0F:x;"},
    };
    for (auto &c : cases) {
        yflFavFile_t f;
        yflParseFavorites(c.text, strlen(c.text), 1, &f);
        EXPECT_EQ(s_Shape(f), c.shape) << c.text;
    }
}

TEST(FavoritesFile, WrittenFormReadsBackTheSameTree)
{
    std::string text = std::string(kHead) +
                       " FOLDER News\r\n  FAVORITE http://a.example/ A page\r\n  FOLDER Deep\r\n   FAVORITE "
                       "http://b.example/x?y=1 B\r\n FAVORITE http://c.example/ C  two spaces\r\n";
    yflFavFile_t f;
    yflParseFavorites(text.data(), text.size(), 1, &f);
    EXPECT_EQ(f.title, "Mine");
    EXPECT_EQ(f.heading, "Pages");
    EXPECT_EQ(s_Shape(f), "-1D:News;0F:A page;0D:Deep;2F:B;-1F:C  two spaces;");
    // Depths as the tree gives them: the top level is written with one space.
    const int depths[] = {1, 2, 2, 3, 1};
    for (size_t i = 0; i < f.lines.size(); i++)
        f.lines[i].depth = depths[i];
    EXPECT_EQ(yflFormatFavorites(f, 1), text);
}

TEST(FavoritesFile, TitlesAndUrlsStayOnTheirLine)
{
    yflFavFile_t f;
    yflFavLine_t l = {};
    l.depth = 1;
    l.url = "http://a.example/a b\r\nFAVORITE x";
    l.title = "Two\nlines\x01";
    f.lines.push_back(l);
    std::string text = yflFormatFavorites(f, 1);
    EXPECT_NE(text.find(" FAVORITE http://a.example/a%20bFAVORITE%20x Two lines \r\n"), std::string::npos) << text;
    yflFavFile_t back;
    yflParseFavorites(text.data(), text.size(), 1, &back);
    ASSERT_EQ(back.lines.size(), 1u);
}

TEST(LandmarksFile, NumbersEndAtZeroBytesAndKeepSixDecimals)
{
    std::string spaced = " FAVORITE 1048576.125000 -20.5 3 4.000001 270 Old mill\n";
    std::string zeros = spaced;
    for (size_t at = zeros.find(' ', 10); at < zeros.find("Old"); at = zeros.find(' ', at + 1))
        zeros[at] = '\0';
    for (const std::string &text : {spaced, zeros}) {
        yflFavFile_t f;
        yflParseFavorites(text.data(), text.size(), 2, &f);
        ASSERT_EQ(f.lines.size(), 1u);
        EXPECT_EQ(f.lines[0].title, "Old mill");
        EXPECT_FLOAT_EQ(f.lines[0].n[0], 1048576.125f);
        EXPECT_FLOAT_EQ(f.lines[0].n[1], -20.5f);
        EXPECT_FLOAT_EQ(f.lines[0].n[3], 4.000001f);
        EXPECT_FLOAT_EQ(f.lines[0].n[4], 270.0f);
    }
    yflFavFile_t f;
    yflParseFavorites(spaced.data(), spaced.size(), 2, &f);
    f.lines[0].depth = 1;
    EXPECT_EQ(yflFormatFavorites(f, 2),
              "COMMENT - Yaro Favorite Places File - DO NOT EDIT!\r\nTITLE \r\nHEADING \r\n FAVORITE 1048576.125000 "
              "-20.500000 3.000000 4.000001 270.000000 Old mill\r\n");
}

// A locale whose decimal separator is a comma, built into the scratch folder when the system has
// none installed.
static bool s_GermanLocale(const std::string &folder)
{
    if (setlocale(LC_ALL, "de_DE.UTF-8"))
        return true;
    std::string cmd = "localedef -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return false;
    setenv("LOCPATH", folder.c_str(), 1);
    return setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(LandmarksFile, ReadAndWrittenAlikeUnderACommaLocale)
{
    ScratchDir dir;
    std::string text = "COMMENT - Yaro Favorite Places File - DO NOT EDIT!\r\nTITLE \r\nHEADING \r\n FAVORITE "
                       "600000.500000 700000.250000 1.125000 2.000000 45.500000 Pier\r\n";
    if (!s_GermanLocale(dir.path()))
        GTEST_SKIP() << "no German locale can be had";
    char buf[16];
    snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1,5");   // the locale is in force
    yflFavFile_t f;
    yflParseFavorites(text.data(), text.size(), 2, &f);
    ASSERT_EQ(f.lines.size(), 1u);
    f.lines[0].depth = 1;
    std::string back = yflFormatFavorites(f, 2);
    setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    EXPECT_FLOAT_EQ(f.lines[0].n[0], 600000.5f);
    EXPECT_EQ(back, text);
}

// ---- the lists in a started GUI ----

namespace {

// The lists over the scene manager's current scene: the fixture's scene, named as the world scene
// (id 0), standing on a flat terrain; the user's position camera at (1000, 2000).
class FavoritesGui : public SceneTest {
protected:
    std::vector<int16_t> savedField{ygTerrain_Elevation, ygTerrain_Elevation + YG_FIELD_SIZE * YG_FIELD_SIZE};
    ycGUIWidget_t *fave = nullptr;
    ygCamera position = {};
    ypServerSet set;
    bool appServer = false;

    FavoritesGui()
    {
        ygReleaseObject(scene);
        scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        s = ymSceneOf(scene);
        ycSceneMgrAddScene(scene);
        ycSceneMgrSetCurrentScene(scene);
        position.x = 1000, position.y = 2000, position.heading = 90;
        ycUserData.positionCamera = &position;
        EXPECT_EQ(ycGUIInit(), 1);
        ycGUIResize(640, 480);
        fave = ycMenuCreate(nullptr, "favemenu", nullptr);
        update("landmark.y3c", model({}, 6));
        update("landmark.Y3M", "MATERIAL stone { }\n");
    }
    ~FavoritesGui() override
    {
        ycStopNavigation();
        yflLandmarksShutdown();
        yflBookmarksShutdown();
        ycGUIDestroy();
        ygFontFreeAll();
        ycTimerRemoveOneShot(ycLocateTimedOut);
        free(ycNavRequest.url);
        ycNavRequest = {};
        ycUserData.positionCamera = nullptr;
        ycSceneMgrSetCurrentScene(nullptr);
        ycSceneMgrRemoveScene(scene);
        if (appServer) {
            yuDestroy();
            set.stop();
            ymskDestroy();
            ymDestroy();
        }
        memcpy(ygTerrain_Elevation, savedField.data(), savedField.size() * 2);
    }
    // A terrain under the scene over an elevation field all at one value, its grid about (x, y)
    // (the world scene's ground once its tract has loaded).
    void loadGround(int16_t value, float x, float y)
    {
        for (int i = 0; i < YG_FIELD_SIZE * YG_FIELD_SIZE; i++)
            ygTerrain_Elevation[i] = value;
        ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);
        ymSceneSetClampGrid(scene, 0);
        ymSceneSetTractCallback(scene, nullptr);
        ymSceneWarp(scene, x, y);
    }
    float ground(float x, float y) { return ymSceneGetHeight(scene, x, y, 1e38f, 1); }
    // The message layer with the App Server channel open to a loopback App Server.
    void startAppServer()
    {
        uint8_t a[YM_KEYBLOCK_LEN];
        ymCipherGetKeyBlock(YM_KEYBLOCK_A, a);
        ASSERT_EQ(ymCipherSetKey(YM_CIPHER_3DES, a, YM_KEYBLOCK_LEN), 0);
        ASSERT_EQ(ymInit(60, 199), YM_OK);
        appServer = true;
        ASSERT_NO_FATAL_FAILURE(yfStartLoopback(set, dir.path()));
    }
    static void notify(ycGUIWidget_t *w, uint32_t message, void *payload) { ycGUIWidgetNotify(w, message, payload); }
    static void choose(ycGUIWidget_t *menu, int index)
    {
        ycMenuEvent_t e = {(uint16_t)index, ycMenuGetCount(menu) >= index ? "" : ""};
        ycGUIWidgetNotify(menu, GUI_MSG_NOTIFY, &e);
    }
    static void press(ycGUIWidget_t *dialog, uint32_t id)
    {
        ycGUIWidgetShow(dialog, 0);
        ycDialogEvent_t e = {id, ""};
        ycGUIWidgetNotify(dialog, GUI_MSG_NOTIFY, &e);
    }
    static std::vector<std::string> items(ycGUIWidget_t *menu)
    {
        std::vector<std::string> v;
        ycMenu_t *m = (ycMenu_t *)ycGUIWidgetGetData(menu, GUI_KIND_MENU);
        for (int i = 1; m && i <= ycMenuGetCount(menu); i++) {
            ycMenuItem_t *it = (ycMenuItem_t *)ptrArrayGet(m->items, i);
            v.push_back(it->text ? it->text : "-");
        }
        return v;
    }
    static std::vector<std::string> rows(ycGUIWidget_t *tree)
    {
        std::vector<std::string> v;
        for (ycTreeNode_t *n = ycTreeGetFirst(tree); n; n = ycTreeGetNextVisible(n))
            v.push_back(n->text ? n->text : "");
        return v;
    }
    static ycGUIWidget_t *edit(const char *name) { return ycGUIWidgetFind(name, nullptr); }
};

} // namespace

TEST_F(FavoritesGui, AddingWithoutTitleUsesTheUrlAndSavesWhatTheDialogChanged)
{
    dir.write(YFL_BOOKMARK_FILE, std::string(kHead) + " FAVORITE http://a.example/ First\r\n");
    ASSERT_EQ(yflCreateBookmarkMenu(), 0);
    yflFavList_t *list = yflBookmarkList();
    EXPECT_EQ(items(yflFavListMenu(list)), (std::vector<std::string>{"Organize Bookmarks", "-", "First"}));
    yflBookmarkAddFolder();   // an unsaved change in the dialog
    EXPECT_EQ(yflAddBookmark(nullptr, "x"), 1);
    EXPECT_EQ(yflAddBookmark("", "x"), 1);
    EXPECT_EQ(yflAddBookmark("http://b.example/page", nullptr), 0);
    EXPECT_EQ(dir.read(YFL_BOOKMARK_FILE), std::string(kHead) +
                                               " FAVORITE http://a.example/ First\r\n FOLDER New Folder\r\n FAVORITE "
                                               "http://b.example/page http://b.example/page\r\n");
    EXPECT_EQ(items(yflFavListMenu(list)),
              (std::vector<std::string>{"Organize Bookmarks", "-", "First", "New Folder", "http://b.example/page"}));
    // A title holding a line break stays one entry, in the file too.
    EXPECT_EQ(yflAddBookmark("http://c.example/", "Line\r\nBreak"), 0);
    EXPECT_NE(dir.read(YFL_BOOKMARK_FILE).find(" FAVORITE http://c.example/ Line  Break\r\n"), std::string::npos);
    EXPECT_EQ(rows(yflFavListTree(list)).size(), 4u);
}

// Bookmarks of the world's own pages, as the viewer's star keeps them: the one a sign of the scene
// opens goes to that sign, the other is only shown; the App Server is asked about neither.
TEST_F(FavoritesGui, ABookmarkOfAPageOfTheWorldGoesToItsSignOrOnlyShowsThePage)
{
    dir.write("pages/library.html", "<title>Library</title>");
    dir.write("pages/help.html", "<title>Help</title>");
    const std::string library = plUrlFromFile(dir.file("pages/library.html"));
    const std::string help = plUrlFromFile(dir.file("pages/help.html"));
    dir.write(YFL_BOOKMARK_FILE, std::string(kHead) + " FAVORITE " + library + " Library\r\n FAVORITE " + help +
                                     " Help\r\n");
    // The library's sign: a site logo in the scene that opens the page file.
    addModel("adsign", model({}));
    ygObject_t *sign = addSolid(1500, 2500, 30, "m\\adsign.y3c");
    ygSetObjectURL(sign, "http://library.example.com/");
    ygSetObjectActualURL(sign, "file:pages/library.html");
    ycUpdateWebsitesInScene();
    ASSERT_NE(ycGetWebsitesInScene(), nullptr);
    ASSERT_EQ(yflCreateBookmarkMenu(), 0);
    ycGUIWidget_t *pages = yflFavListMenu(yflBookmarkList());

    choose(pages, 3);
    EXPECT_EQ(ycNavRequest.mode, 1);
    EXPECT_STREQ(ycNavRequest.url, library.c_str());
    EXPECT_EQ(ycNavRequest.x, 1500.0f);
    EXPECT_EQ(ycNavRequest.y, 2500.0f);
    EXPECT_EQ(ycNavRequest.fallback, 0);

    ycNavRequest.mode = 0;
    choose(pages, 4);
    EXPECT_EQ(ycNavRequest.mode, 2);
    EXPECT_STREQ(ycNavRequest.url, help.c_str());
    // No time-out is left to send the user to a place made up from the address.
    ycNavRequest.mode = 0;
    pump(6000);
    EXPECT_EQ(ycNavRequest.mode, 0);
    ycClearWebsitesInScene();
}

TEST_F(FavoritesGui, ChoosingABookmarkAsksWhereItsSiteLies)
{
    ASSERT_NO_FATAL_FAILURE(startAppServer());
    dir.write(YFL_BOOKMARK_FILE,
              std::string(kHead) + " FOLDER Shops\r\n  FAVORITE http://shop.example/ Shop\r\n");
    ASSERT_EQ(yflCreateBookmarkMenu(), 0);
    ycGUIWidget_t *pages = yflFavListMenu(yflBookmarkList());
    ycMenu_t *m = (ycMenu_t *)ycGUIWidgetGetData(pages, GUI_KIND_MENU);
    ycGUIWidget_t *shops = ((ycMenuItem_t *)ptrArrayGet(m->items, 3))->submenu;
    ASSERT_NE(shops, nullptr);
    choose(shops, 1);
    // The App Server is asked where the site lies, at the console's content rating (0).
    ASSERT_TRUE(set.app->waitFor(YLW_MSG_LOCATE_REQ));
    auto asked = set.app->framesOf(YLW_MSG_LOCATE_REQ);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(ypRec(YLW_MSG_LOCATE_REQ, asked[0].record).s(0), "http://shop.example/");
    EXPECT_EQ(ypRec(YLW_MSG_LOCATE_REQ, asked[0].record).u(1), 0u);
    ASSERT_NE(ycNavRequest.url, nullptr);
    EXPECT_STREQ(ycNavRequest.url, "http://shop.example/");
    // The folder's own item and the separator ask nothing; "Organize Bookmarks" opens the dialog.
    choose(pages, 2);
    choose(pages, 3);
    choose(shops, 1);
    ASSERT_TRUE(set.app->waitFor(YLW_MSG_LOCATE_REQ, 2));
    asked = set.app->framesOf(YLW_MSG_LOCATE_REQ);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(ypRec(YLW_MSG_LOCATE_REQ, asked[1].record).s(0), "http://shop.example/");
    choose(pages, 1);
    yflFavList_t *list = yflBookmarkList();
    EXPECT_TRUE(ycGUIWidgetIsShown(yflFavListDialog(list)));
    // The buttons stand in one row under the tree, one size, side by side; without a selection
    // only "Add Folder" is enabled.
    ycGUIWidget_t *tree = yflFavListTree(list);
    for (int i = 0; i < 5; i++) {
        ycGUIWidget_t *b = list->buttons[i];
        EXPECT_GE(ycGUIWidgetGetY(b), ycGUIWidgetGetBottom(tree)) << i;
        EXPECT_EQ(ycGUIWidgetGetWidth(b), ycGUIWidgetGetWidth(list->buttons[0])) << i;
        EXPECT_EQ(ycGUIWidgetGetEnabled(b), i == 2) << i;
        if (i) {
            EXPECT_GE(ycGUIWidgetGetX(b), ycGUIWidgetGetRight(list->buttons[i - 1])) << i;
        }
    }
    EXPECT_GE(ycGUIWidgetGetX(list->buttons[0]), ycGUIWidgetGetX(yflFavListDialog(list)));
}

TEST_F(FavoritesGui, RenameAndDeleteInTheOrganizeDialog)
{
    dir.write(YFL_BOOKMARK_FILE, std::string(kHead) + " FAVORITE http://a.example/ A\r\n FAVORITE http://b.example/ B\r\n"
                                                      " FAVORITE http://c.example/ C\r\n");
    ASSERT_EQ(yflCreateBookmarkMenu(), 0);
    yflFavList_t *list = yflBookmarkList();
    ycGUIWidget_t *tree = yflFavListTree(list);
    ycTreeNode_t *b = ycTreeGetNextVisible(ycTreeGetFirst(tree));
    ycTreeSelect(b, 1);

    // An empty name reopens the dialog and changes nothing.
    yflDoBMRename();
    ASSERT_TRUE(ycGUIWidgetIsShown(yflRenameDialog()));
    ycEditTextSetText(edit("yfl_renametext"), "");
    press(yflRenameDialog(), GUI_DIALOG_OK);
    EXPECT_TRUE(ycGUIWidgetIsShown(yflRenameDialog()));
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"A", "B", "C"}));
    ycEditTextSetText(edit("yfl_renametext"), "Bee");
    press(yflRenameDialog(), GUI_DIALOG_OK);
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"A", "Bee", "C"}));
    EXPECT_EQ(items(yflFavListMenu(list))[3], "Bee");

    // Deleting selects the row that takes the deleted one's place, the row above for the last.
    const struct {
        int row;
        const char *selected;
    } steps[] = {{1, "C"}, {1, "A"}, {0, nullptr}};
    for (auto &s : steps) {
        ycTreeNode_t *n = ycTreeGetFirst(tree);
        for (int i = 0; i < s.row; i++)
            n = ycTreeGetNextVisible(n);
        ycTreeSelect(n, 1);
        yflDoBMDelete();
        press(yflDeleteDialog(), GUI_DIALOG_OK);
        ycTreeNode_t *sel = ycTreeGetSelected(tree, nullptr);
        if (s.selected) {
            ASSERT_NE(sel, nullptr);
            EXPECT_STREQ(sel->text, s.selected);
        } else {
            EXPECT_EQ(sel, nullptr);   // the only entry went: nothing is left to select
            EXPECT_EQ(ycTreeGetFirst(tree), nullptr);
        }
    }
    EXPECT_EQ(items(yflFavListMenu(list)), (std::vector<std::string>{"Organize Bookmarks", "-"}));
    // Nothing of it reaches the file before "Save".
    EXPECT_NE(dir.read(YFL_BOOKMARK_FILE).find("http://b.example/"), std::string::npos);
    press(yflFavListDialog(list), GUI_DIALOG_OK);
    EXPECT_EQ(dir.read(YFL_BOOKMARK_FILE), kHead);
}

TEST_F(FavoritesGui, MissingFileGivesEmptyLists)
{
    ASSERT_EQ(yflCreateBookmarkMenu(), 0);
    ASSERT_EQ(yflCreateLandmarkMenu(), 0);
    EXPECT_EQ(items(yflFavListMenu(yflBookmarkList())), (std::vector<std::string>{"Organize Bookmarks", "-"}));
    EXPECT_EQ(items(fave), (std::vector<std::string>{"Pages", "Places"}));
    EXPECT_EQ(yflLandmarkMarkers(), nullptr);
    EXPECT_TRUE(logHas("yflLandmarkCreate: cannot open landmark file"));
}

// ---- landmarks ----

namespace {

float s_Z(ygObject_t *a)
{
    float x, y, z;
    ymActorGetPos(&x, &y, &z, a);
    return z;
}

} // namespace

TEST_F(FavoritesGui, AddingOnASiteProposesItsUrlAndStandsOnIt)
{
    loadGround(300, 524900, 524900);
    ASSERT_EQ(yflCreateLandmarkMenu(), 0);
    ASSERT_TRUE(yflCreateLandmarkPopup());
    ygObject_t *site = addSolid(300, 400, 10);   // a box 4 high from z = 10
    ygSetObjectURL(site, "http://site.example/");
    EXPECT_EQ(yflLandmarkPopupMenu(site, 50, 60, 301, 402), 1);
    ycGUIWidget_t *popup = yflLandmarkPopup();
    ycMenu_t *m = (ycMenu_t *)ycGUIWidgetGetData(popup, GUI_KIND_MENU);
    auto enabled = [&](int i) { return ((ycMenuItem_t *)ptrArrayGet(m->items, i))->enabled; };
    EXPECT_EQ(enabled(1), 1u);
    EXPECT_EQ(enabled(2), 0u);
    EXPECT_EQ(enabled(3), 0u);
    choose(popup, 1);
    ASSERT_TRUE(ycGUIWidgetIsShown(yflLandmarkNameDialog()));
    EXPECT_STREQ(ycEditTextGetText(edit("RenameText")), "http://site.example/");
    ycEditTextSetText(edit("RenameText"), "Harbour");
    press(yflLandmarkNameDialog(), GUI_DIALOG_OK);

    ASSERT_NE(yflLandmarkMarkers(), nullptr);
    ygObject_t *marker = (ygObject_t *)yflLandmarkMarkers()->item;
    EXPECT_FLOAT_EQ(s_Z(marker), 14.0f);   // the top of the object
    EXPECT_STREQ(marker->description, "Harbour");
    EXPECT_STREQ(marker->url, "http://site.example/");
    EXPECT_EQ(ymActorOf(marker)->scene, ymSceneOf(scene));
    EXPECT_NE(dir.read(YFL_LANDMARK_FILE).find(" FAVORITE 301.000000 402.000000 1000.000000 2000.000000 "
                                               "90.000000 Harbour\r\n"),
              std::string::npos);

    // On bare ground the marker stands at the terrain's height.
    yflLandmarkPopupMenu(nullptr, 50, 60, 524900, 524900);
    choose(popup, 1);
    EXPECT_STREQ(ycEditTextGetText(edit("RenameText")), "New Landmark");
    press(yflLandmarkNameDialog(), GUI_DIALOG_OK);
    EXPECT_GT(ground(524900, 524900), 0.0f);
    EXPECT_FLOAT_EQ(s_Z((ygObject_t *)yflLandmarkMarkers()->item), ground(524900, 524900));
}

// The open popup has the keys: Escape closes it, and the field that had the keys gets them back;
// other keys leave it open. (It kept them from nobody and stayed open, and the next click went to
// closing it.)
TEST_F(FavoritesGui, EscapeClosesThePopupAndGivesTheKeysBack)
{
    ycGUIWidget_t *field = ycEditTextCreate(nullptr, "someField", "", 100, 1, 20, 0, nullptr);
    ASSERT_TRUE(field);
    ycGUIWidgetShow(field, 1);
    ycGUISetFocus(field, GUI_FOCUS_KEY);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        ASSERT_EQ(yflLandmarkPopupMenu(nullptr, 5, 5, 100, 100), 1);
        ycGUIWidget_t *popup = yflLandmarkPopup();
        ASSERT_TRUE(ycGUIWidgetIsShown(popup));
        EXPECT_TRUE(ycGUIHasFocus(popup, GUI_FOCUS_KEY));
        ycGUIKey(30, 0);   // 'a'
        EXPECT_TRUE(ycGUIWidgetIsShown(popup));
        ycGUIKey(1, 0);   // Escape
        EXPECT_FALSE(ycGUIWidgetIsShown(popup));
        EXPECT_TRUE(ycGUIHasFocus(field, GUI_FOCUS_KEY));
    }
    ycGUIWidgetDestroy(field);
}

TEST_F(FavoritesGui, CancellingTheNameLeavesNothing)
{
    ASSERT_EQ(yflCreateLandmarkMenu(), 0);
    yflLandmarkPopupMenu(nullptr, 5, 5, 100, 100);
    choose(yflLandmarkPopup(), 1);
    EXPECT_EQ(rows(yflFavListTree(yflLandmarkList())).size(), 1u);
    press(yflLandmarkNameDialog(), GUI_DIALOG_CANCEL);
    EXPECT_TRUE(rows(yflFavListTree(yflLandmarkList())).empty());
    EXPECT_EQ(items(yflFavListMenu(yflLandmarkList())), (std::vector<std::string>{"Organize Landmarks", "-"}));
    EXPECT_EQ(yflLandmarkMarkers(), nullptr);
    EXPECT_FALSE(dir.exists(YFL_LANDMARK_FILE));
}

TEST_F(FavoritesGui, AMarkerOffersDeleteAndRenameOfItsLandmark)
{
    dir.write(YFL_LANDMARK_FILE, "COMMENT x\r\nTITLE \r\nHEADING \r\n FAVORITE 100.000000 200.000000 0 0 0 Well\r\n"
                                 " FAVORITE 500.000000 600.000000 0 0 0 Gate\r\n");
    ASSERT_EQ(yflCreateLandmarkMenu(), 0);
    ASSERT_TRUE(yflCreateLandmarkPopup());
    ASSERT_EQ(listLength(yflLandmarkMarkers()), 2);
    ygObject_t *gate = (ygObject_t *)yflLandmarkMarkers()->item;   // newest first
    ASSERT_STREQ(gate->description, "Gate");
    ycGUIWidget_t *popup = yflLandmarkPopup();
    ASSERT_NE(popup, nullptr);

    // A click on a part of the marker (a child actor) away from its foot finds the landmark.
    ymActorAddChild(gate, ygGetActor(nullptr));
    ygObject_t *flag = (ygObject_t *)ymActorOf(gate)->children->item;
    yflLandmarkPopupMenu(flag, 5, 5, 501.5f, 600.7f);
    ycMenu_t *m = (ycMenu_t *)ycGUIWidgetGetData(popup, GUI_KIND_MENU);
    EXPECT_EQ(((ycMenuItem_t *)ptrArrayGet(m->items, 1))->enabled, 0u);
    EXPECT_EQ(((ycMenuItem_t *)ptrArrayGet(m->items, 2))->enabled, 1u);
    EXPECT_EQ(((ycMenuItem_t *)ptrArrayGet(m->items, 3))->enabled, 1u);
    choose(popup, 3);
    ASSERT_TRUE(ycGUIWidgetIsShown(yflRenameDialog()));
    ycEditTextSetText(edit("yfl_renametext"), "North Gate");
    press(yflRenameDialog(), GUI_DIALOG_OK);
    EXPECT_STREQ(gate->description, "North Gate");
    EXPECT_STREQ(flag->description, "North Gate");
    EXPECT_NE(dir.read(YFL_LANDMARK_FILE).find("North Gate"), std::string::npos);

    yflLandmarkPopupMenu(gate, 5, 5, 499, 599);
    choose(popup, 2);
    press(yflDeleteDialog(), GUI_DIALOG_OK);
    EXPECT_EQ(listLength(yflLandmarkMarkers()), 1);
    EXPECT_EQ(ymActorOf((ygObject_t *)yflLandmarkMarkers()->item)->scene, ymSceneOf(scene));
    EXPECT_EQ(rows(yflFavListTree(yflLandmarkList())), (std::vector<std::string>{"Well"}));
    EXPECT_EQ(dir.read(YFL_LANDMARK_FILE).find("Gate"), std::string::npos);

    // From the Organize dialog the marker is found by the landmark's name.
    ycTreeSelect(ycTreeGetFirst(yflFavListTree(yflLandmarkList())), 1);
    yflDoLMDelete();
    press(yflDeleteDialog(), GUI_DIALOG_OK);
    EXPECT_EQ(yflLandmarkMarkers(), nullptr);
}

TEST_F(FavoritesGui, GoingToALandmarkReturnsToTheWorldFirst)
{
    dir.write(YFL_LANDMARK_FILE, "COMMENT x\r\nTITLE \r\nHEADING \r\n FAVORITE 640.000000 720.000000 0 0 0 Well\r\n");
    ASSERT_EQ(yflCreateLandmarkMenu(), 0);
    ycGUIWidget_t *places = yflFavListMenu(yflLandmarkList());
    // In the world the user sets off for the landmark at once.
    choose(places, 3);
    EXPECT_EQ(ycIsNavigating(), 1);
    ycStopNavigation();
    // From a chat scene the world scene comes back first, then the way there starts.
    ygObject_t *chat = ygCreateObject("scene(65541)", YG_OBJ_SCENE);
    ycSceneMgrAddScene(chat);
    ycSceneMgrSetCurrentScene(chat);
    choose(places, 3);
    EXPECT_EQ(ycSceneMgrCurrentScene(), scene);
    EXPECT_EQ(ycIsNavigating(), 1);
    ycSceneMgrRemoveScene(chat);
    ygReleaseObject(chat);
}

TEST_F(FavoritesGui, MarkersAtHeightZeroGoToTheGround)
{
    dir.write(YFL_LANDMARK_FILE, "COMMENT x\r\nTITLE \r\nHEADING \r\n FAVORITE 524640.000000 524720.000000 0 0 0 Well\r\n");
    ASSERT_EQ(yflCreateLandmarkMenu(), 0);   // the tract is not loaded yet
    ygObject_t *well = (ygObject_t *)yflLandmarkMarkers()->item;
    EXPECT_EQ(s_Z(well), 0.0f);
    loadGround(300, 524640, 524720);
    yflLandmarkMarkersToGround();
    EXPECT_GT(ground(524640, 524720), 0.0f);
    EXPECT_EQ(s_Z(well), ground(524640, 524720));
}
