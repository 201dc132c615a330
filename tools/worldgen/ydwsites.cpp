// The world's actor files and build galleries: one solid per site in its tract's file, and the
// galleries' objects with the previews the Build Manager shows for every object, texture and logo.
#include "tools/worldgen/ydwgen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/ybyteorder.h"
#include "tools/gen/yaigen.h"
#include "tools/gen/ymodelgen.h"
#include "tools/worldgen/ydwwork.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymlocid.h"

#define YDW_TRACT_SIDE 2048.0f

std::string ydwTractDigits(float x, float y)
{
    ymLocationId_t id = ymLocationIdFromXY((uint32_t)(x * 0.25f), (uint32_t)(y * 0.25f));
    char digits[16];
    snprintf(digits, sizeof digits, "%u%u%u%u%u%u%u", id >> 30, (id >> 27) & 7, (id >> 24) & 7, (id >> 21) & 7,
             (id >> 18) & 7, (id >> 15) & 7, (id >> 12) & 7);
    return digits;
}

// ---- sites ----

void ydwSiteActors(ydwWorld_t *w)
{
    for (const ydwSite_t &s : w->sites) {
        // The scene manager stands a tract's site files at the tract's centre plus their own offset.
        float cx = std::floor(s.x / YDW_TRACT_SIDE) * YDW_TRACT_SIDE + YDW_TRACT_SIDE / 2;
        float cy = std::floor(s.y / YDW_TRACT_SIDE) * YDW_TRACT_SIDE + YDW_TRACT_SIDE / 2;
        double a = s.heading * M_PI / 180.0;
        float c = (float)std::cos(a), n = (float)std::sin(a);
        if (std::fabs(c) < 1e-6f)
            c = 0;
        if (std::fabs(n) < 1e-6f)
            n = 0;
        yaigRecord_t r;
        r.type = YM_ACTOR_SOLID;
        r.base = s.kind + s.name + ".y3c";
        r.url = s.url;
        r.actualURL = s.page;
        r.description = s.title;
        const float m[16] = {c, -n, 0, s.x - cx, n, c, 0, s.y - cy, 0, 0, 1, 0, 0, 0, 0, 1};
        memcpy(r.matrix, m, sizeof m);
        r.block = yaigSolidBlock(4, YM_SOLID_DEFAULT, YM_PLAY_STOP, ydwSiteLogoName(s));
        w->packed.push_back({ydwTractDigits(s.x, s.y) + "site_" + s.name + ".yai", yaigRecord(r)});
    }
}

// ---- galleries ----

// The objects' previews; the textures' and logos' are made with their pictures.

// The front of an object: its face as a filled box of the given share of the preview.
static std::vector<uint8_t> s_ObjectFront(float wide, float high, float lift, const uint8_t *colour)
{
    std::vector<uint8_t> rgba(64 * 64 * 4);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            uint8_t *o = &rgba[(y * 64 + x) * 4];
            float u = (x - 31.5f) / 32.0f, v = (63 - y) / 64.0f;
            bool in = std::fabs(u) <= wide / 2 && v >= lift && v <= lift + high;
            bool post = lift > 0 && std::fabs(u) < 0.05f && v < lift;
            const uint8_t sky[3] = {200, 214, 230}, stone[3] = {150, 145, 138};
            const uint8_t *c = in ? colour : post ? stone : sky;
            o[0] = c[0], o[1] = c[1], o[2] = c[2], o[3] = 255;
        }
    return rgba;
}

void ydwGalleries(ydwWorld_t *w)
{
    const ydwMaterial_t stone = {"default", {0.78f, 0.76f, 0.72f}, 0.35f, false};
    const ydwMaterial_t face = {"override", {1, 1, 1}, 0.45f, false};
    static const uint8_t blue[3] = {40, 80, 170}, brown[3] = {140, 120, 96};
    struct {
        const char *name, *kind;
        float wide, high, lift;
        const uint8_t *colour;
    } objects[] = {
        // The first two letters of a name are the kind the Build Manager reads: "la" and "bd" take
        // logos, "sc" textures; a kind it does not know takes no image and costs no resources.
        {"lapanel", "ad", 0.9f, 0.9f, 0.05f, blue},
        {"lawide2", "ad2", 0.9f, 0.45f, 0.05f, blue},
        {"bdsign", "bd", 0.6f, 0.5f, 0.3f, blue},
        {"scblock", "sc", 0.5f, 0.5f, 0.05f, brown},
    };
    const std::string folder = "galleries\\objects\\01\\";
    for (const auto &o : objects) {
        ydwAddModel(w, folder + o.name + ".y3c", ydwSiteModel(o.kind, true), {stone, face});
        w->packed.push_back({folder + "previews\\" + o.name + ".yif", ydwYif(64, 64, s_ObjectFront(o.wide, o.high, o.lift, o.colour).data())});
    }
}
