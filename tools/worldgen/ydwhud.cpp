// The heads-up display's artwork: the three top pieces of its panel, "hud_topleft", "hud_top" and
// "hud_topright", drawn by the engine's GUI from the pack. The panel hangs below the interface
// bar: a pale, slightly see-through card with a dark rim and rounded lower corners; the middle
// piece is stretched across the 350-pixel text lines.
#include <algorithm>
#include <cmath>

#include "tools/gen/ytexgen.h"
#include "tools/worldgen/ydwgen.h"

#define YDW_HUD_HEIGHT 88
#define YDW_HUD_SIDE 24
#define YDW_HUD_RADIUS 14

// side -1 left piece, 0 middle, 1 right piece; pixels blue, green, red, alpha.
static std::string s_HudPiece(int side)
{
    const int w = side ? YDW_HUD_SIDE : 8, h = YDW_HUD_HEIGHT;
    static const uint8_t card[4] = {200, 226, 236, 220}, rim[4] = {60, 70, 90, 255}, edge[4] = {150, 170, 185, 235};
    ytgYifFrame_t f;
    f.width = w, f.height = h, f.format = 2;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Distance in from the panel's outer edge and from its bottom; the corner is rounded.
            int in = side < 0 ? x : side > 0 ? w - 1 - x : w;
            int up = h - 1 - y;
            double d = std::min(in, up);
            if (side && in < YDW_HUD_RADIUS && up < YDW_HUD_RADIUS) {
                double dx = YDW_HUD_RADIUS - in - 0.5, dy = YDW_HUD_RADIUS - up - 0.5;
                d = YDW_HUD_RADIUS - std::sqrt(dx * dx + dy * dy);
            }
            const uint8_t *c = d < 0 ? nullptr : d < 2 ? rim : d < 4 ? edge : card;
            if (c)
                f.pixels.insert(f.pixels.end(), {c[0], c[1], c[2], c[3]});
            else
                f.pixels.insert(f.pixels.end(), {0, 0, 0, 0});
        }
    return ytgYIF({f}, 0, true);
}

void ydwHudImages(ydwWorld_t *w)
{
    w->packed.push_back({"hud_topleft.yif", s_HudPiece(-1)});
    w->packed.push_back({"hud_top.yif", s_HudPiece(0)});
    w->packed.push_back({"hud_topright.yif", s_HudPiece(1)});
}
