// The generator's models and pictures: the compiled models the client loads by name, each with
// its material script, the site models with their "override" logo face, the default material, the
// site logos with their names drawn in the mapped "Arial" (blank boards for the labelled sites),
// the build galleries' default logos and texture with their previews, and the start picture.
#include "tools/worldgen/ydwgen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/font/plfont.h"
#include "tools/gen/ymodelgen.h"
#include "tools/gen/yobjfilegen.h"
#include "tools/gen/ytexgen.h"
#include "tools/worldgen/ydwwork.h"
#include "world/ygobject.h"

// ---- models ----

void ydwBox(ymgNode_t *node, const float *min, const float *max, uint32_t front, uint32_t rest)
{
    ymgNode_t &n = *node;
    uint32_t base = (uint32_t)(n.vertices.size() / 3);
    for (int i = 0; i < 8; i++) {
        n.vertices.push_back(i & 1 ? max[0] : min[0]);
        n.vertices.push_back(i & 2 ? max[1] : min[1]);
        n.vertices.push_back(i & 4 ? max[2] : min[2]);
    }
    // Quads counter-clockwise seen from outside, with their normal.
    static const struct {
        int v[4];
        float n[3];
    } quads[6] = {
        {{1, 3, 7, 5}, {1, 0, 0}},  {{2, 0, 4, 6}, {-1, 0, 0}}, {{3, 2, 6, 7}, {0, 1, 0}},
        {{0, 1, 5, 4}, {0, -1, 0}}, {{4, 5, 7, 6}, {0, 0, 1}},  {{0, 2, 3, 1}, {0, 0, -1}},
    };
    for (int q = 0; q < 6; q++) {
        const int *v = quads[q].v;
        uint32_t m = q == 1 ? front : rest;
        // u runs along the quad's first edge, v up its second; the picture stands upright.
        ymgFace_t a, b;
        a.a = base + v[0], a.b = base + v[1], a.c = base + v[2];
        b.a = base + v[0], b.b = base + v[2], b.c = base + v[3];
        const float ua[6] = {0, 1, 1, 1, 1, 0}, ub[6] = {0, 1, 1, 0, 0, 0};
        memcpy(a.uv, ua, sizeof ua);
        memcpy(b.uv, ub, sizeof ub);
        for (int k = 0; k < 3; k++)
            for (int c = 0; c < 3; c++)
                a.normals[k * 3 + c] = b.normals[k * 3 + c] = quads[q].n[c];
        a.material = b.material = m;
        n.faces.push_back(a);
        n.faces.push_back(b);
    }
}

static ymgNode_t s_Node(const char *name)
{
    ymgNode_t n;
    n.name = name;
    return n;
}

typedef struct {
    float min[3], max[3];
} s_Box_t;

// A model of boxes on material slot 0 ("default"), the first box's -x face on slot 1 when the
// model has a second slot. turned: the whole model half a turn about z, so that face looks to +x.
static std::string s_BoxModel(const char *node, const std::vector<s_Box_t> &boxes,
                              const std::vector<std::string> &slots, bool turned = false)
{
    ymgModel_t m;
    m.slots = slots;
    ymgNode_t n = s_Node(node);
    for (size_t i = 0; i < boxes.size(); i++)
        ydwBox(&n, boxes[i].min, boxes[i].max, i == 0 && slots.size() > 1 ? 1 : 0, 0);
    if (turned) {
        for (size_t i = 0; i + 2 < n.vertices.size(); i += 3)
            n.vertices[i] = -n.vertices[i], n.vertices[i + 1] = -n.vertices[i + 1];
        for (ymgFace_t &f : n.faces)
            for (int k = 0; k < 3; k++)
                f.normals[k * 3] = -f.normals[k * 3], f.normals[k * 3 + 1] = -f.normals[k * 3 + 1];
    }
    m.nodes.push_back(n);
    return ymgModel(m);
}

std::string ydwMaterialScript(const std::vector<ydwMaterial_t> &materials)
{
    std::string out;
    char line[256];
    for (const ydwMaterial_t &m : materials) {
        // A little light of its own, so faces turned from the sun are not black.
        snprintf(line, sizeof line, "MATERIAL %s { DIFFUSE (%.2f, %.2f, %.2f) SELFILLUM (%.2f, %.2f, %.2f)%s }\n",
                 m.name.c_str(), m.rgb[0], m.rgb[1], m.rgb[2], m.rgb[0] * m.glow, m.rgb[1] * m.glow,
                 m.rgb[2] * m.glow, m.twoSided ? " TWOSIDED" : "");
        out += line;
    }
    return out;
}

void ydwAddModel(ydwWorld_t *w, const std::string &name, const std::string &model,
                 const std::vector<ydwMaterial_t> &materials)
{
    w->packed.push_back({name, model});
    w->packed.push_back({name.substr(0, name.size() - 4) + ".y3m", ydwMaterialScript(materials)});
}

// The compass: flat marks on the ground round the viewer (the model stands at the eye, 6 units
// above the ground, and its marks lie a little above the ground so they never sink into it), far
// enough out that the one ahead shows at the foot of the view: an arrow to the north (+y) and a
// bar to each other side.
static std::string s_Cardinals(void)
{
    const float z0 = -5.85f, z1 = -5.8f;
    std::vector<s_Box_t> marks = {
        {{-0.8f, 26, z0}, {0.8f, 36, z1}},    // north: a long bar with a cross piece at its tip
        {{-3.0f, 34.5f, z0}, {3.0f, 36, z1}},
        {{26, -0.6f, z0}, {32, 0.6f, z1}},    // east
        {{-0.6f, -32, z0}, {0.6f, -26, z1}},  // south
        {{-32, -0.6f, z0}, {-26, 0.6f, z1}},  // west
    };
    return s_BoxModel("cardinal", marks, {"default"});
}

void ydwModels(ydwWorld_t *w)
{
    const ydwMaterial_t stone = {"default", {0.78f, 0.76f, 0.72f}, 0.35f, false};
    const ydwMaterial_t gold = {"default", {0.95f, 0.78f, 0.25f}, 0.6f, true};
    ydwAddModel(w, "cardinal.y3c", s_Cardinals(), {gold});
    ydwAddModel(w, "blanktarget.y3c",
                s_BoxModel("target", {{{-2, -0.2f, 3}, {2, 0.2f, 6}}, {{-0.2f, -0.2f, 0}, {0.2f, 0.2f, 3}}}, {"default"}),
                {gold});
    ydwAddModel(w, "marker.y3c",
                s_BoxModel("marker", {{{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 10}}, {{-1.5f, -1.5f, 10}, {1.5f, 1.5f, 13}}},
                           {"default"}),
                {{"default", {0.9f, 0.25f, 0.2f}, 0.5f, false}});
    ydwAddModel(w, "landmark.y3c",
                s_BoxModel("landmark", {{{0, -0.1f, 5}, {3, 0.1f, 7}}, {{-0.2f, -0.2f, 0}, {0.2f, 0.2f, 7}}},
                           {"default"}),
                {{"default", {0.2f, 0.45f, 0.9f}, 0.5f, false}});
    ydwAddModel(w, "siteroot.y3c", s_BoxModel("siteroot", {{{-1, -1, 0}, {1, 1, 0.2f}}}, {"default"}), {stone});
    // The cloud rig is drawn as a sprite: one flat plate is all it needs.
    ydwAddModel(w, "cloudrig.y3c", s_BoxModel("cloudrig", {{{-64, -64, 0}, {64, 64, 0.5f}}}, {"default"}),
                {{"default", {1, 1, 1}, 0.8f, true}});

    // Site models: a wall ("ad") or a billboard on a post ("bd") whose face towards -x shows the
    // logo through the material "override".
    const ydwMaterial_t face = {"override", {1, 1, 1}, 0.45f, false};
    for (const ydwSite_t &s : w->sites)
        ydwAddModel(w, s.kind + s.name + ".y3c", ydwSiteModel(s.kind), {stone, face});

    // The material every model's "default" slot and the object cache fall back on.
    yofHeader_t h;
    h.type = YG_OBJ_MATERIAL;
    yofMaterial_t m;
    m.diffuse[0] = 0.78f, m.diffuse[1] = 0.76f, m.diffuse[2] = 0.72f;
    for (int i = 0; i < 3; i++)
        m.selfIllum[i] = m.diffuse[i] * stone.glow;
    w->packed.push_back({"materials\\default", yofHeader(h) + yofMaterial(m)});
}

std::string ydwSiteModel(const std::string &kind, bool sprite)
{
    std::vector<std::string> slots = {"default", "override"};
    // A sprite turns its +x side to the viewer every frame: its picture face looks to +x.
    if (kind == "bd" && sprite)
        return s_BoxModel("board", {{{-1, -8, 6}, {0, 8, 22}}, {{-0.8f, -0.5f, 0}, {-0.2f, 0.5f, 6}}}, slots, true);
    if (kind == "ad")
        return s_BoxModel("wall", {{{-2, -16, 0}, {0, 16, 32}}}, slots);
    if (kind == "ad2")
        return s_BoxModel("wall", {{{-2, -16, 0}, {0, 16, 16}}}, slots);
    if (kind == "sc")
        return s_BoxModel("block", {{{-4, -4, 0}, {4, 4, 8}}}, slots);
    return s_BoxModel("board", {{{-1, -8, 6}, {0, 8, 22}}, {{-0.8f, -0.5f, 0}, {-0.2f, 0.5f, 6}}}, slots);
}

// ---- pictures ----

typedef struct {
    int width, height;
    std::vector<uint8_t> rgba;
} s_Canvas_t;

static s_Canvas_t s_Canvas(int width, int height, const uint8_t *top, const uint8_t *bottom)
{
    s_Canvas_t c = {width, height, std::vector<uint8_t>((size_t)width * height * 4)};
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t *o = &c.rgba[((size_t)y * width + x) * 4];
            for (int k = 0; k < 3; k++)
                o[k] = (uint8_t)(top[k] + (bottom[k] - top[k]) * y / std::max(1, height - 1));
            o[3] = 255;
        }
    return c;
}

// Draws the text centred on row cy in the colour, in "Arial" at the largest size up to maxPixels
// that fits the width less the margin.
static bool s_Text(s_Canvas_t &c, const std::string &text, int cy, int maxPixels, int margin, const uint8_t *colour,
                   std::string *why)
{
    for (int px = maxPixels; px >= 6; px--) {
        std::string reason;
        plFont_t *font = plFontCreate("Arial", px, &reason);
        if (!font)
            return ydwFail(why, "font \"Arial\": " + reason);
        int width = 0;
        for (unsigned char ch : text) {
            plFontABC_t abc;
            if (plFontGetABCWidths(font, ch, ch, &abc) == 0)
                width += abc.a + (int)abc.b + abc.c;
        }
        plFontMetrics_t m;
        if (width > c.width - 2 * margin || plFontGetMetrics(font, &m) != 0) {
            plFontFree(font);
            continue;
        }
        std::vector<uint32_t> ink((size_t)c.width * c.height, 0);
        int baseline = cy + (m.ascent - m.descent) / 2;
        plFontDrawText(font, ink.data(), c.width, c.height, (c.width - width) / 2, baseline, text.data(),
                       (int)text.size());
        plFontFree(font);
        for (size_t i = 0; i < ink.size(); i++)
            if (ink[i])
                memcpy(&c.rgba[i * 4], colour, 3);
        return true;
    }
    return ydwFail(why, "\"" + text + "\" does not fit a " + std::to_string(c.width) + "-pixel picture");
}

static void s_Frame(s_Canvas_t &c, int thickness, const uint8_t *colour)
{
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++)
            if (x < thickness || y < thickness || x >= c.width - thickness || y >= c.height - thickness)
                memcpy(&c.rgba[((size_t)y * c.width + x) * 4], colour, 3);
}

// Engine image, 32-bit frame (bytes blue, green, red, alpha), no mips.
static std::string s_Yif(const s_Canvas_t &c) { return ydwYif(c.width, c.height, c.rgba.data()); }

// Site logos take their colours from the site's place in the list, so neighbours differ.
static const uint8_t s_logoColours[][3] = {
    {24, 60, 140}, {140, 30, 40}, {20, 110, 70}, {120, 70, 20}, {80, 40, 120}, {20, 100, 120},
};

std::string ydwSiteLogoName(const ydwSite_t &site)
{
    bool labelled = site.logo.size() == 4 && site.logo.compare(2, 2, "bk") == 0;
    return "logos\\" + site.logo + (labelled ? ".gif" : ".yif");
}

bool ydwPictures(ydwWorld_t *w, std::string *why)
{
    static const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0}, gold[3] = {232, 196, 64};
    for (size_t i = 0; i < w->sites.size(); i++) {
        const ydwSite_t &s = w->sites[i];
        const uint8_t *bg = s_logoColours[i % (sizeof s_logoColours / sizeof s_logoColours[0])];
        uint8_t dark[3] = {(uint8_t)(bg[0] / 2), (uint8_t)(bg[1] / 2), (uint8_t)(bg[2] / 2)};
        s_Canvas_t c = s_Canvas(128, 128, bg, dark);
        s_Frame(c, 4, white);
        std::string name = ydwSiteLogoName(s);
        if (name.compare(name.size() - 4, 4, ".gif") == 0) {
            // Labelled: a blank board, the client writes the site's name on it.
            std::string gif;
            if (!ydwEncode(name, c.rgba.data(), c.width, c.height, &gif, why))
                return false;
            w->packed.push_back({name, gif});
            continue;
        }
        if (!s_Text(c, s.title, 64, 40, 10, white, why))
            return false;
        w->packed.push_back({name, s_Yif(c)});
    }

    // Galleries: the default logo in its two forms and the default texture.
    static const uint8_t blue[3] = {30, 70, 160}, navy[3] = {10, 30, 80}, stone[3] = {150, 140, 120},
                         stoneDark[3] = {110, 100, 86};
    struct {
        const char *name, *text;
        const uint8_t *top, *bottom;
        int width, height;
    } gallery[] = {
        {"galleries\\logos\\01\\yarq.gif", "Yaro", blue, navy, 128, 128},
        {"galleries\\logos\\01\\yarq2.gif", "Yaro", navy, blue, 128, 64},
        {"galleries\\textures\\01\\auls01.gif", nullptr, stone, stoneDark, 64, 64},
    };
    for (const auto &g : gallery) {
        s_Canvas_t c = s_Canvas(g.width, g.height, g.top, g.bottom);
        if (g.text) {
            s_Frame(c, 3, gold);
            if (!s_Text(c, g.text, g.height / 2, g.height / 3, 8, gold, why))
                return false;
        } else {
            for (int y = 0; y < c.height; y++)   // a block pattern that tiles
                for (int x = 0; x < c.width; x++)
                    if (y % 16 == 0 || (x + (y / 16 % 2) * 8) % 16 == 0)
                        memcpy(&c.rgba[((size_t)y * c.width + x) * 4], stoneDark, 3);
        }
        std::string gif;
        if (!ydwEncode(g.name, c.rgba.data(), c.width, c.height, &gif, why))
            return false;
        w->packed.push_back({g.name, gif});
        // The gallery shows the picture through its 64 x 64 preview.
        std::string name = g.name, folder = name.substr(0, name.rfind('\\'));
        std::string base = name.substr(folder.size() + 1, name.rfind('.') - folder.size() - 1);
        w->packed.push_back({folder + "\\previews\\" + base + ".yif", ydwPreview(c.rgba.data(), c.width, c.height)});
    }

    // The start picture: the world's name on a dusk sky. The About box puts its OK button at 410, 217,
    // 70 x 30 on this picture: it is wide and high enough to hold the button with a margin.
    static const uint8_t sky[3] = {40, 70, 140}, dusk[3] = {220, 140, 80};
    s_Canvas_t start = s_Canvas(540, 300, sky, dusk);
    if (!s_Text(start, "Yaro", 120, 96, 40, white, why) || !s_Text(start, "the world of the web", 200, 28, 40, black, why))
        return false;
    ytgPicture_t p;
    p.width = start.width, p.height = start.height, p.rgba = start.rgba;
    w->loose.push_back({"Startup.bmp", ytgBMP(p)});
    return true;
}
