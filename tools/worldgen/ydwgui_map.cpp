// The map view's artwork for the GUI atlas: the zoom buttons "zoom_in" and "zoom_out" in their
// plain, "_over", "_down" and "_dis" states (a magnifying glass with a plus or a minus on a
// bevelled face), the position spot "map_spot" (a red arrow pointing along +x, the heading 0,
// on a clear ground so it can be turned), and the pictures of the points of interest that
// "map\pois.txt" names: "poi_plaza" (a paved square), "poi_lake" (water) and "poi_wall" (a wall).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Px {
    uint8_t r, g, b, a;
};

const Px kClear = {0, 0, 0, 0}, kFace = {212, 208, 200, 255}, kFaceOver = {228, 226, 220, 255},
         kFaceDown = {190, 186, 178, 255}, kLight = {255, 255, 255, 255}, kShadow = {128, 128, 128, 255},
         kDark = {64, 64, 64, 255}, kBlue = {36, 80, 160, 255}, kGlass = {200, 224, 248, 255},
         kRed = {208, 32, 24, 255}, kOutline = {40, 0, 0, 255};

struct Picture {
    int w, h;
    std::vector<Px> px;
    Picture(int width, int height, Px fill) : w(width), h(height), px((size_t)width * height, fill) {}
    void set(int x, int y, Px c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[(size_t)y * w + x] = c;
    }
};

const int kZoomSide = 20;

// A bevelled face, two pixels of edge; raised has the light edge top and left.
void face(Picture &p, bool raised, Px fill)
{
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
            int edge = std::min(std::min(x, y), std::min(p.w - 1 - x, p.h - 1 - y));
            if (edge >= 2) {
                p.set(x, y, fill);
                continue;
            }
            bool topLeft = x < p.w - 1 - edge && y < p.h - 1 - edge && (x == edge || y == edge);
            p.set(x, y, topLeft == raised ? (edge == 0 ? kLight : kFaceOver) : (edge == 0 ? kDark : kShadow));
        }
}

// A magnifying glass: a ring of radius 5 around (cx, cy) with a glass inside, a handle to the
// bottom right, and a plus or minus across the glass.
void glass(Picture &p, int cx, int cy, bool plus, Px ink, Px fill)
{
    for (int y = -6; y <= 6; y++)
        for (int x = -6; x <= 6; x++) {
            int d2 = x * x + y * y;
            if (d2 <= 16)
                p.set(cx + x, cy + y, fill);
            else if (d2 <= 30)
                p.set(cx + x, cy + y, ink);
        }
    for (int i = 4; i <= 8; i++) {
        p.set(cx + i, cy + i, ink);
        p.set(cx + i + 1, cy + i, ink);
        p.set(cx + i, cy + i + 1, ink);
    }
    for (int i = -2; i <= 2; i++) {
        p.set(cx + i, cy, ink);
        if (plus)
            p.set(cx, cy + i, ink);
    }
}

Picture zoom(bool plus, int state)
{
    // state 0 plain, 1 over, 2 down, 3 disabled
    Picture p(kZoomSide, kZoomSide, kFace);
    face(p, state != 2, state == 1 ? kFaceOver : state == 2 ? kFaceDown : kFace);
    int shift = state == 2 ? 1 : 0;
    if (state == 3) {
        glass(p, 9, 9, plus, kLight, kFace);
        glass(p, 8, 8, plus, kShadow, kFace);
    } else {
        glass(p, 8 + shift, 8 + shift, plus, state == 1 ? kBlue : kDark, kGlass);
    }
    return p;
}

// An arrow along +x inside a 15 x 15 square, outlined so it shows on light and dark maps.
Picture spot()
{
    const char *rows[] = {
        "...............",
        "......#........",
        "......##.......",
        "......#o#......",
        "......#oo#.....",
        "#######ooo#....",
        "#ooooooooooo#..",
        "#oooooooooooo#.",
        "#ooooooooooo#..",
        "#######ooo#....",
        "......#oo#.....",
        "......#o#......",
        "......##.......",
        "......#........",
        "...............",
    };
    Picture p(15, 15, kClear);
    for (int y = 0; y < 15; y++)
        for (int x = 0; x < 15; x++)
            if (rows[y][x] == '#')
                p.set(x, y, kOutline);
            else if (rows[y][x] == 'o')
                p.set(x, y, kRed);
    return p;
}

// Points of interest: small pictures outlined in a dark line, so they stand out on the grass of the
// maps; clear around their shape.
Picture plaza()
{
    const Px stone = {214, 204, 184, 255}, joint = {150, 140, 124, 255}, edge = {60, 52, 40, 255};
    Picture p(13, 13, kClear);
    for (int y = 0; y < 13; y++)
        for (int x = 0; x < 13; x++) {
            bool border = x == 0 || y == 0 || x == 12 || y == 12;
            bool seam = x % 4 == 0 || y % 4 == 0;
            p.set(x, y, border ? edge : seam ? joint : stone);
        }
    return p;
}

Picture lake()
{
    const Px water = {56, 120, 204, 255}, shine = {150, 196, 240, 255}, edge = {20, 40, 96, 255};
    Picture p(15, 11, kClear);
    for (int y = 0; y < 11; y++)
        for (int x = 0; x < 15; x++) {
            double dx = (x - 7) / 7.5, dy = (y - 5) / 5.5, d = dx * dx + dy * dy;
            if (d <= 0.62)
                p.set(x, y, (y == 3 && x >= 4 && x <= 7) ? shine : water);
            else if (d <= 1.0)
                p.set(x, y, edge);
        }
    return p;
}

Picture wall()
{
    const Px brick = {176, 72, 48, 255}, mortar = {224, 212, 192, 255}, edge = {64, 24, 16, 255};
    Picture p(15, 9, kClear);
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 15; x++) {
            bool border = x == 0 || y == 0 || x == 14 || y == 8;
            bool bed = y % 3 == 0;
            bool head = (x + (y / 3 % 2) * 3) % 6 == 0;
            p.set(x, y, border ? edge : bed || head ? mortar : brick);
        }
    return p;
}

}   // namespace

// Hands every image to add (name, width, height, RGBA rows top first).
void ydwGuiMapArt(void (*add)(void *to, const char *name, int width, int height, const uint8_t *rgba), void *to)
{
    const char *suffix[] = {"", "_over", "_down", "_dis"};
    for (int plus = 1; plus >= 0; plus--)
        for (int s = 0; s < 4; s++) {
            Picture p = zoom(plus != 0, s);
            std::string name = std::string(plus ? "zoom_in" : "zoom_out") + suffix[s];
            add(to, name.c_str(), p.w, p.h, &p.px[0].r);
        }
    Picture p = spot();
    add(to, "map_spot", p.w, p.h, &p.px[0].r);
    const struct {
        const char *name;
        Picture picture;
    } points[] = {{"poi_plaza", plaza()}, {"poi_lake", lake()}, {"poi_wall", wall()}};
    for (const auto &point : points)
        add(to, point.name, point.picture.w, point.picture.h, &point.picture.px[0].r);
}
