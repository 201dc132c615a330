// The Build Manager window in a started GUI over the software device: its reset on opening, the
// galleries and what their items do, the dialogs of saving, the import, the server's logo list and
// leaving from the information dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "building/build/ybmfiles.h"
#include "building/build/ybmmode.h"
#include "building/build/ybmpublish.h"
#include "building/build/ybmwindow.h"
#include "client/hud/ycinterface.h"
#include "gui/ycbudget.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/yclistbox.h"
#include "runtime/yfile.h"
#include "world/ymactorsolid.h"
#include "tests/building/ycpublish_support.h"

namespace
{

class WindowTest : public PublishFixture
{
protected:

    WindowTest()
    {
        EXPECT_EQ(ycGUIInit(), 1);
        ycGUIResize(640, 480);
        ybmWindowInstall();
        ybmRemovedImages().clear();
        // Gallery content: two objects with previews, a texture and a logo.
        object("bdsign.Y3C");
        object("adpanel.Y3C");
        image("galleries\\objects\\01\\previews\\bdsign.gif");
        image("galleries\\objects\\01\\previews\\adpanel.gif");
        image("galleries\\textures\\01\\previews\\auls01.gif");
        image("galleries\\textures\\01\\auls01.gif");
        image("galleries\\logos\\01\\previews\\yarq.gif");
        image("galleries\\logos\\01\\yarq.gif");
        image("picture.gif");
    }
    ~WindowTest() override
    {
        ybmWindowDestroy();
        ycGUIDestroy();
        ybmMode = ybmMode_t{};
    }
    void open(int leased = 0)
    {
        ybmMode.build = 1;
        ybmMode.leased = (uint32_t)leased;
        snprintf(ybmMode.windowSiteName, sizeof ybmMode.windowSiteName, "Main Street");
        s_CreateBuildWindow(1, "Main Street", leased ? kSite : 0);
    }
    static ycGUIWidget_t *find(const char *name) { return ycGUIWidgetFind(name, nullptr); }
    // The serials of the logo lists asked of the App Server (138), in order.
    static std::vector<uint32_t> logoRequests()
    {
        std::vector<uint32_t> out;
        for (const ylwSent &s : ylwTestSentOf(YLW_MSG_LOGO_LIST_REQ))
            out.push_back(serialOf(s));
        return out;
    }
    static bool shown(const char *name)
    {
        ycGUIWidget_t *w = find(name);
        return w && ycGUIWidgetIsShown(w);
    }
    static bool enabled(const char *name)
    {
        ycGUIWidget_t *w = find(name);
        return w && ycGUIWidgetIsEnabled(w);
    }
    static std::vector<std::string> paths(const char *list)
    {
        std::vector<std::string> out;
        ycGUIWidget_t *l = find(list);
        for (int i = 1; l && i <= ycListboxGetCount(l); i++)
            out.push_back(ybmWindowItemPath(l, i));
        return out;
    }
    // What a click on a one-row list (or a double click) hands the list's listener.
    static void activate(const char *list, int index)
    {
        ycGUIWidget_t *l = find(list);
        ASSERT_NE(l, nullptr);
        ycListboxSelect(l, index, 1);
        ycListboxEvent_t e = {index, ycListboxGetText(l, index), 1, 1};
        l->listener(l, GUI_CALL_NOTIFY, GUI_MSG_NOTIFY, &e);
    }
    static void press(uint32_t id) { ycDialogClickButton(find("ybm_dlg"), id); }
    static int index(const char *list, const std::string &path)
    {
        std::vector<std::string> p = paths(list);
        for (size_t i = 0; i < p.size(); i++)
            if (p[i] == path)
                return (int)i + 1;
        return 0;
    }
};

TEST_F(WindowTest, OpeningResetsTheWindowAndFillsTheGalleries)
{
    open(1);
    EXPECT_TRUE(shown("ybm_win"));
    EXPECT_TRUE(shown("ybm_info"));
    // The window stands in the 3D view's bottom-right corner, its image gallery on its frame.
    int vx, vy, vw, vh;
    ASSERT_EQ(ycInterfaceGetViewRect(&vx, &vy, &vw, &vh), 0);
    EXPECT_EQ(ycGUIWidgetGetRight(find("ybm_win")), vx + vw);
    EXPECT_EQ(ycGUIWidgetGetBottom(find("ybm_win")), vy + vh);
    EXPECT_EQ(ycGUIWidgetGetX(find("ybm_win_images")), ycGUIWidgetGetX(find("ybm_win_frame")));
    EXPECT_EQ(ycGUIWidgetGetY(find("ybm_win_images")), ycGUIWidgetGetY(find("ybm_win_frame")));
    EXPECT_EQ(paths("ybm_win_objects"),
              (std::vector<std::string>{"galleries\\objects\\01\\adpanel.Y3C", "galleries\\objects\\01\\bdsign.Y3C"}));
    EXPECT_EQ(paths("ybm_win_textures"), std::vector<std::string>{"galleries\\textures\\01\\auls01.gif"});
    EXPECT_EQ(paths("ybm_win_images"), std::vector<std::string>{"galleries\\logos\\01\\yarq.gif"});
    EXPECT_FALSE(shown("ybm_win_textures"));
    EXPECT_FALSE(shown("ybm_win_images"));
    EXPECT_EQ(ycBudgetGetValue(find("ybm_win_meter")), 1000);
    for (const char *n : {"ybm_win_align", "ybm_win_clear", "ybm_win_raise", "ybm_win_save", "ybm_win_publish",
                          "ybm_win_move", "ybm_win_rotate", "ybm_win_remove", "ybm_win_import"})
        EXPECT_FALSE(enabled(n)) << n;
    EXPECT_EQ(logoRequests().size(), 1u);
}

// An object beyond the allowance is taken back: the user is told, and the meter keeps the use
// that stayed.
TEST_F(WindowTest, AnObjectOverTheAllowanceIsToldAndTheMeterKeepsTheUseThatStayed)
{
    open();
    ybmState.allowance = 8000;
    std::string xa = object("xabig.Y3C");
    ASSERT_EQ(ybmAddObject(xa.c_str()), 0);   // 4010
    const int kept = ycBudgetGetValue(find("ybm_win_meter"));
    EXPECT_EQ(kept, 1000 - 501);
    EXPECT_STREQ(ybmWindowDialogText(), "");
    EXPECT_EQ(ybmAddObject(xa.c_str()), 1);   // 8020 > 8000
    EXPECT_STREQ(ybmWindowDialogText(), "You are low on remaining resources.  You may be unable to perform certain "
                                        "actions until you remove some objects or custom images.");
    EXPECT_EQ(ycBudgetGetValue(find("ybm_win_meter")), kept);
}

TEST_F(WindowTest, ObjectsAndImagesFromTheGalleries)
{
    open();
    // A texture chosen while nothing is selected does nothing.
    activate("ybm_win_textures", 1);
    EXPECT_EQ(ybmUsedCount(), 0);
    // A click on an object adds it and selects it; the meter and the buttons follow.
    activate("ybm_win_objects", index("ybm_win_objects", "galleries\\objects\\01\\bdsign.Y3C"));
    ASSERT_EQ(ybmUsedCount(), 1);
    EXPECT_TRUE(enabled("ybm_win_remove"));
    EXPECT_LT(ycBudgetGetValue(find("ybm_win_meter")), 1000);
    EXPECT_TRUE(enabled("ybm_win_save"));
    // With 64 objects placed another click does nothing.
    ybmState.allowance = 100000000;
    while (ybmUsedCount() < N_SITE_ELEMENTS)
        ASSERT_EQ(ybmAddObject("galleries\\objects\\01\\bdsign.Y3C"), 0);
    activate("ybm_win_objects", 1);
    EXPECT_EQ(ybmUsedCount(), N_SITE_ELEMENTS);
    EXPECT_STREQ(ybmWindowDialogText(), "");
}

TEST_F(WindowTest, AnImageChosenAfterPickingAChildGoesOnThatChildAndTheLinkIsNormalised)
{
    open();
    activate("ybm_win_objects", index("ybm_win_objects", "galleries\\objects\\01\\bdsign.Y3C"));
    ASSERT_EQ(ybmUsedCount(), 1);
    ygObject_t *child = solid(0, 0);
    ymActorAddChild(slot(0).actor, child);
    // What a pick of the child leaves: element 0, its first child.
    ybmState.selElement = 0;
    ybmState.selChild = 0;
    s_SetSelectionState(1);
    EXPECT_TRUE(shown("ybm_win_images"));
    EXPECT_TRUE(enabled("ybm_win_import"));
    ygObject_t *own = ymActorSolidGetTextureOverride(slot(0).actor);
    ASSERT_EQ(ymActorSolidGetTextureOverride(child), nullptr);
    ycGUIWidget_t *images = find("ybm_win_images");
    ycListboxEvent_t e = {1, nullptr, 1, 0};
    images->listener(images, GUI_CALL_NOTIFY, GUI_MSG_NOTIFY, &e);
    ygObject_t *map = ymActorSolidGetTextureOverride(child);
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(ybmImageName(map), "galleries\\logos\\01\\yarq.gif");
    EXPECT_EQ(ymActorSolidGetTextureOverride(slot(0).actor), own);   // the element keeps its own

    // The link is stored, normalised, when its field loses the key focus.
    ycGUIWidget_t *link = find("ybm_win_link");
    ycEditTextSetText(link, "shop");
    ycGUIFocusMsg_t off = {0, 0};
    link->handler(link, GUI_MSG_FOCUS, &off);
    EXPECT_STREQ(ycEditTextGetText(link), "http://www.shop.com");
    EXPECT_STREQ(ybmGetLink(), "http://www.shop.com");
}

TEST_F(WindowTest, SavingAGroupMakesItsNameUsableAndAsksBeforeReplacing)
{
    open();
    activate("ybm_win_objects", index("ybm_win_objects", "galleries\\objects\\01\\bdsign.Y3C"));
    ASSERT_EQ(ybmUsedCount(), 1);
    ASSERT_LT(ycBudgetGetValue(find("ybm_win_meter")), 1000);
    for (int round = 0; round < 2; round++) {
        ycGUIWidget_t *save = find("ybm_win_save");
        save->listener(save, GUI_CALL_NOTIFY, GUI_MSG_NOTIFY, nullptr);
        ycGUIWidget_t *field = find("ybm_dlg_field");
        ASSERT_NE(field, nullptr);
        ycGUIWidget_t *ok = ycDialogGetButton(find("ybm_dlg"), GUI_DIALOG_OK);
        EXPECT_FALSE(ycGUIWidgetIsEnabled(ok));   // nothing typed yet
        ycEditTextSetText(field, "a/b");
        ycGUIKeyMsg_t key = {1, 42, 0};   // any key re-reads the field
        field->handler(field, GUI_MSG_KEY, &key);
        EXPECT_TRUE(ycGUIWidgetIsEnabled(ok));
        press(GUI_DIALOG_OK);
        if (round == 1) {
            EXPECT_NE(std::string(ybmWindowDialogText()).find("Do you wish to replace the existing gallery object(s)"),
                      std::string::npos);
            press(GUI_DIALOG_OK);
        }
        EXPECT_NE(std::string(ybmWindowDialogText()).find("have been saved to the Object Gallery"), std::string::npos);
        press(GUI_DIALOG_OK);
    }
    EXPECT_TRUE(ybmGroupExists("a_b"));
    std::vector<std::string> p = paths("ybm_win_objects");
    EXPECT_EQ(std::count(p.begin(), p.end(), "a_b"), 1);
    // Double clicking the group while objects are placed asks first.
    activate("ybm_win_objects", index("ybm_win_objects", "a_b"));
    EXPECT_NE(std::string(ybmWindowDialogText()).find("replace them with the group named\na_b"), std::string::npos);
}

TEST_F(WindowTest, AnImportAfterARemovalTakesANewNumber)
{
    open();
    std::string picture = dir.path() + "/updates/picture.gif";
    ASSERT_EQ(ybmWindowImport(picture.c_str()), 0);
    ASSERT_EQ(ybmWindowImport(picture.c_str()), 0);
    EXPECT_GE(index("ybm_win_images", "logos\\local\\logo0002"), 1);
    // Removing logo0002 lists its number and keeps its file; the next import is logo0003.
    ycGUIWidget_t *images = find("ybm_win_images");
    ycListboxSelect(images, index("ybm_win_images", "logos\\local\\logo0002"), 1);
    ycGUIMouseEvent_t right = {1, 1, 2, 10, 10};
    images->listener(images, GUI_CALL_NOTIFY, GUI_MSG_MOUSE, &right);
    ycGUIWidget_t *popup = find("ybm_popup");
    ASSERT_NE(popup, nullptr);
    popup->listener(popup, GUI_CALL_NOTIFY, GUI_MSG_NOTIFY, nullptr);
    press(GUI_DIALOG_OK);
    EXPECT_EQ(index("ybm_win_images", "logos\\local\\logo0002"), 0);
    EXPECT_EQ(ybmRemovedImages(), std::vector<uint32_t>{2});
    EXPECT_TRUE(yfFileExists("Updates\\logos\\local\\logo0002"));
    ASSERT_EQ(ybmWindowImport(picture.c_str()), 0);
    EXPECT_GE(index("ybm_win_images", "logos\\local\\logo0003"), 1);
    // Reopening lists 1 and 3, not the removed 2.
    open();
    EXPECT_GE(index("ybm_win_images", "logos\\local\\logo0001"), 1);
    EXPECT_EQ(index("ybm_win_images", "logos\\local\\logo0002"), 0);
    // A file that is no image is refused with the message and leaves no item.
    size_t before = paths("ybm_win_images").size();
    dir.write("notimage.gif", "plain text");
    EXPECT_EQ(ybmWindowImport((dir.path() + "/notimage.gif").c_str()), 1);
    EXPECT_STREQ(ybmWindowDialogText(), "Sorry, your image could not be loaded.");
    EXPECT_EQ(paths("ybm_win_images").size(), before);
}

TEST_F(WindowTest, TheLogoListEndsAtItsLastRow)
{
    open();
    ASSERT_EQ(logoRequests().size(), 1u);
    int serial = (int)logoRequests()[0];
    ybmLogoRowCB(serial, 0, 0, "", 0, 0);   // no rows: ends at once
    EXPECT_EQ(ylwFindRespCB(YLW_MSG_LOGO_ROW, serial), nullptr);
    // Rows arriving while an object is selected join the image gallery (those whose image is
    // here) and change nothing on the object.
    image("logos\\2.gif");
    open();
    activate("ybm_win_objects", index("ybm_win_objects", "galleries\\objects\\01\\bdsign.Y3C"));
    ASSERT_EQ(ybmUsedCount(), 1);
    ygObject_t *own = ymActorSolidGetTextureOverride(slot(0).actor);
    ASSERT_EQ(logoRequests().size(), 2u);
    serial = (int)logoRequests()[1];
    for (int row = 1; row <= 3; row++) {
        ybmLogoRowCB(serial, 0, row, "gif", 0, 3);
        EXPECT_EQ(ylwFindRespCB(YLW_MSG_LOGO_ROW, serial) != nullptr, row < 3) << row;
    }
    EXPECT_GE(index("ybm_win_images", "logos\\2.gif"), 1);
    EXPECT_EQ(index("ybm_win_images", "logos\\1.gif"), 0);
    EXPECT_EQ(ymActorSolidGetTextureOverride(slot(0).actor), own);
}

TEST_F(WindowTest, ExitWithAFullMeterLeavesAtOnceAndOtherwiseAsks)
{
    open();
    ycDialogClickButton(find("ybm_info"), GUI_DIALOG_OK);
    EXPECT_EQ(ybmMode.build, 0u);
    EXPECT_FALSE(shown("ybm_win"));
    EXPECT_STREQ(ybmWindowDialogText(), "");

    open();
    activate("ybm_win_objects", index("ybm_win_objects", "galleries\\objects\\01\\bdsign.Y3C"));
    ycDialogClickButton(find("ybm_info"), GUI_DIALOG_OK);
    EXPECT_STREQ(ybmWindowDialogText(), "Do you wish to place your creation before exiting the Build Manager?");
    EXPECT_FALSE(shown("ybm_info"));
    // Back: the information dialog, the way out, is there again.
    press(GUI_DIALOG_CANCEL);
    EXPECT_TRUE(shown("ybm_info"));
    EXPECT_EQ(ybmMode.build, 1u);
    ycDialogClickButton(find("ybm_info"), GUI_DIALOG_OK);
    press(1);   // Exit
    EXPECT_EQ(ybmMode.build, 0u);
}

} // namespace
