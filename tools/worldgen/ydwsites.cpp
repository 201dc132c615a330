// The world's actor files and build galleries: one solid per site in its tract's file, the three
// avatars with their animations, and the galleries' objects with the previews the Build Manager
// shows for every object, texture and logo.
#include "tools/worldgen/ydwgen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/ybyteorder.h"
#include "tests/fixtures/yaigen.h"
#include "tests/fixtures/ymodelgen.h"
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
        r.description = s.title;
        const float m[16] = {c, -n, 0, s.x - cx, n, c, 0, s.y - cy, 0, 0, 1, 0, 0, 0, 0, 1};
        memcpy(r.matrix, m, sizeof m);
        r.block = yaigSolidBlock(4, YM_SOLID_DEFAULT, YM_PLAY_STOP, ydwSiteLogoName(s));
        w->packed.push_back({ydwTractDigits(s.x, s.y) + "site_" + s.name + ".yai", yaigRecord(r)});
    }
}

// ---- avatars ----

// A figure 7 units high standing on its origin, looking along +x: legs, body, arms and head. The
// body is material "override", where a personality's picture goes. The parts hang from an empty
// root, which the actor places in the world; the gait's keys move the child "figure" (a key of the
// root itself would take the place of the actor's placement).
static std::string s_Figure(void)
{
    ymgModel_t m;
    m.slots = {"default", "override"};
    ymgNode_t top;
    top.name = "root";
    m.nodes.push_back(top);
    ymgNode_t root;
    root.name = "figure";
    root.parent = "root";
    struct {
        float min[3], max[3];
        uint32_t material;
    } parts[] = {
        {{-0.35f, -0.75f, 0}, {0.35f, -0.15f, 3.2f}, 0},   // legs
        {{-0.35f, 0.15f, 0}, {0.35f, 0.75f, 3.2f}, 0},
        {{-0.5f, -0.9f, 3.2f}, {0.5f, 0.9f, 5.6f}, 1},     // body
        {{-0.3f, -1.3f, 3.4f}, {0.3f, -0.9f, 5.5f}, 0},    // arms
        {{-0.3f, 0.9f, 3.4f}, {0.3f, 1.3f, 5.5f}, 0},
        {{-0.45f, -0.45f, 5.8f}, {0.45f, 0.45f, 7.0f}, 0}, // head
    };
    for (const auto &p : parts)
        ydwBox(&root, p.min, p.max, p.material, p.material);
    m.nodes.push_back(root);
    return ymgModel(m);
}

// Play modes and their frames: a resting sway, a walking and a running bob, a turn, and short
// gestures. Frame f of a mode lifts the figure by the mode's height times a sine of its step.
typedef struct {
    const char *mode;
    int frames;
    float lift, sway;
} s_Gait_t;

static const s_Gait_t s_gaits[] = {
    {"IDLE", 16, 0.02f, 0.03f}, {"WALK", 12, 0.15f, 0.08f}, {"RUN", 8, 0.35f, 0.12f},  {"TURN", 8, 0.05f, 0.1f},
    {"WAVE", 12, 0.05f, 0.2f},  {"SHRUG", 10, 0.2f, 0},     {"CLAP", 10, 0.08f, 0},    {"FLY", 8, 0.3f, 0},
    {"FLYLOOP", 16, 0.4f, 0.1f}, {"BACKWARDS", 12, 0.15f, 0.08f}, {"SLIDER", 8, 0.05f, 0.15f},
    {"SLIDEL", 8, 0.05f, 0.15f}, {"IDLE2", 16, 0.04f, 0.05f}, {"IDLE3", 16, 0.03f, 0.08f},
};

void ydwAvatars(ydwWorld_t *w)
{
    // One figure per avatar number a personality may hold (0 to 5), each in its own colour.
    static const float colours[YDW_AVATARS][3] = {{0.2f, 0.4f, 0.85f}, {0.85f, 0.25f, 0.2f}, {0.2f, 0.7f, 0.3f},
                                                  {0.9f, 0.75f, 0.15f}, {0.55f, 0.3f, 0.75f}, {0.95f, 0.5f, 0.1f}};
    std::string figure = s_Figure();
    ymgTrack_t track = {"figure", {}};
    std::string ranges;
    for (const s_Gait_t &g : s_gaits) {
        int first = (int)track.keys.size();
        for (int f = 0; f < g.frames; f++) {
            float t = (float)(2 * M_PI * f / g.frames);
            track.keys.push_back(ymgTranslationKey(0, g.sway * std::sin(t), g.lift * (0.5f - 0.5f * std::cos(2 * t))));
        }
        char line[64];
        snprintf(line, sizeof line, "%s %d %d\n", g.mode, first, (int)track.keys.size() - 1);
        ranges += line;
    }
    std::string frames = ymgKeyFramesText({track});
    for (int n = 0; n < YDW_AVATARS; n++) {
        std::string base = "avatar" + std::to_string(n) + "_";
        const float *c = colours[n];
        ydwAddModel(w, base + ".y3c", figure,
                    {{"default", {0.85f, 0.72f, 0.6f}, 0.4f, false}, {"override", {c[0], c[1], c[2]}, 0.4f, false}});
        w->packed.push_back({base + ".y3a", frames});
        w->packed.push_back({base + ".y3r", ranges});
        yaigRecord_t r;
        r.type = YM_ACTOR_SOLID;
        r.base = base + ".y3c";
        r.block = yaigSolidBlock(4, YM_SOLID_DEFAULT, YM_PLAY_IDLE, "", base + ".y3a");
        w->packed.push_back({base + ".yai", yaigRecord(r)});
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
        {"adpanel", "ad", 0.9f, 0.9f, 0.05f, blue},
        {"adwide2", "ad2", 0.9f, 0.45f, 0.05f, blue},
        {"bdsign", "bd", 0.6f, 0.5f, 0.3f, blue},
        {"scblock", "sc", 0.5f, 0.5f, 0.05f, brown},
    };
    const std::string folder = "galleries\\objects\\01\\";
    for (const auto &o : objects) {
        ydwAddModel(w, folder + o.name + ".y3c", ydwSiteModel(o.kind, true), {stone, face});
        w->packed.push_back({folder + "previews\\" + o.name + ".yif", ydwYif(64, 64, s_ObjectFront(o.wide, o.high, o.lift, o.colour).data())});
    }
}
