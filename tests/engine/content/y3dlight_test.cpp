// Lights: defaults, the move into mesh space per type, and the per-vertex contribution table
// (facing, two-sided, range, shine threshold, brighter part wins, channel limit, off).
#include "engine/content/y3dlight.h"

#include <gtest/gtest.h>

namespace {

// A transform whose object matrix turns 90 degrees about z and then moves by (10, 0, 0).
Y3DXFORM turnedXform()
{
    // Both arrays are laid out row by row with the translation in the fourth column, and they must
    // stay exact inverses of each other. Mesh (1, 2, 3) goes to world (8, 1, 3), and the inverse
    // brings that back to (1, 10 - 8, 3). A change to one needs the matching change to the other.
    Y3DXFORM x = {};
    // object: mesh (a, b, c) -> world (10 - b, a, c)
    const float object[16] = {0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // inverse: world (x, y, z) -> mesh (y, 10 - x, z)
    const float inverse[12] = {0, 1, 0, 0, -1, 0, 0, 10, 0, 0, 1, 0};
    for (int i = 0; i < 16; i++)
        x.object[i] = object[i];
    for (int i = 0; i < 12; i++)
        x.inverse[i] = inverse[i];
    return x;
}

// Makes mesh and world coordinates coincide by filling the diagonal of the inverse. The object
// matrix stays all zero, so the tests that use this transform rest on the world-to-mesh direction
// alone.
Y3DXFORM identityXform()
{
    Y3DXFORM x = {};
    x.inverse[0] = x.inverse[5] = x.inverse[10] = 1.0f;
    return x;
}

// Compares with an absolute tolerance of 0.001 per component, which leaves room for rounded table
// inputs such as 173.205. A failure does not stop the test, so the label has to tell which case it
// came from.
void expectVec(const float *v, float x, float y, float z, const char *what)
{
    EXPECT_NEAR(v[0], x, 1e-3f) << what;
    EXPECT_NEAR(v[1], y, 1e-3f) << what;
    EXPECT_NEAR(v[2], z, 1e-3f) << what;
}

TEST(Y3DLight, CreateGivesTheDefaults)
{
    Y3DLIGHT *l = Y3D_LightCreate(Y3D_LIGHT_POINT);
    ASSERT_NE(l, nullptr);
    // The literal pins the number behind the constant, because the contribution table below gives
    // its light types as plain numbers.
    EXPECT_EQ(l->type, 1);
    EXPECT_EQ(l->on, 1);
    expectVec(l->color, 1, 1, 1, "colour");
    expectVec(l->position, 0, 0, 200, "position");
    expectVec(l->direction, 0, 0, -1, "direction");
    expectVec(l->target, 0, 0, 0, "target");
    EXPECT_EQ(l->range, 100.0f);
    Y3D_LightFree(l);
    // Freeing null has to be accepted without a fault.
    Y3D_LightFree(nullptr);
}

TEST(Y3DLight, TransformPerType)
{
    Y3DXFORM xf = turnedXform();
    struct Case {
        int type;
        float pos[3], target[3];
        float meshPos[3], meshDir[3];
    } cases[] = {
        // directional kinds: direction from the target to the position, in mesh space
        {Y3D_LIGHT_DIRECTIONAL, {10, 0, 200}, {10, 0, 0}, {0, 0, 200}, {0, 0, 1}},
        {Y3D_LIGHT_DARK, {10, 3, 0}, {10, 0, 0}, {3, 0, 0}, {1, 0, 0}},
        {Y3D_LIGHT_TWOSIDED, {0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 1, 0}},
        // from the mesh origin to the light's mesh position, translation included
        {Y3D_LIGHT_FROMORIGIN, {10, 5, 0}, {0, 0, 0}, {5, 0, 0}, {1, 0, 0}},
        // the point light moves too, so its distance to a vertex is a mesh-space distance
        {Y3D_LIGHT_POINT, {10, 0, 7}, {0, 0, 0}, {0, 0, 7}, {0, 0, 1}},
    };
    // The rows can tell a wrong formula apart. World (10, 5, 0) becomes mesh (5, 10 - 10, 0) = (5,
    // 0, 0), so the from-origin light points along +x. Without the translation it would be (5,
    // -10, 0), and measured from its target, which lands on mesh (0, 10, 0), the direction would
    // also tilt towards -y.
    for (const Case &c : cases) {
        Y3DLIGHT *l = Y3D_LightCreate(c.type);
        for (int k = 0; k < 3; k++) {
            l->position[k] = c.pos[k];
            l->target[k] = c.target[k];
        }
        Y3D_LightTransform(l, &xf);
        std::string what = "type " + std::to_string(c.type);
        expectVec(l->meshPosition, c.meshPos[0], c.meshPos[1], c.meshPos[2], what.c_str());
        expectVec(l->meshDirection, c.meshDir[0], c.meshDir[1], c.meshDir[2], what.c_str());
        Y3D_LightFree(l);
    }
}

TEST(Y3DLight, OffOrUnknownLightIsNotTransformed)
{
    Y3DXFORM xf = turnedXform();
    // Type 0 is a known type that gets switched off below, while 5 and -1 stay on but match no
    // light type. Creation must still return a usable light for those two. The default position
    // (0, 0, 200) would become mesh (0, 10, 200), so zeros afterwards show that nothing was
    // written.
    for (int type : {0, 5, -1}) {
        Y3DLIGHT *l = Y3D_LightCreate(type);
        l->on = type == 0 ? 0 : 1;
        Y3D_LightTransform(l, &xf);
        expectVec(l->meshPosition, 0, 0, 0, "position untouched");
        expectVec(l->meshDirection, 0, 0, 0, "direction untouched");
        Y3D_LightFree(l);
    }
    Y3D_LightTransform(nullptr, &xf);
}

// One vertex at the origin with normal +z, lit by one white light placed through the transform.
struct LightCase {
    const char *name;
    int type;
    float pos[3];             // world (= mesh) position; target is the origin
    // Matters for the point rows: at distance 50 of 100 the diffuse part is halved, so 0.1 + 0.5 *
    // 0.5 = 0.35.
    float range;
    float diffuse[3], specular[3];
    float shine;
    // When false, a null eye is passed, which is a valid call: a head-on light then gives its full
    // specular colour, as in 0.1 + 0.8 = 0.9.
    bool withEye;
    float eye[3];
    float start;              // every channel of the accumulator before
    float color[3];           // light colour
    int on;
    // Expected accumulator after the call, that is start plus one part, diffuse or specular, with
    // each channel capped at 1. The part is chosen for the whole colour, not per channel: in the
    // tie row diffuse (.5, .25, .25) wins complete, where a per-channel maximum would give .5 in
    // green as well.
    float want[3];
};

TEST(Y3DLight, VertexContributionTable)
{
    const LightCase cases[] = {
        {"directional facing", 0, {0, 0, 200}, 100, {.5f, .5f, .5f}, {0, 0, 0}, 0, false, {}, .1f, {1, 1, 1}, 1,
         {.6f, .6f, .6f}},
        {"directional facing away adds nothing", 0, {0, 0, -200}, 100, {.5f, .5f, .5f}, {1, 1, 1}, 1, false, {}, .1f,
         {1, 1, 1}, 1, {.1f, .1f, .1f}},
        {"directional at 60 degrees", 0, {0, 173.205f, 100}, 100, {1, 1, 1}, {0, 0, 0}, 0, false, {}, 0, {1, 1, 1},
         1, {.5f, .5f, .5f}},
        {"two-sided from above", 4, {0, 0, 200}, 100, {.5f, .5f, .5f}, {0, 0, 0}, 0, false, {}, .1f, {1, 1, 1}, 1,
         {.6f, .6f, .6f}},
        {"two-sided from below lights alike", 4, {0, 0, -200}, 100, {.5f, .5f, .5f}, {0, 0, 0}, 0, false, {}, .1f,
         {1, 1, 1}, 1, {.6f, .6f, .6f}},
        {"type 2 adds nothing", 2, {0, 0, 200}, 100, {.5f, .5f, .5f}, {1, 1, 1}, 1, false, {}, .1f, {1, 1, 1}, 1,
         {.1f, .1f, .1f}},
        {"from-origin light above", 3, {0, 0, 200}, 100, {.5f, .5f, .5f}, {0, 0, 0}, 0, false, {}, .1f, {1, 1, 1}, 1,
         {.6f, .6f, .6f}},
        {"from-origin light below", 3, {0, 0, -200}, 100, {.5f, .5f, .5f}, {0, 0, 0}, 0, false, {}, .1f, {1, 1, 1},
         1, {.1f, .1f, .1f}},
        {"point at half range", 1, {0, 0, 50}, 100, {.5f, .5f, .5f}, {0, 0, 0}, 0, false, {}, .1f, {1, .5f, 0}, 1,
         {.35f, .225f, .1f}},
        {"point below lights the far side too", 1, {0, 0, -50}, 100, {.5f, .5f, .5f}, {0, 0, 0}, 0, false, {}, .1f,
         {1, 1, 1}, 1, {.35f, .35f, .35f}},
        // at exactly the range: no diffuse light, yet not rejected (the specular part shows)
        {"point at its range keeps specular", 1, {60, 0, 80}, 100, {.5f, .5f, .5f}, {1, 1, 1}, .6f, true, {-1, 0, 0},
         .1f, {1, 1, 1}, 1, {.7f, .7f, .7f}},
        {"point beyond its range adds nothing", 1, {60.6f, 0, 80.8f}, 100, {.5f, .5f, .5f}, {1, 1, 1}, .6f, true,
         {-1, 0, 0}, .1f, {1, 1, 1}, 1, {.1f, .1f, .1f}},
        {"point with range 0 adds nothing", 1, {0, 0, 1}, 0, {.5f, .5f, .5f}, {0, 0, 0}, 0, false, {}, .1f, {1, 1, 1},
         1, {.1f, .1f, .1f}},
        {"shine 0.5 has no specular part", 0, {0, 0, 200}, 100, {.5f, .5f, .5f}, {.8f, .8f, .8f}, .5f, false, {}, .1f,
         {1, 1, 1}, 1, {.6f, .6f, .6f}},
        {"shine 0.6 brighter specular replaces diffuse", 0, {0, 0, 200}, 100, {.5f, .5f, .5f}, {.8f, .8f, .8f}, .6f,
         false, {}, .1f, {1, 1, 1}, 1, {.9f, .9f, .9f}},
        {"tie takes the diffuse part", 0, {0, 0, 200}, 100, {.5f, .25f, .25f}, {.25f, .5f, .25f}, .6f, false, {}, 0,
         {1, 1, 1}, 1, {.5f, .25f, .25f}},
        // L = (0.6, 0, 0.8): d = 0.8, (d N - L) . E = (-0.6, 0, 0) . (-1, 0, 0) = 0.6
        {"specular from the eye direction", 0, {60, 0, 80}, 100, {.25f, .25f, .25f}, {1, .5f, 0}, .6f, true,
         {-1, 0, 0}, 0, {1, 1, 1}, 1, {.6f, .3f, 0}},
        {"eye along the normal sees no specular", 0, {0, 0, 200}, 100, {.25f, .25f, .25f}, {1, 1, 1}, .6f,
         true, {0, 0, 1}, 0, {1, 1, 1}, 1, {.25f, .25f, .25f}},
        {"channels stop at 1.0", 0, {0, 0, 200}, 100, {.5f, .05f, .5f}, {0, 0, 0}, 0, false, {}, .9f, {1, 1, 1}, 1,
         {1, .95f, 1}},
        {"a light that is off adds nothing", 0, {0, 0, 200}, 100, {.5f, .5f, .5f}, {0, 0, 0}, 0, false, {}, .1f,
         {1, 1, 1}, 0, {.1f, .1f, .1f}},
    };
    const float position[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
    Y3DXFORM xf = identityXform();
    // One material serves all rows, so the loop has to set each material field a row depends on;
    // otherwise a value would carry over from the row before.
    Y3DMATERIAL *m = Y3D_MaterialCreate(nullptr);
    ASSERT_NE(m, nullptr);
    for (const LightCase &c : cases) {
        // A fresh light per row keeps the default target at the origin, which the directional rows
        // rely on, and starts with no mesh-space values left from another row.
        Y3DLIGHT *l = Y3D_LightCreate(c.type);
        for (int k = 0; k < 3; k++) {
            l->position[k] = c.pos[k];
            l->color[k] = c.color[k];
            m->diffuse[k] = c.diffuse[k];
            m->specular[k] = c.specular[k];
        }
        l->range = c.range;
        l->on = c.on;
        m->shine = c.shine;
        // Has to come after the position and the on switch are set and before the vertices are
        // lit, since it derives the mesh-space position and direction from them and skips a light
        // that is off.
        Y3D_LightTransform(l, &xf);
        float colour[3] = {c.start, c.start, c.start};
        Y3D_LightVertices(l, m, position, normal, c.withEye ? c.eye : nullptr, colour);
        expectVec(colour, c.want[0], c.want[1], c.want[2], c.name);
        Y3D_LightFree(l);
    }
    Y3D_MaterialFree(m);
}

TEST(Y3DLight, MissingPiecesChangeNothing)
{
    // With default light and material this is a white light at (0, 0, 200) shining straight onto
    // the +z normal, so a complete call is sure to change the colour.
    Y3DLIGHT *l = Y3D_LightCreate(Y3D_LIGHT_DIRECTIONAL);
    Y3DMATERIAL *m = Y3D_MaterialCreate(nullptr);
    Y3DXFORM xf = identityXform();
    Y3D_LightTransform(l, &xf);
    const float p[3] = {0, 0, 0}, n[3] = {0, 0, 1};
    float colour[3] = {.2f, .2f, .2f};
    // Light, material and accumulator are left out in turn. The null eye in these calls is not a
    // missing piece, as the complete call below passes it too.
    Y3D_LightVertices(nullptr, m, p, n, nullptr, colour);
    Y3D_LightVertices(l, nullptr, p, n, nullptr, colour);
    Y3D_LightVertices(l, m, p, n, nullptr, nullptr);
    expectVec(colour, .2f, .2f, .2f, "untouched");
    Y3D_LightVertices(l, m, p, n, nullptr, colour);   // and the same call with everything lights
    // 0.2 plus a full diffuse 1.0 is capped at 1, which shows that the null arguments, and not the
    // setup, kept the colour at 0.2 before.
    expectVec(colour, 1, 1, 1, "lit");
    Y3D_MaterialFree(m);
    Y3D_LightFree(l);
}

}   // namespace
