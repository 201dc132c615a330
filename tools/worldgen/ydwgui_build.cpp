// The Build Manager window's artwork: the 52 "site_*" button images, drawn from code as single
// engine images in the pack (the GUI loads each by its name). Every control is a 32 x 32 bevelled
// face with a dark glyph: plain, "_over" (lighter), "_down" (sunken, glyph shifted) and "_dis"
// (greyed); the Move and Rotate radio buttons also have the checked set "_chk*" on a blue face.
#include <cmath>
#include <functional>
#include <string>

#include "tools/gen/ytexgen.h"
#include "tools/worldgen/ydwgen.h"

namespace
{

const int kSide = 32;

struct Face {
    uint8_t r, g, b;
};

// A glyph: 1 where the pixel centre (x, y in 0..31) is inked.
typedef std::function<bool(float x, float y)> Glyph;

// The point lies within the triangle a, b, c.
bool s_InTri(float px, float py, float ax, float ay, float bx, float by, float cx, float cy)
{
    auto side = [](float x1, float y1, float x2, float y2, float x3, float y3) {
        return (x1 - x3) * (y2 - y3) - (x2 - x3) * (y1 - y3);
    };
    float d1 = side(px, py, ax, ay, bx, by), d2 = side(px, py, bx, by, cx, cy), d3 = side(px, py, cx, cy, ax, ay);
    bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

// An arrow pointing along (dx, dy) through the centre, with an optional second head behind.
Glyph s_Arrow(float dx, float dy, bool twin)
{
    return [=](float x, float y) {
        float u = (x - 16) * dx + (y - 16) * dy, v = -(x - 16) * dy + (y - 16) * dx;
        bool head = s_InTri(u, v, 10, 0, 0, -8, 0, 8);
        bool shaft = u > -10 && u <= 0 && std::fabs(v) <= 2.5f;
        bool second = twin && s_InTri(u, v, 0, 0, -10, -8, -10, 8);
        return head || (twin ? second : shaft);
    };
}

Glyph s_Cross(void)
{
    Glyph a = s_Arrow(1, 0, false), b = s_Arrow(-1, 0, false), c = s_Arrow(0, 1, false), d = s_Arrow(0, -1, false);
    return [=](float x, float y) {
        float u = x - 16, v = y - 16;
        bool bars = (std::fabs(u) <= 1.5f && std::fabs(v) <= 11) || (std::fabs(v) <= 1.5f && std::fabs(u) <= 11);
        bool heads = (std::fabs(u) >= 8 || std::fabs(v) >= 8) && (a(x, y) || b(x, y) || c(x, y) || d(x, y));
        return bars || heads;
    };
}

// A three-quarter ring with a head at its open end; clockwise when cw (screen y down).
Glyph s_Turn(bool cw)
{
    return [=](float x, float y) {
        float u = x - 16, v = y - 16;
        if (!cw)
            u = -u;
        float r = std::sqrt(u * u + v * v), a = std::atan2(v, u);
        bool ring = r >= 7 && r <= 10.5f && !(a > -1.6f && a < 0);
        bool head = s_InTri(u, v, 3, -14, 3, -3, 11, -8);
        return ring || head;
    };
}

Glyph s_X(void)
{
    return [](float x, float y) {
        float u = x - 16, v = y - 16;
        return std::fabs(u) <= 10 && std::fabs(v) <= 10 && (std::fabs(u - v) <= 3 || std::fabs(u + v) <= 3);
    };
}

// One image: a face with a 2-pixel bevel (sunken when down) and the glyph.
std::string s_Image(Face face, bool down, bool disabled, const Glyph &glyph)
{
    ytgYifFrame_t f;
    f.width = kSide, f.height = kSide, f.format = 2;
    const int shift = down ? 1 : 0;
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            Face c = face;
            bool topLeft = x < 2 || y < 2, bottomRight = x >= kSide - 2 || y >= kSide - 2;
            if (topLeft || bottomRight) {
                bool light = topLeft != down;
                c = light ? Face{255, 255, 255} : Face{96, 96, 96};
            } else if (glyph((float)(x - shift) + 0.5f, (float)(y - shift) + 0.5f)) {
                c = disabled ? Face{150, 150, 150} : Face{32, 40, 64};
            }
            f.pixels.insert(f.pixels.end(), {c.b, c.g, c.r, 255});
        }
    return ytgYIF({f}, 0, true);
}

void s_States(ydwWorld_t *w, const std::string &name, const Glyph &g, bool checkable)
{
    const Face face = {212, 208, 200}, over = {232, 230, 224}, down = {190, 186, 178};
    const Face chk = {170, 196, 232}, chkOver = {190, 212, 240}, chkDown = {150, 178, 220};
    auto add = [&](const std::string &suffix, Face f, bool pressed, bool off) {
        w->packed.push_back({name + suffix + ".yif", s_Image(f, pressed, off, g)});
    };
    add("", face, false, false);
    add("_over", over, false, false);
    add("_down", down, true, false);
    add("_dis", face, false, true);
    if (!checkable)
        return;
    add("_chk", chk, true, false);
    add("_chk_over", chkOver, true, false);
    add("_chk_down", chkDown, true, false);
    add("_chk_dis", chk, true, true);
}

} // namespace

void ydwBuildImages(ydwWorld_t *w)
{
    s_States(w, "site_move", s_Cross(), true);
    s_States(w, "site_rotate", s_Turn(true), true);
    s_States(w, "site_delete", s_X(), false);
    s_States(w, "site_moveup", s_Arrow(0, -1, false), false);
    s_States(w, "site_movedown", s_Arrow(0, 1, false), false);
    s_States(w, "site_movelft", s_Arrow(-1, 0, false), false);
    s_States(w, "site_movert", s_Arrow(1, 0, false), false);
    s_States(w, "site_movefwd", s_Arrow(0, -1, true), false);
    s_States(w, "site_movebk", s_Arrow(0, 1, true), false);
    s_States(w, "site_rotatecw", s_Turn(true), false);
    s_States(w, "site_rotateccw", s_Turn(false), false);
}
