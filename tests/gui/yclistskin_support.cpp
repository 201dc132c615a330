// The generated skin of the list-like kinds and the test-driven high-resolution counter.
#include "tests/gui/yclistskin.h"

#include <string>
#include <vector>

#include "gui/ycguiimage.h"
#include "gui/ycguishell.h"
#include "tests/fixtures/yguiatlasgen.h"

// Supplies the clock and the images that the list-like widget tests run on. The clock is one
// static tick count, read through two replaced shell slots and moved by the tests. The skin is
// built by handing named rectangles to Flow, which packs them into rows, and then writing the same
// pieces out as an atlas and as a list. Both files must be in the test folder before the images
// are registered.
int64_t ManualCounter::now = 0;

void ManualCounter::install()
{
    // Starts from a copy of the current table, so the other slots keep their functions. The count
    // itself is not reset, and elapsed times depend on differences alone.
    ycGUIShell_t t = *ycGUIShell();
    t.hrTimerGetCount = []() -> int64_t { return now; };
    t.hrTimerElapsed = [](int64_t start, int64_t end) -> double { return (double)(end - start) / 1e6; };
    ycGUISetShell(&t);
}

namespace {

struct Flow {
    std::vector<ygaPiece_t> pieces;
    int x = 0, y = 0, rowH = 0;
    // Places a piece at the cursor with a gap of 2, and starts a new row when it would pass x 254.
    // In this skin menu_over_right meets x 251, and 251 + 4 is too far, so it goes to (0, 18),
    // below a row 16 high.
    void add(const std::string &name, int w, int h, uint32_t argb, uint32_t edge = 0)
    {
        if (x + w > 254) {
            x = 0;
            y += rowH + 2;
            rowH = 0;
        }
        pieces.push_back({name, x, y, w, h, argb, edge});
        x += w + 2;
        rowH = h > rowH ? h : rowH;
    }
};

}  // namespace

void guiLoadListSkin(const ScratchDir &dir)
{
    Flow f;
    f.add("up_arrow", 10, 10, 0xFF606060u);
    f.add("down_arrow", 10, 10, 0xFF606060u);
    f.add("up_arrow_dis", 10, 10, 0xFFA0A0A0u);
    f.add("down_arrow_dis", 10, 10, 0xFFA0A0A0u);
    for (const char *p : {"track_top", "track_middle", "track_bottom"})
        f.add(p, 10, 2, 0xFF303030u);
    for (const char *p : {"thumb_top", "thumb_middle", "thumb_bottom"})
        f.add(p, 10, 4, 0xFFF0F000u);
    const char *frame[9] = {"topleft", "top", "topright", "left", "middle", "right", "botleft", "bottom", "botright"};
    // The top border of 6 and bottom border of 2 differ on purpose for the row tests, whose first
    // row begins 6 below the list's top.
    const int fw[9] = {3, 3, 3, 3, 3, 3, 3, 3, 3}, fh[9] = {6, 6, 6, 3, 3, 3, 2, 2, 2};
    for (int i = 0; i < 9; i++)
        f.add(std::string("lbox_") + frame[i], fw[i], fh[i], i == 4 ? 0xFFFFFFFFu : SKIN_FRAME);
    f.add("tree_expand", 8, 8, SKIN_EXPAND);
    f.add("tree_collapse", 8, 8, SKIN_COLLAPSE);
    const char *three[3] = {"left", "middle", "right"};
    for (int i = 0; i < 3; i++) {
        f.add(std::string("menu_") + three[i], 4, 16, SKIN_MENU_ROW);
        f.add(std::string("menu_over_") + three[i], 4, 16, SKIN_MENU_OVER);
        f.add(std::string("menu_sep_") + three[i], 4, 16, 0xFF808080u);
        f.add(std::string("menu_top_") + three[i], 4, 3, 0xFF404040u);
        f.add(std::string("menu_bottom_") + three[i], 4, 3, 0xFF404040u);
    }
    for (const char *p : {"menu_arr_left", "menu_oarr_left", "menu_darr_left", "menu_arr_right", "menu_oarr_right",
                          "menu_darr_right"})
        f.add(p, 6, 16, 0xFF000000u);
    for (const char *p : {"menu_scrup", "menu_scrup_over", "menu_scrdn", "menu_scrdn_over"})
        f.add(p, 8, 16, 0xFF008080u);
    dir.write("updates/listskin.yif", ygaAtlas(256, 128, f.pieces));
    dir.write("listskin.lst", ygaList(f.pieces));
    ycGUIImageBuildList("listskin.bmp", "listskin.lst");
}
