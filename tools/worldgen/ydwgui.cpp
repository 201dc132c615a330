// The engine GUI's artwork: every built-in skin image the widget kinds load (button, text,
// list-box, dialog and menu frames, scroll bars, check boxes and radio buttons, the combo and
// close buttons, tree boxes, the budget bar, the heads-up panel) and the interface bar's own
// controls, drawn from code and packed into 256 x 256 atlases. Each atlas goes into the pack as an
// engine image "Interface\guiN.yif" (the format the texture loader takes first) with the image
// list "guiN.lst" beside the program; "ycgui.cfg" (from content/) loads them. The same code gives the same bytes on every run.
#include "tools/worldgen/ydwgen.h"

#include <algorithm>
#include <cstring>

#include "tools/worldgen/ydwwork.h"

namespace {

// Four bytes in the order red, green, blue, alpha, without padding. ydwInterface copies raw pixels
// straight into arrays of this type, so adding, reordering or widening a field breaks that copy.
struct Rgba {
    uint8_t r, g, b, a;
};

// kNone, with alpha 0, is the only see-through colour here and the default fill of a new Image, so
// pixels left undrawn stay clear.
const Rgba kNone = {0, 0, 0, 0}, kFace = {212, 208, 200, 255}, kFaceOver = {228, 226, 220, 255},
           kFaceDown = {190, 186, 178, 255}, kLight = {255, 255, 255, 255}, kShadow = {128, 128, 128, 255},
           kDark = {64, 64, 64, 255}, kBlack = {0, 0, 0, 255}, kWhite = {255, 255, 255, 255},
           kGrey = {160, 160, 160, 255}, kNavy = {0, 0, 128, 255}, kGreen = {40, 160, 60, 255},
           kBlue = {36, 80, 160, 255}, kRed = {176, 40, 32, 255}, kGold = {220, 170, 40, 255};

// A picture held in memory under the name it gets in the image list. px holds the rows one after
// another, top row first, and its size must stay width * height.
struct Image {
    std::string name;
    int width = 0, height = 0;
    std::vector<Rgba> px;
    Image() = default;
    Image(const std::string &n, int w, int h, Rgba fill = kNone) : name(n), width(w), height(h), px((size_t)w * h, fill) {}
    // Overwrites one pixel without blending; a position outside the image is dropped. The drawing
    // helpers lean on this, so a shape may hang over the edge.
    void set(int x, int y, Rgba c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            px[(size_t)y * width + x] = c;
    }
    // Unlike set, this does not check the position, so the caller must keep x and y inside the
    // image.
    Rgba get(int x, int y) const { return px[(size_t)y * width + x]; }
    // Goes through set, so the part of the rectangle outside the image is cut off.
    void fill(int x, int y, int w, int h, Rgba c)
    {
        for (int j = y; j < y + h; j++)
            for (int i = x; i < x + w; i++)
                set(i, j, c);
    }
    // Copies a rectangle into a new image with its own pixels. The rectangle must lie wholly
    // inside this image, because get does not check.
    Image crop(const std::string &n, int x, int y, int w, int h) const
    {
        Image out(n, w, h);
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++)
                out.set(i, j, get(x + i, y + j));
        return out;
    }
};

// A bevelled rectangle over the whole image, `depth` pixels of edge: raised has the light edge on
// the top and left, sunken on the bottom and right.
void bevel(Image &im, int depth, bool raised, Rgba face)
{
    // Paints over everything the image held, so glyphs and bands have to be drawn after the bevel.
    im.fill(0, 0, im.width, im.height, face);
    // Two rings make the edge. Raised goes from light to face at the top left and from dark to
    // shadow at the bottom right; sunken goes from shadow to dark and from light to face.
    const Rgba outerTL = raised ? kLight : kShadow, outerBR = raised ? kDark : kLight;
    const Rgba innerTL = raised ? face : kDark, innerBR = raised ? kShadow : face;
    // Colours exist for two rings only, so a depth above 2 looks the same as 2.
    for (int d = 0; d < depth && d < 2; d++) {
        const Rgba tl = d == 0 ? outerTL : innerTL, br = d == 0 ? outerBR : innerBR;
        // Rows come first and columns second, so the columns win the corners: the top-right corner
        // ends in the bottom-right colour and the bottom-left corner in the top-left colour.
        for (int x = d; x < im.width - d; x++) {
            im.set(x, d, tl);
            im.set(x, im.height - 1 - d, br);
        }
        for (int y = d; y < im.height - d; y++) {
            im.set(d, y, tl);
            im.set(im.width - 1 - d, y, br);
        }
    }
}

// Draws a picture given as text rows ('#' ink, 'o' second ink, anything else clear) with its
// top-left corner at (x, y).
void glyph(Image &im, const std::vector<const char *> &rows, int x, int y, Rgba ink, Rgba ink2 = kWhite)
{
    // Each row runs to its own end, so rows may differ in length. The "else if" belongs to the
    // inner test, and a clear character leaves the pixel below it as it was.
    for (size_t j = 0; j < rows.size(); j++)
        for (int i = 0; rows[j][i]; i++)
            if (rows[j][i] == '#')
                im.set(x + i, y + (int)j, ink);
            else if (rows[j][i] == 'o')
                im.set(x + i, y + (int)j, ink2);
}

// Centres the glyph and then moves it by (dx, dy). The width is taken from the first row, so there
// must be at least one row and the first should be as wide as the rest. An odd remainder goes to
// the right and bottom: 7 columns in 14 leave 3 on the left and 4 on the right.
void glyphCentred(Image &im, const std::vector<const char *> &rows, int dx, int dy, Rgba ink, Rgba ink2 = kWhite)
{
    const int w = (int)strlen(rows[0]), h = (int)rows.size();
    glyph(im, rows, (im.width - w) / 2 + dx, (im.height - h) / 2 + dy, ink, ink2);
}

// The nine pieces of a frame drawn by paint over a (2 * corner + 4)-pixel square.
void nine(std::vector<Image> *out, const std::string &prefix, int corner, void (*paint)(Image &))
{
    // The corner size must cover the whole painted edge, so that the 4-pixel pieces between the
    // corners look the same along their length and can be stretched.
    const int m = 4, s = 2 * corner + m;
    Image whole(prefix, s, s);
    // Painting the whole square first and cutting it afterwards keeps the edge lines continuous
    // from piece to piece.
    paint(whole);
    static const char *const names[9] = {"topleft", "top",     "topright", "left",    "middle",
                                         "right",   "botleft", "bottom",   "botright"};
    // The square is symmetric, so the same starts and sizes serve columns and rows. With corner 3
    // the side is 10, cut at 0, 3 and 7 into 3, 4 and 3.
    const int xs[3] = {0, corner, corner + m}, ws[3] = {corner, m, corner};
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            out->push_back(whole.crop(prefix + names[row * 3 + col], xs[col], xs[row], ws[col], ws[row]));
}

// The titled dialog's frame: 5-pixel sides and bottom, and a 32-pixel top holding the 21-pixel
// title band the dialog writes its title on and puts its close button in.
void paintDialog(Image &im);
// Works like nine, but with its own row heights, because the top is much taller than the sides are
// wide.
void dialogFrame(std::vector<Image> *out)
{
    // The whole frame is 2 * 5 + 4 = 14 wide and 32 + 4 + 5 = 41 high.
    const int side = 5, top = 32, m = 4;
    Image whole("dlog_", 2 * side + m, top + m + side);
    paintDialog(whole);
    // The band covers rows 4 to 24 and stops 3 pixels short of each side, clear of the bevel. The
    // shadow line follows on row 25, so both fall in the 32-pixel top pieces.
    whole.fill(3, 4, whole.width - 6, 21, kBlue);
    for (int x = 3; x < whole.width - 3; x++)
        whole.set(x, 25, kShadow);
    static const char *const names[9] = {"topleft", "top",     "topright", "left",    "middle",
                                         "right",   "botleft", "bottom",   "botright"};
    const int xs[3] = {0, side, side + m}, ws[3] = {side, m, side};
    // Rows are cut at 0, 32 and 36 with heights 32, 4 and 5.
    const int ys[3] = {0, top, top + m}, hs[3] = {top, m, side};
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            out->push_back(whole.crop(std::string("dlog_") + names[row * 3 + col], xs[col], ys[row], ws[col], hs[row]));
}

// ---- glyphs ----

const std::vector<const char *> kBack = {
    "....#.......", "...##.......", "..###.......", ".##########.", "###########.", ".##########.",
    "..###.......", "...##.......", "....#.......",
};
const std::vector<const char *> kForward = {
    ".......#....", ".......##...", ".......###..", ".##########.", ".###########", ".##########.",
    ".......###..", ".......##...", ".......#....",
};
const std::vector<const char *> kStop = {
    "...######...", "..########..", ".##########.", "####oooo####", "###oooooo###", "###oooooo###",
    "####oooo####", ".##########.", "..########..", "...######...",
};
const std::vector<const char *> kHome = {
    ".....##.....", "....####....", "...######...", "..########..", ".##########.", "############",
    "..########..", "..###..###..", "..###..###..", "..###..###..",
};
// The 'o' cells take the second ink, which the bar sets to gold for this glyph.
const std::vector<const char *> kMap = {
    "##..##..##..", "#o##o.##o##.", "#o.#o..#o.#.", "#o.#o..#o.#.", "#o.#o..#o.#.", "#o.#o..#o.#.",
    "#o.#o..#o.#.", "#o##o.##o##.", "##..##..##..",
};
const std::vector<const char *> kHistory = {
    "...######...", "..#oooooo#..", ".#ooo#ooooo#", "#oooo#oooooo", "#oooo#oooooo", "#oooo####ooo",
    "#oooooooooo#", ".#oooooooo#.", "..#oooooo#..", "...######...",
};
// Two people, the nearer one in front: the friends window (the area chat shows two alike).
const std::vector<const char *> kFriends = {
    "..###.......", ".#####..##..", ".#####.####.", "..###..####.", "........##..", ".#####.####.",
    "#######.####", "#######.####",
};
const std::vector<const char *> kGo = {
    "..#....#....", "..##...##...", "..###..###..", "..####.####.", "..#########.", "..####.####.",
    "..###..###..", "..##...##...", "..#....#....",
};
const std::vector<const char *> kPin = {
    "....####....", "....#oo#....", "....#oo#....", "...######...", "..########..", ".....##.....",
    ".....##.....", ".....#......", ".....#......",
};
const std::vector<const char *> kSpeakerOff = {
    "....#.......", "...##..#...#", "######..#.#.", "######...#..", "######..#.#.", "...##..#...#",
    "....#.......",
};
// The same size as kSpeakerOff, with the speaker itself in the same columns, so it does not move
// when the toggle changes from one to the other.
const std::vector<const char *> kSpeakerOn = {
    "....#....#..", "...##..#..#.", "######..#..#", "######..#..#", "######..#..#", "...##..#..#.",
    "....#....#..",
};
const std::vector<const char *> kEye = {
    "....####....", "..##oooo##..", ".#ooo##ooo#.", "#ooo####ooo#", ".#ooo##ooo#.", "..##oooo##..",
    "....####....",
};
const std::vector<const char *> kCheck = {
    "......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#....",
};
const std::vector<const char *> kDot = {".###.", "#####", "#####", "#####", ".###."};
const std::vector<const char *> kTriUp = {"...#...", "..###..", ".#####.", "#######"};
const std::vector<const char *> kTriDown = {"#######", ".#####.", "..###..", "...#..."};
const std::vector<const char *> kTriRight = {"#...", "##..", "###.", "####", "###.", "##..", "#..."};
const std::vector<const char *> kTriLeft = {"...#", "..##", ".###", "####", ".###", "..##", "...#"};
// The outer ring of ink is the box around the sign; the inside stays clear and shows the colour of
// the image below.
const std::vector<const char *> kPlus = {"#######", "#.....#", "#..#..#", "#.###.#", "#..#..#", "#.....#",
                                         "#######"};
const std::vector<const char *> kMinus = {"#######", "#.....#", "#.....#", "#.###.#", "#.....#", "#.....#",
                                          "#######"};
const std::vector<const char *> kCross = {"##....##", ".##..##.", "..####..", "...##...", "..####..", ".##..##.",
                                          "##....##"};
const std::vector<const char *> kInfo = {"..##..", "..##..", "......", ".###..", "..##..", "..##..", "..##..",
                                         ".####."};
const std::vector<const char *> kPeople = {
    "..##....##..", ".####..####.", ".####..####.", "..##....##..", "............", ".####..####.",
    "######.#####", "######.#####",
};

// ---- frames ----

void paintRaised(Image &im) { bevel(im, 2, true, kFace); }
void paintSunken(Image &im) { bevel(im, 2, false, kFaceDown); }
void paintField(Image &im) { bevel(im, 2, false, kWhite); }
// The disabled field keeps the sunken edge and only swaps the white ground for the dialog's face
// colour.
void paintFieldOff(Image &im) { bevel(im, 2, false, kFace); }
// Adds a pale highlight on row 2, just inside the two-pixel bevel.
void paintDialog(Image &im)
{
    bevel(im, 2, true, kFace);
    for (int i = 2; i < im.width - 2; i++)
        im.set(i, 2, kFaceOver);
}
// A bevelled frame with a black line one pixel wide around it. The edge is therefore 3 pixels
// deep, which is why the OK button's frames are cut with corner 4.
void ringed(Image &im, bool raised)
{
    // bevel fills the whole image it is given, so the inner part is drawn on its own, two pixels
    // smaller each way, and copied in at (1, 1).
    Image inner("", im.width - 2, im.height - 2);
    bevel(inner, 2, raised, raised ? kFace : kFaceDown);
    im.fill(0, 0, im.width, im.height, kBlack);
    for (int y = 0; y < inner.height; y++)
        for (int x = 0; x < inner.width; x++)
            im.set(x + 1, y + 1, inner.get(x, y));
}
void paintOk(Image &im) { ringed(im, true); }
void paintOkDown(Image &im) { ringed(im, false); }

// Three pieces of a horizontal band (left, middle, right), widths 3, 4, 3.
void band(std::vector<Image> *out, const std::string &prefix, int height, Rgba face, Rgba line, int lineY)
{
    // No line is drawn along the top or bottom, so bands stacked on each other read as one
    // continuous frame.
    Image whole(prefix, 10, height, face);
    for (int y = 0; y < height; y++) {
        whole.set(0, y, kLight);
        whole.set(9, y, kDark);
        whole.set(8, y, kShadow);
    }
    // A negative lineY means no line. Otherwise the line and the light row under it look etched;
    // they run from column 2 to 7 and stop before the shadow at column 8.
    if (lineY >= 0)
        for (int x = 2; x < 8; x++) {
            whole.set(x, lineY, line);
            whole.set(x, lineY + 1, kLight);
        }
    out->push_back(whole.crop(prefix + "left", 0, 0, 3, height));
    out->push_back(whole.crop(prefix + "middle", 3, 0, 4, height));
    out->push_back(whole.crop(prefix + "right", 7, 0, 3, height));
}

void menus(std::vector<Image> *out)
{
    // With lineY at -1 the line colour passed here has no effect.
    band(out, "menu_", 16, kFace, kFace, -1);
    // The highlight band: the navy bar inside the frame edges.
    {
        // Columns 0, 8 and 9 match those of band, so the menu's frame runs on unbroken past a
        // highlighted row. Column 1 keeps the face colour, which sets the bar in by one pixel.
        Image whole("menu_over_", 10, 16, kNavy);
        for (int y = 0; y < 16; y++) {
            whole.set(0, y, kLight);
            whole.set(1, y, kFace);
            whole.set(8, y, kShadow);
            whole.set(9, y, kDark);
        }
        out->push_back(whole.crop("menu_over_left", 0, 0, 3, 16));
        out->push_back(whole.crop("menu_over_middle", 3, 0, 4, 16));
        out->push_back(whole.crop("menu_over_right", 7, 0, 3, 16));
    }
    // A separator row is a whole row high, its etched line across the middle, so that it closes the
    // menu's frame at both sides like every other row.
    band(out, "menu_sep_", 16, kFace, kShadow, 7);
    // The frame's top and bottom rows.
    {
        Image top("menu_top_", 10, 3, kFace), bottom("menu_bottom_", 10, 3, kFace);
        for (int x = 0; x < 10; x++) {
            top.set(x, 0, kLight);
            bottom.set(x, 2, kDark);
            bottom.set(x, 1, kShadow);
        }
        // The side columns come after the rows and so decide the corners: the top row ends in
        // shadow and dark at the right, not in light.
        for (int y = 0; y < 3; y++) {
            top.set(0, y, kLight), top.set(9, y, kDark), top.set(8, y, kShadow);
            bottom.set(0, y, kLight), bottom.set(9, y, kDark);
        }
        for (const char *side : {"left", "middle", "right"}) {
            // The cuts are the same as in band: 3 columns from 0, 4 from 3 and 3 from 7, so these
            // rows line up with the menu rows between them.
            const int x = !strcmp(side, "left") ? 0 : !strcmp(side, "middle") ? 3 : 7, w = x == 3 ? 4 : 3;
            out->push_back(top.crop(std::string("menu_top_") + side, x, 0, w, 3));
            out->push_back(bottom.crop(std::string("menu_bottom_") + side, x, 0, w, 3));
        }
    }
    // Submenu arrows: plain, on the highlight and disabled.
    const struct {
        const char *name;
        Rgba bg, ink;
    } arrows[] = {{"menu_arr_", kFace, kBlack}, {"menu_oarr_", kNavy, kWhite}, {"menu_darr_", kFace, kShadow}};
    // Each entry gives two images, such as "menu_arr_left" and "menu_arr_right", filled with the
    // background of the row they sit on.
    for (const auto &a : arrows) {
        Image left(std::string(a.name) + "left", 8, 16, a.bg), right(std::string(a.name) + "right", 8, 16, a.bg);
        glyphCentred(left, kTriLeft, 0, 0, a.ink);
        glyphCentred(right, kTriRight, 0, 0, a.ink);
        out->push_back(left);
        out->push_back(right);
    }
    // The table points to the glyphs instead of copying them, which works because they are
    // constants that live as long as the program.
    const struct {
        const char *name;
        const std::vector<const char *> *g;
        Rgba bg, ink;
    } scrolls[] = {{"menu_scrup", &kTriUp, kFace, kBlack},
                   {"menu_scrup_over", &kTriUp, kNavy, kWhite},
                   {"menu_scrdn", &kTriDown, kFace, kBlack},
                   {"menu_scrdn_over", &kTriDown, kNavy, kWhite}};
    for (const auto &s : scrolls) {
        Image im(s.name, 16, 10, s.bg);
        glyphCentred(im, *s.g, 0, 0, s.ink);
        out->push_back(im);
    }
}

// A square control face in four states (plain, over, down, disabled) with a glyph.
void states(std::vector<Image> *out, const std::string &name, int w, int h, const std::vector<const char *> &g,
            Rgba ink, Rgba ink2 = kWhite)
{
    // The order of this table is the order of the images in *out. The info button in skins picks
    // its faces by index, 2 for down and 3 for disabled, so a new state belongs at the end.
    const struct {
        const char *suffix;
        bool raised;
        Rgba face;
        int shift;
        bool off;
    } st[] = {{"", true, kFace, 0, false},
              {"_over", true, kFaceOver, 0, false},
              {"_down", false, kFaceDown, 1, false},
              {"_dis", true, kFace, 0, true}};
    for (const auto &s : st) {
        Image im(name + s.suffix, w, h);
        bevel(im, 2, s.raised, s.face);
        if (s.off) {
            // The light copy, one pixel down and right, must come first; the shadow copy then
            // covers all but its rim, which gives the engraved look. The caller's inks are not
            // used for this state.
            glyphCentred(im, g, 1, 1, kLight, kLight);
            glyphCentred(im, g, 0, 0, kShadow, kFace);
        } else {
            // The pressed state moves the glyph one pixel down and right together with the sunken
            // edge.
            glyphCentred(im, g, s.shift, s.shift, ink, ink2);
        }
        out->push_back(im);
    }
}

void scrollBar(std::vector<Image> *out)
{
    states(out, "up_arrow", 14, 14, kTriUp, kBlack);
    states(out, "down_arrow", 14, 14, kTriDown, kBlack);
    const Rgba track = {232, 230, 224, 255};
    for (const char *n : {"track_top_filler", "track_bottom_filler"})
        out->push_back(Image(n, 14, 2, kFace));
    out->push_back(Image("track_top", 14, 2, track));
    Image middle("track_middle", 14, 4, track);
    // Light dots fall on even columns in row 0 and odd columns in row 2. The pattern repeats after
    // four rows, the height of the piece, so stacked copies join without a seam.
    for (int y = 0; y < 4; y += 2)
        for (int x = (y / 2) & 1; x < 14; x += 2)
            middle.set(x, y, kLight);
    out->push_back(middle);
    out->push_back(Image("track_bottom", 14, 2, track));
    const struct {
        const char *suffix;
        Rgba face;
    } thumbs[] = {{"", kFace}, {"_over", kFaceOver}, {"_down", kFaceDown}};
    // The thumb stays raised in all three states and only its face colour changes. The 3-pixel
    // ends hold the whole bevel, which leaves a plain middle for stretching.
    for (const auto &t : thumbs) {
        Image whole("thumb", 14, 10);
        bevel(whole, 2, true, t.face);
        out->push_back(whole.crop(std::string("thumb_top") + t.suffix, 0, 0, 14, 3));
        out->push_back(whole.crop(std::string("thumb_middle") + t.suffix, 0, 3, 14, 4));
        out->push_back(whole.crop(std::string("thumb_bottom") + t.suffix, 0, 7, 14, 3));
    }
}

// Eight check-box states: unchecked and checked (on), each plain, over, down and disabled.
void boxes(std::vector<Image> *out, const std::string &name, const std::string &on, bool round)
{
    const struct {
        const char *suffix;
        Rgba bg;
        Rgba ink;
    } st[] = {{"", kWhite, kBlack}, {"_over", {232, 240, 255, 255}, kBlack}, {"_down", kFace, kBlack}, {"_dis", kFace, kShadow}};
    for (int checked = 0; checked < 2; checked++)
        for (const auto &s : st) {
            // The checked mark comes before the state in the name, as in "chkbox_chk_over" or
            // "radio_sel_dis".
            Image im(name + (checked ? on : "") + s.suffix, 13, 13);
            if (round) {
                for (int y = 0; y < 13; y++)
                    for (int x = 0; x < 13; x++) {
                        // Distances are doubled, so d is four times the squared radius: up to 100
                        // is the disc of radius 5, up to 144 the ring of radius 6, and the corners
                        // beyond stay clear. Pixel (0, 6) gives dx -12 and d 144, the outermost
                        // ring pixel.
                        const int dx = 2 * x - 12, dy = 2 * y - 12, d = dx * dx + dy * dy;
                        if (d <= 100)
                            im.set(x, y, s.bg);
                        else if (d <= 144)
                            im.set(x, y, dx + dy < 0 ? kShadow : kLight);
                    }
                if (checked)
                    glyphCentred(im, kDot, 0, 0, s.ink);
            } else {
                bevel(im, 2, false, s.bg);
                if (checked)
                    glyphCentred(im, kCheck, 0, 0, s.ink);
            }
            out->push_back(im);
        }
}

// Collects the images of the widget kinds. The order of the calls does not affect the atlases,
// since pack sorts the images, but each name may be used only once.
void skins(std::vector<Image> *out)
{
    nine(out, "button_", 3, paintRaised);
    nine(out, "button_down_", 3, paintSunken);
    nine(out, "okbutton_", 4, paintOk);
    nine(out, "okbutton_down_", 4, paintOkDown);
    nine(out, "text_", 3, paintField);
    nine(out, "text_dis_", 3, paintFieldOff);
    nine(out, "lbox_", 3, paintField);
    nine(out, "lbox_dis_", 3, paintFieldOff);
    dialogFrame(out);
    nine(out, "minidlog_", 3, paintRaised);
    menus(out);
    scrollBar(out);
    boxes(out, "chkbox", "_chk", false);
    boxes(out, "radio", "_sel", true);
    states(out, "combobtn", 16, 18, kTriDown, kBlack);
    states(out, "closebtn", 14, 14, kCross, kBlack);
    // The dialogs' info button is a check box: the checked faces are the pressed ones.
    {
        std::vector<Image> info;
        states(&info, "infobtn", 16, 16, kInfo, kBlue);
        for (const Image &i : info)
            out->push_back(i);
        for (const char *suffix : {"_chk", "_chk_over", "_chk_down", "_chk_dis"}) {
            // The indices follow the table in states: 3 is the disabled face, 2 the pressed one.
            // The copy is needed because the name changes while the picture stays.
            Image im = info[!strcmp(suffix, "_chk_dis") ? 3 : 2];
            im.name = std::string("infobtn") + suffix;
            out->push_back(im);
        }
    }
    for (int open = 0; open < 2; open++) {
        Image im(open ? "tree_collapse" : "tree_expand", 9, 9, kWhite);
        glyph(im, open ? kMinus : kPlus, 1, 1, kShadow);
        // Clears the outermost ring, which leaves the 7 x 7 box of the glyph with a see-through
        // margin of one pixel.
        for (int i = 0; i < 9; i++)
            im.set(i, 0, kNone), im.set(i, 8, kNone), im.set(0, i, kNone), im.set(8, i, kNone);
        out->push_back(im);
    }
    // Budget bar: a sunken trough, its green fill and a raised thumb, 12 high.
    {
        // Cut 4 + 3 + 4, so the two-pixel bevel at either end stays out of the middle piece.
        Image trough("budget", 11, 12);
        bevel(trough, 2, false, kWhite);
        out->push_back(trough.crop("budget_left", 0, 0, 4, 12));
        out->push_back(trough.crop("budget_middle", 4, 0, 3, 12));
        out->push_back(trough.crop("budget_right", 7, 0, 4, 12));
        // The fill has no middle piece: its 8 columns are two halves of 4, each with its own end
        // bevel.
        Image fill("budget_fill", 8, 12);
        bevel(fill, 2, false, kGreen);
        out->push_back(fill.crop("budget_left_fill", 0, 0, 4, 12));
        out->push_back(fill.crop("budget_right_fill", 4, 0, 4, 12));
        Image thumb("budget_thumb", 10, 12);
        bevel(thumb, 2, true, kFace);
        out->push_back(thumb.crop("budget_thumb_left", 0, 0, 3, 12));
        out->push_back(thumb.crop("budget_thumb_middle", 3, 0, 4, 12));
        out->push_back(thumb.crop("budget_thumb_right", 7, 0, 3, 12));
    }
    // Heads-up panel: pale, half transparent, rounded at the bottom corners.
    {
        const Rgba pale = {255, 250, 220, 176}, edge = {120, 110, 80, 200};
        Image whole("hud", 36, 96, pale);
        for (int y = 0; y < 96; y++)
            for (int x = 0; x < 36; x++) {
                // cx and cy count how far a pixel lies into a corner zone, 12 wide at each side
                // and 12 high at the bottom; elsewhere they are 0. Along the lower left diagonal,
                // (3, 92) gives 81 + 81 = 162 and is cleared, (4, 91) gives 128 and becomes edge,
                // and (5, 90) gives 98 and stays pale.
                const int cx = x < 12 ? 12 - x : x > 23 ? x - 23 : 0, cy = y > 83 ? y - 83 : 0;
                const int d = cx * cx + cy * cy;
                if (d > 144)
                    whole.set(x, y, kNone);
                else if (d > 121 || y == 95 || (cy == 0 && (x == 0 || x == 35)))
                    whole.set(x, y, edge);
            }
        // The side pieces are 16 wide and so hold the 12-pixel corners whole. The 4 columns
        // between them are the same across each row and can be stretched.
        out->push_back(whole.crop("hud_topleft", 0, 0, 16, 96));
        out->push_back(whole.crop("hud_top", 16, 0, 4, 96));
        out->push_back(whole.crop("hud_topright", 20, 0, 16, 96));
    }
}

// The interface bar: its background strip, navigation buttons, check boxes, menu button face,
// connection and chat pictures.
void bar(std::vector<Image> *out)
{
    // Both names get the same picture; the strip has no separate disabled look.
    for (const char *name : {"bar", "bar_dis"}) {
        Image strip(name, 4, 72);
        for (int y = 0; y < 72; y++) {
            // Falls evenly from 196 at the top to 156 at row 71, passing 177 at row 35. Red and
            // green stay 24 and 8 below blue, which gives the bluish tint, and the casts are
            // needed because the arithmetic is done in int.
            const uint8_t v = (uint8_t)(196 - y * 40 / 71);
            strip.fill(0, y, 4, 1, {(uint8_t)(v - 24), (uint8_t)(v - 8), v, 255});
        }
        // These three lines replace the gradient on rows 0, 70 and 71, so they have to follow the
        // loop.
        strip.fill(0, 0, 4, 1, kLight);
        strip.fill(0, 70, 4, 1, kShadow);
        strip.fill(0, 71, 4, 1, kDark);
        out->push_back(strip);
    }
    const struct {
        const char *name;
        const std::vector<const char *> *g;
        Rgba ink, ink2;
    } buttons[] = {{"nav_back", &kBack, kBlue, kWhite},     {"nav_forward", &kForward, kBlue, kWhite},
                   {"nav_stop", &kStop, kRed, kWhite},       {"nav_home", &kHome, kBlue, kWhite},
                   {"nav_map", &kMap, kDark, kGold},         {"nav_history", &kHistory, kDark, kWhite},
                   {"nav_go", &kGo, kGreen, kWhite},         {"nav_friends", &kFriends, kBlue, kWhite}};
    for (const auto &b : buttons)
        states(out, b.name, 26, 24, *b.g, b.ink, b.ink2);
    // Toggles: the checked faces are sunken; the sound box shows its speaker muted until checked.
    const struct {
        const char *name;
        const std::vector<const char *> *off, *on;
        Rgba ink, ink2;
    } toggles[] = {{"tog_pin", &kPin, &kPin, kRed, kWhite},
                   {"tog_sound", &kSpeakerOff, &kSpeakerOn, kDark, kWhite},
                   {"tog_view", &kEye, &kEye, kDark, kWhite}};
    for (const auto &t : toggles) {
        // The two sets are kept apart until the checked faces have been redrawn; only then do both
        // go to *out.
        std::vector<Image> off, on;
        states(&off, t.name, 24, 22, *t.off, t.ink, t.ink2);
        states(&on, std::string(t.name) + "_chk", 24, 22, *t.on, t.ink, t.ink2);
        // The pressed and disabled checked faces stay as states drew them. The search looks at the
        // whole name, so a toggle's own name must not contain "_down" or "_dis".
        for (Image &i : on) {
            // Checked: sunken like a pressed button, glyph kept.
            if (i.name.find("_down") == std::string::npos && i.name.find("_dis") == std::string::npos) {
                Image sunk(i.name, 24, 22);
                // Under the pointer the checked face is a little lighter; without it the face
                // equals the pressed one.
                bevel(sunk, 2, false, i.name.find("_over") != std::string::npos ? kFace : kFaceDown);
                glyphCentred(sunk, *t.on, 1, 1, t.ink, t.ink2);
                i = sunk;
            }
        }
        out->insert(out->end(), off.begin(), off.end());
        out->insert(out->end(), on.begin(), on.end());
    }
    // Menu button face: room for a label and a small arrow at the right.
    {
        std::vector<Image> faces;
        // The "." glyph draws nothing, but one row is needed because glyphCentred measures the
        // first row. The label area thus stays empty.
        states(&faces, "menubtn", 76, 20, {"."}, kBlack);
        for (Image &f : faces) {
            const bool off = f.name.find("_dis") != std::string::npos;
            // Drawn after states at a fixed place, columns 66 to 70 and rows 9 to 11, so this
            // arrow does not shift when the button is pressed.
            glyph(f, {"#####", ".###.", "..#.."}, 66, 9, off ? kShadow : kBlack);
            out->push_back(f);
        }
    }
    for (const char *name : {"conn", "conn_dis"}) {
        Image dot(name, 12, 12);
        // An underscore marks the disabled variant, which works only while the base name has none.
        // The chat pictures below use the same test.
        const Rgba c = strchr(name, '_') ? kGrey : Rgba{48, 200, 72, 255};
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 12; x++) {
                // The centre of 12 pixels lies between two of them, at 5.5, so the distances are
                // doubled to stay whole numbers. The highlight falls on the three pixels (5, 5),
                // (4, 5) and (5, 4).
                const int dx = 2 * x - 11, dy = 2 * y - 11, d = dx * dx + dy * dy;
                if (d <= 100)
                    dot.set(x, y, d <= 16 && dx < 0 && dy < 0 ? kLight : c);
                else if (d <= 132)
                    dot.set(x, y, kDark);
            }
        out->push_back(dot);
    }
    for (const char *name : {"chat", "chat_dis"}) {
        Image im(name, 20, 20);
        glyphCentred(im, kPeople, 0, 0, strchr(name, '_') ? kShadow : kBlue);
        out->push_back(im);
    }
}

// Each image with one texel of its own edge around it, on shelves of 256 x 256 pages; images are
// taken tallest first, then by name.
struct Placed {
    // Points into the vector given to pack, so that vector must outlive the result and must not
    // grow or be reordered meanwhile.
    const Image *im;
    // The position of the image itself; its border starts one texel further up and left.
    int page, x, y;
};

// Fills each page with rows of images, called shelves, from the top down. It relies on each image
// being at most side - 2 in both directions, and sets *pages to 0 when there are none.
std::vector<Placed> pack(const std::vector<Image> &images, int side, int *pages)
{
    std::vector<const Image *> order;
    for (const Image &i : images)
        order.push_back(&i);
    // With the tallest first, the first image on a shelf sets its height and later ones waste
    // little. Names are unique by the time this runs, so the result does not depend on the order
    // of drawing.
    std::stable_sort(order.begin(), order.end(), [](const Image *a, const Image *b) {
        return a->height != b->height ? a->height > b->height : a->name < b->name;
    });
    std::vector<Placed> out;
    int page = 0, x = 0, y = 0, shelf = 0;
    for (const Image *im : order) {
        // Two more each way for the border of one texel on all sides.
        const int w = im->width + 2, h = im->height + 2;
        // An exact fit stays on the shelf: 14-wide images take 16 each, so sixteen of them fill
        // 256.
        if (x + w > side) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        // Has to come after the shelf change, since that is what moves y down. A full page starts
        // the next one at its top left.
        if (y + h > side) {
            page++;
            x = y = shelf = 0;
        }
        out.push_back({im, page, x + 1, y + 1});
        x += w;
        shelf = std::max(shelf, h);
    }
    *pages = out.empty() ? 0 : page + 1;
    return out;
}

}   // namespace

// Hands over each picture through a plain function pointer; "to" is passed back unchanged so that
// the callback knows where to put it.
void ydwGuiMapArt(void (*add)(void *to, const char *name, int width, int height, const uint8_t *rgba), void *to);

// Draws the images, checks their names, packs them and adds an atlas and its list for each page.
// It returns false only for a repeated name, before an atlas or list has been added.
bool ydwInterface(ydwWorld_t *w, std::string *why)
{
    std::vector<Image> images;
    skins(&images);
    bar(&images);
    // The lambda captures nothing, as it must to become a plain function pointer, and reaches the
    // vector through "to". The source must hold width * height * 4 bytes.
    ydwGuiMapArt([](void *to, const char *n, int iw, int ih, const uint8_t *p) { Image im(n, iw, ih); memcpy(im.px.data(), p, im.px.size() * 4); static_cast<std::vector<Image> *>(to)->push_back(im); }, &images);
    // Gets the world and not the images vector, so its pictures take no part in the name check or
    // the packing below.
    ydwBuildImages(w);
    // Two images of one name would give two list lines that cannot be told apart, so this stops
    // the build.
    for (size_t i = 0; i < images.size(); i++)
        for (size_t j = i + 1; j < images.size(); j++)
            if (images[i].name == images[j].name)
                return ydwFail(why, "GUI image \"" + images[i].name + "\" is drawn twice");
    const int side = 256;
    int pages = 0;
    // From here on images must not change, because placed points into it.
    const std::vector<Placed> placed = pack(images, side, &pages);
    for (int p = 0; p < pages; p++) {
        // Starts as all zeros, so texels that no image covers are fully transparent.
        std::vector<uint8_t> atlas((size_t)side * side * 4, 0);
        std::string list = "# GUI images of Interface\\gui" + std::to_string(p) + ".yif: name width height x y\n";
        for (const Placed &pl : placed) {
            if (pl.page != p)
                continue;
            const Image &im = *pl.im;
            // The image and a one-texel copy of its edge, so stretched pieces never sample a neighbour.
            for (int y = -1; y <= im.height; y++)
                for (int x = -1; x <= im.width; x++) {
                    // Clamping turns -1 into the first column or row and the position past the end
                    // into the last, so the border's corners repeat the nearest corner pixel. It
                    // also keeps get inside the image.
                    const Rgba c = im.get(std::clamp(x, 0, im.width - 1), std::clamp(y, 0, im.height - 1));
                    // pack places images at 1 or more, so the border never falls before the start
                    // of the page: an image at (1, 1) has its first border texel at index 0.
                    uint8_t *d = &atlas[((size_t)(pl.y + y) * side + (pl.x + x)) * 4];
                    d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = c.a;
                }
            // Size and position leave out the border. The fields are separated by spaces, so an
            // image name must not contain one.
            list += im.name + " " + std::to_string(im.width) + " " + std::to_string(im.height) + " " +
                    std::to_string(pl.x) + " " + std::to_string(pl.y) + "\n";
        }
        const std::string base = "gui" + std::to_string(p);
        // The packed name is written in lower case, as the pack requires, though the list's
        // heading spells the folder with a capital.
        w->packed.push_back({"interface\\" + base + ".yif", ydwYif(side, side, atlas.data())});
        w->loose.push_back({base + ".lst", list});
    }
    return true;
}
