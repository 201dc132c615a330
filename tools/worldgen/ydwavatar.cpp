// The avatars "avatar0_.yai" to "avatar5_.yai": a jointed figure 7 units high with its feet on its
// origin, looking along +x, and key frames for every play mode that has a frame range. The hips are
// the model's root, which carries the actor's world matrix; every other part hangs on a joint of
// its own and is the only thing its track moves, so the figure stays where its actor stands.
#include "tools/worldgen/ydwgen.h"

#include <cmath>
#include <cstdio>

#include "tools/gen/yaigen.h"
#include "tools/gen/ymodelgen.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"

// Material slots of the figure.
enum { S_SKIN, S_SHIRT, S_TROUSERS, S_HAIR };

typedef struct {
    const char *name, *parent;
    float pivot[3];   // the joint the part turns about, in model space
} s_Part_t;

// Parents come before their children: the model reader finds a parent among the nodes before.
enum { P_ROOT, P_BODY, P_HEAD, P_ARML, P_ARMR, P_LEGL, P_LEGR, P_COUNT };
static const s_Part_t s_parts[P_COUNT] = {
    {"root", "", {0, 0, 3.1f}},     {"body", "root", {0, 0, 3.3f}},  {"head", "body", {0, 0, 5.6f}},
    {"arml", "body", {0, 1.0f, 5.35f}}, {"armr", "body", {0, -1.0f, 5.35f}}, {"legl", "root", {0, 0.37f, 3.0f}},
    {"legr", "root", {0, -0.37f, 3.0f}},
};

static void s_Box(ymgNode_t *n, float x0, float y0, float z0, float x1, float y1, float z1, uint32_t slot)
{
    const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
    ydwBox(n, lo, hi, slot, slot);
}

// Left-hand parts (+y) are given; the right-hand ones are their mirror images.
static void s_Limb(ymgNode_t *n, bool arm, float side)
{
    auto y = [side](float a, float b, float *lo, float *hi) {
        *lo = side > 0 ? a : -b;
        *hi = side > 0 ? b : -a;
    };
    float lo, hi;
    if (arm) {
        y(0.8f, 1.22f, &lo, &hi);
        s_Box(n, -0.22f, lo, 3.5f, 0.22f, hi, 5.5f, S_SHIRT);   // sleeve
        y(0.84f, 1.18f, &lo, &hi);
        s_Box(n, -0.18f, lo, 3.1f, 0.18f, hi, 3.5f, S_SKIN);    // hand
    } else {
        y(0.12f, 0.62f, &lo, &hi);
        s_Box(n, -0.28f, lo, 0.3f, 0.28f, hi, 3.0f, S_TROUSERS);
        s_Box(n, -0.3f, lo, 0.0f, 0.6f, hi, 0.3f, S_HAIR);      // shoe
    }
}

static std::string s_FigureModel(void)
{
    ymgModel_t m;
    m.slots = {"default", "override", "trousers", "hair"};
    for (int p = 0; p < P_COUNT; p++) {
        ymgNode_t n;
        n.name = s_parts[p].name;
        n.parent = s_parts[p].parent;
        switch (p) {
        case P_ROOT: s_Box(&n, -0.32f, -0.7f, 2.8f, 0.32f, 0.7f, 3.4f, S_TROUSERS); break;
        case P_BODY: s_Box(&n, -0.38f, -0.78f, 3.35f, 0.38f, 0.78f, 5.55f, S_SHIRT); break;
        case P_HEAD:
            s_Box(&n, -0.15f, -0.15f, 5.5f, 0.15f, 0.15f, 5.85f, S_SKIN);    // neck
            s_Box(&n, -0.42f, -0.4f, 5.85f, 0.42f, 0.4f, 6.8f, S_SKIN);
            s_Box(&n, -0.45f, -0.43f, 6.8f, 0.45f, 0.43f, 7.0f, S_HAIR);
            s_Box(&n, -0.45f, -0.43f, 6.1f, -0.3f, 0.43f, 6.8f, S_HAIR);    // back of the head
            s_Box(&n, 0.42f, 0.1f, 6.35f, 0.45f, 0.24f, 6.5f, S_HAIR);      // eyes
            s_Box(&n, 0.42f, -0.24f, 6.35f, 0.45f, -0.1f, 6.5f, S_HAIR);
            break;
        case P_ARML: s_Limb(&n, true, 1); break;
        case P_ARMR: s_Limb(&n, true, -1); break;
        case P_LEGL: s_Limb(&n, false, 1); break;
        case P_LEGR: s_Limb(&n, false, -1); break;
        }
        m.nodes.push_back(n);
    }
    // The figure's whole extent as the hidden hull that picks and collisions meet: a right click
    // anywhere on the figure finds the avatar, not only on its hips.
    ymgNode_t hull;
    hull.name = "convexhull";
    hull.parent = "root";
    s_Box(&hull, -0.45f, -1.22f, 0.0f, 0.6f, 1.22f, 7.0f, S_SKIN);
    m.nodes.push_back(hull);
    return ymgModel(m);
}

// Joint angles in degrees. Forward turns a limb's far end along +x (the torso and head lean
// forward); out lifts an arm or leg away from the body sideways; roll tilts the torso or head
// towards the figure's left; yaw turns the head to its left.
typedef struct {
    float bodyForward, bodyRoll;
    float headForward, headRoll, headYaw;
    float armForward[2], armOut[2];   // left, right
    float legForward[2], legOut[2];
} s_Pose_t;

// One play mode: its frames and its pose at phase t (0 at the first frame; loops reach 1 one frame
// past their last, modes played once reach it on their last frame).
typedef struct {
    const char *mode;
    int frames;
    bool once;
    void (*pose)(float t, s_Pose_t *p);
} s_Mode_t;

static const float TAU = 6.2831853f;

// Rises from 0 to 1 over the first quarter and falls back over the last, smoothly.
static float s_Envelope(float t)
{
    float e = std::fmin(1.0f, std::fmin(t, 1.0f - t) * 4.0f);
    e = std::fmax(e, 0.0f);
    return e * e * (3 - 2 * e);
}

static void s_Stride(s_Pose_t *p, float t, float leg, float arm, float lean)
{
    float s = std::sin(TAU * t);
    p->legForward[0] = leg * s;
    p->legForward[1] = -leg * s;
    p->armForward[0] = -arm * s;
    p->armForward[1] = arm * s;
    p->bodyForward = lean;
    p->headForward = -lean * 0.5f;
}

static void s_Idle(float t, s_Pose_t *p)
{
    float s = std::sin(TAU * t);
    p->bodyForward = 1.5f * s;
    p->armForward[0] = p->armForward[1] = 3 * s;
    p->armOut[0] = p->armOut[1] = 3;
    p->headRoll = 2 * std::sin(TAU * t + 1);
}
static void s_Idle2(float t, s_Pose_t *p)   // looks round
{
    s_Idle(t, p);
    p->headYaw = 35 * std::sin(TAU * t);
}
static void s_Idle3(float t, s_Pose_t *p)   // shifts its weight
{
    s_Idle(t, p);
    float s = std::sin(TAU * t);
    p->bodyRoll = 5 * s;
    p->legOut[0] = 4 + 4 * s;
    p->legOut[1] = 4 - 4 * s;
    p->armOut[0] = p->armOut[1] = 8 + 6 * (0.5f - 0.5f * std::cos(TAU * t));
}
static void s_Walk(float t, s_Pose_t *p) { s_Stride(p, t, 28, 22, 3); }
static void s_Run(float t, s_Pose_t *p) { s_Stride(p, t, 48, 50, 14); }
static void s_Backwards(float t, s_Pose_t *p) { s_Stride(p, 1 - t, 22, 16, -2); }
static void s_Turn(float t, s_Pose_t *p) { s_Stride(p, t, 12, 6, 0); }
static void s_Slide(float t, s_Pose_t *p, int lead)
{
    float c = 0.5f - 0.5f * std::cos(TAU * t);
    p->legOut[lead] = 18 * c;
    p->legOut[1 - lead] = 6 * c;
    p->armOut[0] = p->armOut[1] = 6 + 8 * c;
    p->bodyRoll = (lead == 0 ? 3 : -3) * c;
}
static void s_SlideLeft(float t, s_Pose_t *p) { s_Slide(t, p, 0); }
static void s_SlideRight(float t, s_Pose_t *p) { s_Slide(t, p, 1); }
// Flight: leaning into the air with the arms spread and the legs trailing.
static void s_Soar(s_Pose_t *p, float k, float flap)
{
    p->bodyForward = 30 * k;
    p->headForward = -25 * k;
    p->armOut[0] = p->armOut[1] = 80 * k + flap;
    p->armForward[0] = p->armForward[1] = -10 * k;
    p->legForward[0] = -20 * k + flap * 0.3f;
    p->legForward[1] = -20 * k - flap * 0.3f;
}
static void s_Fly(float t, s_Pose_t *p) { s_Soar(p, t * t * (3 - 2 * t), 0); }
static void s_FlyLoop(float t, s_Pose_t *p) { s_Soar(p, 1, 8 * std::sin(TAU * t)); }
static void s_Wave(float t, s_Pose_t *p)
{
    float e = s_Envelope(t);
    p->armOut[1] = e * (145 + 20 * std::sin(2 * TAU * t));
    p->headRoll = -6 * e;
}
static void s_Shrug(float t, s_Pose_t *p)
{
    float e = std::sin(t * TAU / 2);
    p->armOut[0] = p->armOut[1] = 28 * e;
    p->armForward[0] = p->armForward[1] = 25 * e;
    p->headRoll = 12 * e;
    p->headForward = -8 * e;
}
static void s_Clap(float t, s_Pose_t *p)
{
    float e = s_Envelope(t), c = 0.5f + 0.5f * std::cos(4 * TAU * t);
    p->armForward[0] = p->armForward[1] = 75 * e;
    p->armOut[0] = p->armOut[1] = e * (-27 + 14 * c);
}
static void s_Bow(float t, s_Pose_t *p)
{
    float e = s_Envelope(t);
    p->bodyForward = 45 * e;
    p->headForward = 15 * e;
    p->armForward[0] = p->armForward[1] = 12 * e;
}
static void s_Cheer(float t, s_Pose_t *p)
{
    float e = s_Envelope(t);
    p->armOut[0] = p->armOut[1] = e * (160 + 10 * std::sin(3 * TAU * t));
    p->headForward = -12 * e;
}
static void s_Point(float t, s_Pose_t *p)
{
    float e = s_Envelope(t);
    p->armForward[1] = 90 * e;
    p->headForward = -5 * e;
}
static void s_ShakeHead(float t, s_Pose_t *p) { p->headYaw = 28 * std::sin(3 * TAU * t) * s_Envelope(t); }
static void s_Nod(float t, s_Pose_t *p) { p->headForward = 18 * (0.5f - 0.5f * std::cos(3 * TAU * t)) * s_Envelope(t); }
static void s_Dance(float t, s_Pose_t *p)
{
    float e = s_Envelope(t), s = std::sin(2 * TAU * t);
    p->armOut[0] = e * (70 + 60 * s);
    p->armOut[1] = e * (70 - 60 * s);
    p->legOut[0] = e * 8 * (s > 0 ? s : 0);
    p->legOut[1] = e * 8 * (s < 0 ? -s : 0);
    p->bodyRoll = 8 * s * e;
}
static void s_Kick(float t, s_Pose_t *p)
{
    float e = s_Envelope(t);
    p->legForward[1] = 55 * e * e;
    p->armOut[0] = p->armOut[1] = 20 * e;
    p->bodyForward = -8 * e;
}

static const s_Mode_t s_modes[] = {
    {"IDLE", 30, false, s_Idle},      {"IDLE2", 30, false, s_Idle2},   {"IDLE3", 30, false, s_Idle3},
    {"WALK", 16, false, s_Walk},      {"RUN", 10, false, s_Run},       {"BACKWARDS", 16, false, s_Backwards},
    {"TURN", 12, false, s_Turn},      {"SLIDEL", 12, false, s_SlideLeft}, {"SLIDER", 12, false, s_SlideRight},
    {"FLY", 12, true, s_Fly},         {"FLYLOOP", 20, false, s_FlyLoop},
    {"WAVE", 24, true, s_Wave},       {"SHRUG", 16, true, s_Shrug},    {"CLAP", 24, true, s_Clap},
    {"EMOTE04", 24, true, s_Bow},     {"EMOTE05", 24, true, s_Cheer},  {"EMOTE06", 20, true, s_Point},
    {"EMOTE07", 20, true, s_ShakeHead}, {"EMOTE08", 20, true, s_Nod},  {"EMOTE09", 30, true, s_Dance},
    {"EMOTE10", 20, true, s_Kick},
};

// A key turning by R about the pivot: x' = R (x - pivot) + pivot.
static ymgKey_t s_Key(const float R[9], const float *pivot)
{
    ymgKey_t k;
    for (int r = 0; r < 3; r++) {
        float t = pivot[r];
        for (int c = 0; c < 3; c++) {
            k.m[r * 4 + c] = R[r * 3 + c];
            t -= R[r * 3 + c] * pivot[c];
        }
        k.m[r * 4 + 3] = t;
    }
    return k;
}

static void s_Mul(const float a[9], const float b[9], float out[9])
{
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
}

// Rz(yaw) Rx(roll) Ry(pitch), angles in degrees.
static void s_Rotation(float pitch, float roll, float yaw, float R[9])
{
    const float d = 0.017453292f;
    float cp = std::cos(pitch * d), sp = std::sin(pitch * d), cr = std::cos(roll * d), sr = std::sin(roll * d);
    float cy = std::cos(yaw * d), sy = std::sin(yaw * d);
    const float ry[9] = {cp, 0, sp, 0, 1, 0, -sp, 0, cp};
    const float rx[9] = {1, 0, 0, 0, cr, -sr, 0, sr, cr};
    const float rz[9] = {cy, -sy, 0, sy, cy, 0, 0, 0, 1};
    float t[9];
    s_Mul(rx, ry, t);
    s_Mul(rz, t, R);
}

// Appends one frame of the pose to the tracks (one per moving part, in s_parts order from body).
static void s_AddFrame(const s_Pose_t &p, std::vector<ymgTrack_t> *tracks)
{
    float R[9];
    // A torso standing up leans forward with a positive turn about y; a hanging limb swings its end
    // forward with a negative one. An arm or leg on the right lifts out with a negative turn about x.
    s_Rotation(p.bodyForward, p.bodyRoll, 0, R);
    (*tracks)[0].keys.push_back(s_Key(R, s_parts[P_BODY].pivot));
    s_Rotation(p.headForward, p.headRoll, p.headYaw, R);
    (*tracks)[1].keys.push_back(s_Key(R, s_parts[P_HEAD].pivot));
    for (int side = 0; side < 2; side++) {
        float sign = side == 0 ? 1.0f : -1.0f;
        s_Rotation(-p.armForward[side], sign * p.armOut[side], 0, R);
        (*tracks)[2 + side].keys.push_back(s_Key(R, s_parts[P_ARML + side].pivot));
        s_Rotation(-p.legForward[side], sign * p.legOut[side], 0, R);
        (*tracks)[4 + side].keys.push_back(s_Key(R, s_parts[P_LEGL + side].pivot));
    }
}

void ydwAvatars(ydwWorld_t *w)
{
    std::vector<ymgTrack_t> tracks;
    for (int p = P_BODY; p < P_COUNT; p++)
        tracks.push_back({s_parts[p].name, {}});
    std::string ranges;
    int frame = 0;
    for (const s_Mode_t &m : s_modes) {
        for (int f = 0; f < m.frames; f++) {
            s_Pose_t pose = {};
            m.pose(m.once ? (float)f / (float)(m.frames - 1) : (float)f / (float)m.frames, &pose);
            s_AddFrame(pose, &tracks);
        }
        char line[64];
        snprintf(line, sizeof line, "%s %d %d\n", m.mode, frame, frame + m.frames - 1);
        ranges += line;
        frame += m.frames;
    }
    const std::string frames = ymgKeyFramesText(tracks), figure = s_FigureModel();
    // Shirt, trousers and hair of each avatar number.
    static const float looks[YDW_AVATARS][3][3] = {
        {{0.2f, 0.4f, 0.85f}, {0.25f, 0.25f, 0.3f}, {0.3f, 0.2f, 0.1f}},
        {{0.85f, 0.25f, 0.2f}, {0.2f, 0.22f, 0.35f}, {0.2f, 0.14f, 0.1f}},
        {{0.2f, 0.7f, 0.3f}, {0.45f, 0.35f, 0.25f}, {0.75f, 0.6f, 0.3f}},
        {{0.95f, 0.75f, 0.15f}, {0.2f, 0.3f, 0.5f}, {0.45f, 0.2f, 0.1f}},
        {{0.6f, 0.3f, 0.75f}, {0.15f, 0.15f, 0.15f}, {0.6f, 0.6f, 0.6f}},
        {{0.15f, 0.65f, 0.7f}, {0.5f, 0.45f, 0.4f}, {0.2f, 0.12f, 0.08f}},
    };
    for (int n = 0; n < YDW_AVATARS; n++) {
        std::string base = "avatar" + std::to_string(n) + "_";
        const float(*c)[3] = looks[n];
        ydwAddModel(w, base + ".y3c", figure,
                    {{"default", {0.87f, 0.7f, 0.56f}, 0.4f, false},
                     {"override", {c[0][0], c[0][1], c[0][2]}, 0.4f, false},
                     {"trousers", {c[1][0], c[1][1], c[1][2]}, 0.35f, false},
                     {"hair", {c[2][0], c[2][1], c[2][2]}, 0.3f, false}});
        w->packed.push_back({base + ".y3a", frames});
        w->packed.push_back({base + ".y3r", ranges});
        yaigRecord_t r;
        r.type = YM_ACTOR_SOLID;
        r.base = base + ".y3c";
        r.block = yaigSolidBlock(4, YM_SOLID_DEFAULT, YM_PLAY_IDLE, "", base + ".y3a");
        w->packed.push_back({base + ".yai", yaigRecord(r)});
    }
}
