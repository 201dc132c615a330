// The layout check over the program's toolkit dialogs: each is opened the way the program opens it,
// over the default interface with the fonts the program maps, at 800 x 600, and checked: every
// control inside its parent and the dialog on the screen, no two controls overlapping, every
// text fitting its control.
#include <functional>
#include <string>
#include <vector>

#include "client/prefs/ycgraphics.h"
#include "client/web/ychome.h"
#include "client/hud/ycinterface.h"
#include "client/prefs/ycprefs.h"
#include "client/web/ycurlhist.h"
#include "community/account/ycaccount.h"
#include "community/avatars/ycavmenu.h"
#include "community/avatars/ycavselect.h"
#include "building/find/yflocate.h"
#include "community/account/yclogin.h"
#include "community/account/ycpersonality.h"
#include "community/account/ycregister.h"
#include "community/places/yflfavorites.h"
#include "community/places/yfllandmarks.h"
#include "engine/y3dfont.h"
#include "gui/ycdialog.h"
#include "gui/yclistbox.h"
#include "gui/ycmenu.h"
#include "gui/yctree.h"
#include "tests/gui/ycguidefault.h"
#include "tests/gui/yclayoutcheck.h"
#include "tests/support/ygolden.h"

namespace {

struct DialogCase {
    const char *name;                  // the dialog widget's name
    std::function<ycGUIWidget_t *()> open;   // opens it; the dialog when it has no name
};

class DialogLayout : public GuiTest {
protected:
    DialogLayout()
    {
        worldEngine = true;
        screenW = 800;
        screenH = 600;
    }
    void SetUp() override
    {
        GuiTest::SetUp();
        ycGUIDestroy();
        ygFontFreeAll();
        Y3D_FontSetRaster(nullptr);
        ASSERT_EQ(ycGUIInit(), 1);
        ycGUIResize(screenW, screenH);
        ASSERT_EQ(guiLoadDefaultInterface(dir), 0);
    }
    // The modules forget their dialogs before the widget tree goes.
    void TearDown() override
    {
        ycAccountDestroy();
        ycRegisterDestroy();
        ycPersonalityDestroy();
        ycLoginDialogDestroy();
        ycAvatarMenuDestroy();
        ycAvatarSelectDestroy();
        ycUrlHistoryDestroy();
        ycPrefsDestroy();
        ycLocateShutdown();
        yflBookmarksShutdown();
        yflLandmarksShutdown();
        GuiTest::TearDown();
    }
    // The faults of the dialog once shown, the dialog on the screen included.
    std::vector<std::string> check(ycGUIWidget_t *d, const char *name)
    {
        if (!d || !ycGUIWidgetGetVisible(d))
            return {std::string(name) + ": not shown"};
        std::vector<std::string> faults = guiLayoutFaults(d, name);
        if (ycGUIWidgetGetX(d) < 0 || ycGUIWidgetGetY(d) < 0 || ycGUIWidgetGetRight(d) > screenW ||
            ycGUIWidgetGetBottom(d) > screenH)
            faults.push_back(std::string(name) + ": off the screen");
        return faults;
    }
};

// An opener of a named dialog (the test finds it by its name).
template <class F> std::function<ycGUIWidget_t *()> byName(F open)
{
    return [open] {
        open();
        return (ycGUIWidget_t *)nullptr;
    };
}

ycGUIWidget_t *s_Shown(ycGUIWidget_t *d)
{
    ycGUIWidgetShow(d, 1);
    return d;
}

// The last visible dialog of the modal layer.
ycGUIWidget_t *s_TopModal(void)
{
    ycGUIWidget_t *modal = ycGUIGetLayerRoot(GUI_LAYER_MODAL);
    for (int i = ycGUIWidgetGetChildCount(modal); i >= 1; i--)
        if (ycGUIWidgetGetVisible(ycGUIWidgetGetChild(modal, i)))
            return ycGUIWidgetGetChild(modal, i);
    return nullptr;
}

// A menu's item chosen as a click on it reports it.
void s_Choose(ycGUIWidget_t *menu, int index)
{
    ycMenuEvent_t e = {(uint16_t)index, ""};
    ycGUIWidgetNotify(menu, GUI_MSG_NOTIFY, &e);
}

// The bookmarks with two pages, the second chosen in the organize dialog's tree.
void s_Bookmarks(void)
{
    if (ycTreeGetFirst(yflFavListTree(yflBookmarkList())) == nullptr) {
        yflCreateBookmarkMenu();
        yflAddBookmark("http://a.example/", "Boats");
        yflAddBookmark("http://b.example/", "A page with a rather long title to rename");
    }
    ycTreeNode_t *n = ycTreeGetNextVisible(ycTreeGetFirst(yflFavListTree(yflBookmarkList())));
    if (n)
        ycTreeSelect(n, 1);
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string s;
    for (const std::string &l : lines)
        s += "\n  " + l;
    return s;
}

TEST_F(DialogLayout, EveryDialogLaysOutClean)
{
    const DialogCase cases[] = {
        {"url_history", byName([] {
             ycUrlHistoryInit();
             ycUrlHistoryShow();
         })},
        {"personality_options", byName([] { ycPersonalityShowOptions(); })},
        {"personality_info", byName([] { ycPersonalityNew(); })},
        {"upgrade", byName([] { ycLoginShowUpgrade(); })},
        {"register", byName([] { ycLoginShowRegistration(); })},
        {"change_password", byName([] { ycLoginShowChangePassword(); })},
        {"change_security", byName([] { ycLoginShowChangeSecurity(); })},
        {"verify_security", byName([] { ycLoginShowVerify(); })},
        {"loginpage", byName([] { ycLoginDialogShow(2); })},
        {"login", byName([] { ycLoginDialogShow(1); })},
        {"avatarMessage", byName([] {
             ycAvatarMenuInit();
             ycGUIWidgetShow(ycAvatarMessageDialog(), 1);
         })},
        {"avatarDeleteFriend", byName([] {
             ycAvatarMenuInit();
             ycGUIWidgetShow(ycAvatarDeleteDialog(), 1);
         })},
        {"avatar_select", byName([] {
             ycAvatarInit();
             ycGUIWidgetShow(ycGUIWidgetFind("avatar_select", nullptr), 1);
         })},
        {"yfl_lmname", byName([] { yflDoLMname("Harbour"); })},
        {"text", [] {
             return s_Shown(ycDialogCreateText("A short message in the plain text dialog.", "Notice", nullptr, nullptr));
         }},
        {"text_large", [] {
             return s_Shown(ycDialogCreateTextLarge(
                 "A longer message in the large text dialog, which wraps over more than one line of its box.", "Notice",
                 nullptr, nullptr));
         }},
        {"alert", [] { return ycDialogAlert("Something went wrong.", "Alert", nullptr), s_TopModal(); }},
        {"yfl_organizebm", byName([] {
             s_Bookmarks();
             ycGUIWidgetShow(yflFavListDialog(yflBookmarkList()), 1);
         })},
        {"yfl_rename", [] {
             s_Bookmarks();
             yflDoBMRename();
             return yflRenameDialog();
         }},
        {"yfl_delete", [] {
             s_Bookmarks();
             yflDoBMDelete();
             return yflDeleteDialog();
         }},
        {"yfl_organizelm", byName([] {
             yflCreateLandmarkMenu();
             ycGUIWidgetShow(yflFavListDialog(yflLandmarkList()), 1);
         })},
        {"yfl_keyword", [] {
             ycLocateInit();
             s_Choose(yflSearchMenu(), 1);
             return yflKeywordDialog();
         }},
        {"yfl_chatselection", [] { return s_Shown(yflChatSelection()); }},
    };
    std::string all;
    for (const DialogCase &c : cases) {
        ycGUIWidget_t *d = c.open();
        if (!d)
            d = ycGUIWidgetFind(c.name, nullptr);
        all += joined(check(d, c.name));
        ycGUIWidgetShow(d, 0);
    }
    EXPECT_TRUE(all.empty()) << all;
}

// The Organize dialogs are taller than two thirds of the screen: shown from the Favorites menu they
// start below the interface bar (a third of the free height down lay over the bar's menu row), and
// Escape closes them as Save does.
TEST_F(DialogLayout, OrganizeDialogsOpenBelowTheBarAndEscapeSavesThem)
{
    s_Bookmarks();
    yflCreateLandmarkMenu();
    int viewY = 0;
    ycInterfaceGetViewRect(nullptr, &viewY, nullptr, nullptr);
    for (yflFavList_t *list : {yflBookmarkList(), yflLandmarkList()}) {
        yflFavListShow(list);
        ycGUIWidget_t *d = yflFavListDialog(list);
        ASSERT_TRUE(d && ycGUIWidgetIsShown(d));
        EXPECT_GE(ycGUIWidgetGetY(d), viewY) << ycGUIWidgetGetName(d);
        EXPECT_LE(ycGUIWidgetGetBottom(d), screenH) << ycGUIWidgetGetName(d);
        ycGUIKey(1, 0);
        EXPECT_FALSE(ycGUIWidgetIsShown(d)) << ycGUIWidgetGetName(d) << " stays after Escape";
    }
}

// Preferences with the program's pages, each page as the page list shows it.
TEST_F(DialogLayout, PreferencesLaysOutEveryPage)
{
    ASSERT_EQ(ycPrefsInit(), 0);
    ycPrefsShow();
    std::string all;
    const int pages = ycListboxGetCount(ycPrefsPageList());
    EXPECT_EQ(pages, 4);
    for (int page = 1; page <= pages; page++) {
        ycListboxSelect(ycPrefsPageList(), page, 1);
        ASSERT_EQ(ycPrefsCurrentPage(), page);
        all += joined(check(ycPrefsDialog(), ("prefs page " + std::to_string(page)).c_str()));
    }
    EXPECT_TRUE(all.empty()) << all;
}

// The pictures of the two dialogs the check mended: Preferences on its General page, and the
// upgrade dialog with its separator lines under the password notice and above the card row.
TEST_F(DialogLayout, PreferencesGeneralPageAndUpgradeGoldens)
{
    ASSERT_EQ(ycPrefsInit(), 0);
    ycPrefsShow();
    ycListboxSelect(ycPrefsPageList(), 1, 1);   // the page shown last stays chosen
    ASSERT_EQ(ycPrefsCurrentPage(), 1);
    renderFrame(96, 136, 184);
    EXPECT_TRUE(goldenMatches("ycprefs_general_800x600", window));
    ycGUIWidgetShow(ycPrefsDialog(), 0);

    ycLoginShowUpgrade();
    renderFrame(96, 136, 184);
    EXPECT_TRUE(goldenMatches("ycaccount_upgrade_800x600", window));
    auto find = [](const char *name) { return ycGUIWidgetFind(name, nullptr); };
    ycGUIWidget_t *notice = find("upgrade_important"), *about = find("upgrade_about");
    ycGUIWidget_t *card = find("upgrade_card_number"), *email = find("upgrade_email");
    ycGUIWidget_t *line1 = find("upgrade_line1"), *line2 = find("upgrade_line2");
    ASSERT_TRUE(notice && about && card && email && line1 && line2);
    EXPECT_GE(ycGUIWidgetGetY(line1), ycGUIWidgetGetBottom(notice));
    EXPECT_LE(ycGUIWidgetGetBottom(line1), ycGUIWidgetGetY(about));
    EXPECT_GE(ycGUIWidgetGetY(line2), ycGUIWidgetGetBottom(email));
    EXPECT_LE(ycGUIWidgetGetBottom(line2), ycGUIWidgetGetY(card));
}

}   // namespace
