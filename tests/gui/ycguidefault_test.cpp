// The default interface: the world's "ycgui.cfg" over the generator's atlases loads without a
// single error line, defines every name the client shell, community and building look up with
// the kind they use and the menu items at the indices the actions use, follows a resize of the
// bar's container, and lays out with the mapped fonts without a label outgrowing its control or
// two controls overlapping.
#include <cstring>
#include <string>
#include <vector>

#include "engine/y3dfont.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycguiconfig.h"
#include "gui/ycguiplace.h"
#include "gui/ycmenu.h"
#include "gui/ycstatictext.h"
#include "tests/gui/ycguidefault.h"

namespace {

class GuiDefaultTest : public GuiTest {
protected:
    GuiDefaultTest()
    {
        worldEngine = true;
        screenW = 800;
        screenH = 600;
    }
    ycGUIWidget_t *find(const char *name, ycGUIWidget_t *root = nullptr) { return ycGUIWidgetFind(name, root); }
    static std::string itemText(ycGUIWidget_t *menu, int index)
    {
        ycMenu_t *m = (ycMenu_t *)ycGUIWidgetGetData(menu, GUI_KIND_MENU);
        ycMenuItem_t *item = m ? (ycMenuItem_t *)ptrArrayGet(m->items, index) : nullptr;
        return item ? item->text ? item->text : "-" : "(none)";
    }
};

TEST_F(GuiDefaultTest, LoadsCleanAndDefinesEveryLookedUpName)
{
    const size_t from = log().size();
    ASSERT_EQ(guiLoadDefaultInterface(dir), 0);
    EXPECT_EQ(log().find("ERROR", from), std::string::npos) << log().substr(from);

    ycGUIWidget_t *border = find("border");
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(ycGUIWidgetGetX(border), 0);
    EXPECT_EQ(ycGUIWidgetGetY(border), 0);
    EXPECT_EQ(ycGUIWidgetGetWidth(border), 800);
    EXPECT_EQ(ycGUIWidgetGetHeight(border), 72);
    for (int i = 0; i < kGuiBarNameCount; i++) {
        const GuiBarName &n = kGuiBarNames[i];
        // The bar's controls under "border", the menus from the root, "urltemp" under "url".
        ycGUIWidget_t *root = n.kind == GUI_KIND_MENU || !strcmp(n.name, "border") ? nullptr
                              : !strcmp(n.name, "urltemp")                         ? find("url")
                                                                                   : border;
        ycGUIWidget_t *w = find(n.name, root);
        ASSERT_NE(w, nullptr) << n.name;
        EXPECT_EQ(ycGUIWidgetGetKind(w), n.kind) << n.name;
        // The first match from the root is the configured one.
        EXPECT_EQ(find(n.name), w) << n.name;
    }
    // Made by the program, so not configured.
    EXPECT_EQ(find("history_list"), nullptr);
    EXPECT_EQ(find("communitymenu"), nullptr);

    // Items where the named actions and the client look for them.
    ycGUIWidget_t *tools = find("toolsmenu"), *lease = find("leasemenu"), *custom = find("customizemenu");
    EXPECT_EQ(itemText(tools, 1), "Leasing");
    EXPECT_EQ(itemText(tools, 3), "Preferences...");
    EXPECT_EQ(itemText(custom, 1), "Build Here");
    EXPECT_EQ(itemText(custom, 3), "Saved Locations...");
    EXPECT_EQ(itemText(lease, 1), "Leasing Manager...");
    EXPECT_EQ(itemText(lease, 2), "Build on My Property...");
    EXPECT_EQ(itemText(lease, 4), "About Leasing");
    EXPECT_EQ(itemText(find("helpmenu"), 6), "About Yaro");
    EXPECT_EQ(ycGUIWidgetGetTooltip(find("pin")), std::string("Switch to page view mode"));
    // The friends window has its button on the bar.
    ycGUIWidget_t *friends = find("friends");
    ASSERT_NE(friends, nullptr);
    EXPECT_EQ(friends->listener, ycGUIFindAction("friends"));
    EXPECT_TRUE(ycGUIWidgetGetVisible(friends));
}

TEST_F(GuiDefaultTest, BarFollowsItsContainerToAWiderScreen)
{
    ASSERT_EQ(guiLoadDefaultInterface(dir), 0);
    ycGUIWidget_t *border = find("border");
    const int backX = ycGUIWidgetGetX(find("back")), connRight = 800 - ycGUIWidgetGetRight(find("conn"));
    const int urlX = ycGUIWidgetGetX(find("url")), goRight = 800 - ycGUIWidgetGetRight(find("go"));
    // What the interface bar's resize listener does: the container takes the screen, and its
    // children are placed again inside it.
    ycGUIResize(1024, 768);
    ycGUIWidgetSetSize(border, 1024, 768);
    ycGUIPlaceUpdate(border);
    EXPECT_EQ(ycGUIWidgetGetX(border), 0);
    EXPECT_EQ(ycGUIWidgetGetX(find("back")), backX);
    EXPECT_EQ(ycGUIWidgetGetX(find("url")), urlX);
    EXPECT_EQ(1024 - ycGUIWidgetGetRight(find("conn")), connRight);
    EXPECT_EQ(1024 - ycGUIWidgetGetRight(find("go")), goRight);
    EXPECT_EQ(1024 - ycGUIWidgetGetRight(find("mingleavail")), 8);
    // The two background strips cover the whole width.
    EXPECT_EQ(ycGUIWidgetGetX(find("barbg")), 0);
    EXPECT_EQ(ycGUIWidgetGetRight(find("barbg2")), 1024);
    EXPECT_GE(ycGUIWidgetGetRight(find("barbg")), ycGUIWidgetGetX(find("barbg2")));
    // The URL field, widened as the listener widens it, still ends before "go".
    ycGUIWidgetSetSize(find("url"), ycGUIWidgetGetWidth(find("url")) + 224, ycGUIWidgetGetHeight(find("url")));
    EXPECT_LT(ycGUIWidgetGetRight(find("url")), ycGUIWidgetGetX(find("go")));
}

// With the faces the platform maps the configured fonts to.
TEST_F(GuiDefaultTest, LayoutFitsWithTheMappedFonts)
{
    ycGUIDestroy();
    ygFontFreeAll();
    Y3D_FontSetRaster(nullptr);
    ASSERT_EQ(ycGUIInit(), 1);
    ycGUIResize(800, 600);
    const size_t from = log().size();
    ASSERT_EQ(guiLoadDefaultInterface(dir), 0);
    EXPECT_EQ(log().find("ERROR", from), std::string::npos) << log().substr(from);
    ycGUIWidget_t *border = find("border");
    Y3DFONT *font = ycGUIGetDefaultFont();
    ASSERT_NE(font, nullptr);
    std::vector<ycGUIWidget_t *> controls;
    for (int i = 1; i <= ycGUIWidgetGetChildCount(border); i++) {
        ycGUIWidget_t *c = ycGUIWidgetGetChild(border, i);
        const std::string name = ycGUIWidgetGetName(c);
        if (name.rfind("barbg", 0) == 0)
            continue;
        SCOPED_TRACE(name);
        EXPECT_GE(ycGUIWidgetGetX(c), 0);
        EXPECT_GE(ycGUIWidgetGetY(c), 0);
        EXPECT_LE(ycGUIWidgetGetRight(c), 800);
        EXPECT_LE(ycGUIWidgetGetBottom(c), 72);
        if (ycGUIWidgetGetKind(c) == GUI_KIND_MENUBUTTON) {
            ycMenuButton_t *b = (ycMenuButton_t *)ycGUIWidgetGetData(c, GUI_KIND_MENUBUTTON);
            // The label stays clear of the arrow at the right.
            EXPECT_LE(ygTextGetWidth(b->label, font) + 16, ycGUIWidgetGetWidth(c));
            EXPECT_LE(ygFontGetHeight(font), ycGUIWidgetGetHeight(c));
        }
        for (ycGUIWidget_t *o : controls) {
            // The two chat buttons share one place: the program shows one at a time.
            if (name == "minglejoined" && !strcmp(ycGUIWidgetGetName(o), "mingleavail"))
                continue;
            const bool apart = ycGUIWidgetGetRight(c) <= ycGUIWidgetGetX(o) || ycGUIWidgetGetRight(o) <= ycGUIWidgetGetX(c) ||
                               ycGUIWidgetGetBottom(c) <= ycGUIWidgetGetY(o) || ycGUIWidgetGetBottom(o) <= ycGUIWidgetGetY(c);
            EXPECT_TRUE(apart) << "overlaps " << ycGUIWidgetGetName(o);
        }
        controls.push_back(c);
    }
    EXPECT_EQ(controls.size(), 23u);
    // "urltemp" lies inside the URL field.
    ycGUIWidget_t *url = find("url"), *temp = find("urltemp");
    EXPECT_GE(ycGUIWidgetGetX(temp), ycGUIWidgetGetX(url));
    EXPECT_LE(ycGUIWidgetGetRight(temp), ycGUIWidgetGetRight(url));
    EXPECT_GE(ycGUIWidgetGetY(temp), ycGUIWidgetGetY(url));
    EXPECT_LE(ycGUIWidgetGetBottom(temp), ycGUIWidgetGetBottom(url));
}

TEST_F(GuiDefaultTest, TitledDialogFrameHoldsTheTitleAndTheCloseButton)
{
    ycGUIDestroy();
    ygFontFreeAll();
    Y3D_FontSetRaster(nullptr);
    ASSERT_EQ(ycGUIInit(), 1);
    ycGUIResize(800, 600);
    ASSERT_EQ(guiLoadDefaultInterface(dir), 0);
    ycGUIWidget_t *d = ycDialogCreate(nullptr, "titled", "Preferences", 1, nullptr);
    ASSERT_NE(d, nullptr);
    ycDialogAddOK(d, 0);
    ASSERT_TRUE(ycDialogAddClose(d));
    ycGUIWidgetShow(d, 1);
    ycGUIImage_t *top = ycGUIImageCreate("dlog_top"), *left = ycGUIImageCreate("dlog_left");
    ASSERT_NE(top, nullptr);
    ASSERT_NE(left, nullptr);
    const int band = top->height, dy = ycGUIWidgetGetY(d);
    // The title font (mapped as the program maps it) fits the top with room round it, where the
    // dialog writes it: centred on the top, one pixel up.
    Y3DFONT *font = ygFontCreate("MS Sans Serif", 8, 0);
    ASSERT_NE(font, nullptr);
    const int textTop = (band - ygFontGetHeight(font)) / 2 - 1;
    EXPECT_GE(band, 21 + 2 * 2);
    EXPECT_GE(textTop, 2);
    EXPECT_LE(textTop + ygFontGetHeight(font), band - 2);
    ygFontRelease(font);
    // The close button sits inside the top, clear of the content below it.
    ycDialog_t *rec = (ycDialog_t *)ycGUIWidgetGetData(d, GUI_KIND_DIALOG);
    ASSERT_NE(rec, nullptr);
    ASSERT_NE(rec->closeButton, nullptr);
    EXPECT_GE(ycGUIWidgetGetY(rec->closeButton), dy);
    EXPECT_LE(ycGUIWidgetGetBottom(rec->closeButton), dy + band);
    EXPECT_LE(ycGUIWidgetGetRight(rec->closeButton), ycGUIWidgetGetRight(d));
    EXPECT_LT(left->width, band);
    ycGUIWidgetDestroy(d);
}

}   // namespace

namespace {

// The address under the pointer, shown over the bar's URL field, stands in for the field's own text:
// the field shows exactly what it shows with no text of its own (the two were drawn over each other).
TEST_F(GuiDefaultTest, TheAddressUnderThePointerCoversTheURLFieldsOwnText)
{
    ASSERT_EQ(guiLoadDefaultInterface(dir), 0);
    ycGUIWidget_t *url = find("url"), *temp = find("urltemp");
    ASSERT_TRUE(url && temp);
    auto field = [&] {
        renderFrame(96, 136, 184);
        std::vector<uint32_t> px;
        for (int y = ycGUIWidgetGetY(url); y < ycGUIWidgetGetBottom(url); y++)
            for (int x = ycGUIWidgetGetX(url); x < ycGUIWidgetGetRight(url); x++)
                px.push_back(framePixel(x, y));
        return px;
    };
    ycStaticTextSetText(temp, "https://www.example.com/");
    ycGUIWidgetShow(temp, 1);
    ycComboSetText(url, "");
    const std::vector<uint32_t> alone = field();
    ycComboSetText(url, "file:///somewhere/else/pages/welcome.html");
    EXPECT_TRUE(field() == alone) << "the field's own text shows under the address";
    // Once the address goes, the field's own text shows again.
    ycGUIWidgetShow(temp, 0);
    EXPECT_FALSE(field() == alone);
}

}  // namespace
