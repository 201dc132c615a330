// Sky: dome and box geometry, colours at the sun positions that matter (noon, the horizon glow and
// its edges), stale colours after a setter, and the heading-only update.
#include <cmath>

#include <gtest/gtest.h>

#include "engine/content/y3dsky.h"
#include "engine/y3dcontext.h"

namespace {

struct Sky {
    Y3DSKY *sky = Y3D_SkyCreate(nullptr, nullptr, nullptr);
    ~Sky() { Y3D_SkyFree(sky); }
    const float *ring(int k, int i) const { return sky->dome->vertices[1 + 12 * (k - 1) + i].color; }
};

int vertexIndex(const Y3DMESH *m, const Y3DMESHVERTEX *v)
{
    return (int)(v - m->vertices);
}

TEST(Sky, DomeAndBoxGeometry)
{
    Sky s;
    ASSERT_NE(s.sky, nullptr);
    const Y3DMESH *dome = s.sky->dome;
    ASSERT_EQ(dome->vertexCount, 49u);
    ASSERT_EQ(dome->triangleCount, 94u);
    EXPECT_FLOAT_EQ(dome->vertices[0].pos[2], 25000.0f);
    // Ring 3 position 3 lies on +y at radius 80000, height 0; ring 4 is the lip below.
    EXPECT_NEAR(dome->vertices[1 + 24 + 3].pos[1], 80000.0f, 0.5f);
    EXPECT_NEAR(dome->vertices[1 + 24 + 3].pos[0], 0.0f, 0.5f);
    EXPECT_FLOAT_EQ(dome->vertices[1 + 36].pos[2], -2000.0f);
    // The fan triple (0, R1[0], R1[1]) is stored reversed; the bottom ones as given.
    const Y3DMESHTRI &fan = dome->triangles[0];
    EXPECT_EQ(vertexIndex(dome, fan.v[0]), 2);
    EXPECT_EQ(vertexIndex(dome, fan.v[1]), 1);
    EXPECT_EQ(vertexIndex(dome, fan.v[2]), 0);
    const Y3DMESHTRI &lastFan = dome->triangles[11];  // (0, R1[11], R1[0]) wraps
    EXPECT_EQ(vertexIndex(dome, lastFan.v[0]), 1);
    EXPECT_EQ(vertexIndex(dome, lastFan.v[1]), 12);
    const Y3DMESHTRI &bottom = dome->triangles[93];  // (R4[0], R4[10], R4[11])
    EXPECT_EQ(vertexIndex(dome, bottom.v[0]), 37);
    EXPECT_EQ(vertexIndex(dome, bottom.v[1]), 47);
    EXPECT_EQ(vertexIndex(dome, bottom.v[2]), 48);
    // Every face of the dome looks inwards, at the camera in the middle.
    for (uint32_t t = 0; t < 84; t++) {
        const Y3DMESHTRI &tri = dome->triangles[t];
        float c[3] = {0, 0, 0};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                c[j] += tri.v[i]->pos[j] / 3.0f;
        float inward = -(tri.normal[0] * c[0] + tri.normal[1] * c[1] + tri.normal[2] * c[2]);
        EXPECT_GT(inward, 0.0f) << "triangle " << t;
    }

    const Y3DMESH *box = s.sky->box;
    ASSERT_EQ(box->vertexCount, 12u);
    ASSERT_EQ(box->triangleCount, 20u);
    EXPECT_FLOAT_EQ(box->vertices[2].pos[0], 80000.0f);
    EXPECT_FLOAT_EQ(box->vertices[2].pos[1], 80000.0f);
    EXPECT_FLOAT_EQ(box->vertices[2].pos[2], -80000.0f);
    EXPECT_FLOAT_EQ(box->vertices[11].pos[0], -80000.0f);
    EXPECT_FLOAT_EQ(box->vertices[11].pos[2], 80000.0f);
    EXPECT_EQ(vertexIndex(box, box->triangles[2].v[0]), 10);

    EXPECT_EQ(s.sky->lowerClouds, nullptr);
    EXPECT_EQ(s.sky->upperClouds, nullptr);
    EXPECT_EQ(s.sky->sun, nullptr);
    EXPECT_EQ(s.sky->colorsValid, 0u);
}

TEST(Sky, CloudLayersLieFlatAtTheirHeights)
{
    Y3DMATERIAL *lower = Y3D_MaterialCreate(nullptr);
    Y3DMATERIAL *upper = Y3D_MaterialCreate(nullptr);
    Y3DSKY *sky = Y3D_SkyCreate(lower, upper, nullptr);
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(sky->lowerClouds, nullptr);
    ASSERT_NE(sky->upperClouds, nullptr);
    EXPECT_EQ(sky->sun, nullptr);
    for (uint32_t i = 0; i < sky->lowerClouds->vertexCount; i++) {
        EXPECT_NEAR(sky->lowerClouds->vertices[i].pos[2], 8000.0f, 0.01f);
        EXPECT_NEAR(sky->upperClouds->vertices[i].pos[2], 16000.0f, 0.01f);
    }
    EXPECT_NEAR(sky->lowerClouds->boxMax[0] - sky->lowerClouds->boxMin[0], 320000.0f, 1.0f);
    EXPECT_NEAR(sky->lowerClouds->boxMax[1] - sky->lowerClouds->boxMin[1], 320000.0f, 1.0f);
    EXPECT_EQ(sky->lowerClouds->triangles[0].material, lower);
    // Texture coordinates span twice the unit range.
    float maxU = 0.0f;
    for (uint32_t t = 0; t < sky->lowerClouds->triangleCount; t++)
        for (int c = 0; c < 3; c++)
            maxU = std::fmax(maxU, sky->lowerClouds->triangles[t].uv[c][0]);
    EXPECT_FLOAT_EQ(maxU, 2.0f);
    Y3D_SkyFree(sky);
    Y3D_MaterialFree(lower);
    Y3D_MaterialFree(upper);
}

TEST(Sky, NoonColoursAndClearColour)
{
    Sky s;
    Y3D_SkyUpdateColors(s.sky, 0.0f, 0.0f);
    EXPECT_EQ(s.sky->colorsValid, 1u);
    EXPECT_FLOAT_EQ(s.sky->sunColor[0], 0.9f);
    EXPECT_FLOAT_EQ(s.sky->ambientColor[2], 0.2f);
    EXPECT_FLOAT_EQ(s.sky->computedZenith[2], 0.9f);
    EXPECT_NEAR(s.sky->computedHorizon[0], 0.77f, 1e-6);
    EXPECT_NEAR(s.sky->sunDirection[2], 1.0f, 1e-6);
    // Apex takes the zenith colour; ring 3 and the lip the horizon colour, no glow at noon.
    EXPECT_FLOAT_EQ(s.sky->dome->vertices[0].color[2], 0.9f);
    EXPECT_NEAR(s.ring(3, 0)[0], 0.77f, 1e-6);
    EXPECT_FLOAT_EQ(s.ring(3, 0)[0], s.ring(3, 6)[0]);
    EXPECT_NEAR(s.ring(1, 4)[2], 0.9f - (0.9f - 0.77f) * 0.3f, 1e-6);
    EXPECT_EQ(Y3D_Context.clearColour, 0xFFC4C4C4u);  // 0.77 x 255
    EXPECT_NEAR(s.sky->box->vertices[3].color[1], 0.77f, 1e-6);
    EXPECT_FLOAT_EQ(s.sky->box->vertices[9].color[2], 0.9f);
}

TEST(Sky, HorizonGlowAndItsEdges)
{
    Sky s;
    Y3D_SkySetHorizonColor(s.sky, 0.3f, 0.3f, 0.3f);
    Y3D_SkyUpdateColors(s.sky, 0.0f, 900.0f);
    // The glow is the difference between ring position 0 and the glow-free position 6.
    EXPECT_NEAR(s.ring(3, 0)[0] - s.ring(3, 6)[0], 0.4f, 1e-5);
    EXPECT_NEAR(s.ring(3, 0)[1] - s.ring(3, 6)[1], 100.0f / 350.0f, 1e-5);
    EXPECT_NEAR(s.ring(3, 0)[2] - s.ring(3, 6)[2], 0.0f, 1e-6);
    EXPECT_NEAR(s.ring(2, 0)[0] - s.ring(2, 6)[0], 0.5f, 1e-5);
    EXPECT_NEAR(s.ring(2, 0)[1] - s.ring(2, 6)[1], 0.25f, 1e-5);
    EXPECT_NEAR(s.ring(3, 3)[0] - s.ring(3, 6)[0], 0.4f * 0.5f, 1e-5);   // f = 3/6
    EXPECT_NEAR(s.ring(3, 11)[0] - s.ring(3, 6)[0], 0.4f * 5 / 6, 1e-5);  // rising again
    EXPECT_NEAR(s.sky->sunDirection[0], 1.0f, 1e-6);

    for (float z : {800.0f, 1000.0f}) {
        Y3D_SkyUpdateColors(s.sky, 0.0f, z);
        EXPECT_FLOAT_EQ(s.ring(3, 0)[0], s.ring(3, 6)[0]) << z;
        EXPECT_FLOAT_EQ(s.ring(2, 0)[1], s.ring(2, 6)[1]) << z;
    }
}

TEST(Sky, SettersMakeColoursStaleAndHeadingAloneDoesNotRecolour)
{
    Sky s;
    Y3D_SkyUpdateColors(s.sky, 0.0f, 300.0f);
    Y3D_SkySetHorizonColor(s.sky, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(s.sky->colorsValid, 0u);
    Y3D_SkyUpdateColors(s.sky, 0.0f, 300.0f);  // same angle, but stale
    EXPECT_EQ(Y3D_Context.clearColour, 0xFF000000u);

    // Same zenith angle, new heading: the sun direction and the heading move, the colours stay.
    s.sky->dome->vertices[0].color[0] = 0.123f;
    Y3D_SkyUpdateColors(s.sky, 900.0f, 300.0f);
    EXPECT_FLOAT_EQ(s.sky->dome->vertices[0].color[0], 0.123f);
    EXPECT_FLOAT_EQ(s.sky->heading, 900.0f);  // kept, so the next draw turns the dome
    float sz = std::sin(300.0f * 0.0017453292f);
    EXPECT_NEAR(s.sky->sunDirection[0], 0.0f, 1e-6);
    EXPECT_NEAR(s.sky->sunDirection[1], sz, 1e-6);

    // A night sun darkens everything but keeps the brightness floor.
    Y3D_SkySetZenithColor(s.sky, 1.0f, 1.0f, 1.0f);
    Y3D_SkyUpdateColors(s.sky, 0.0f, 1800.0f);
    EXPECT_NEAR(s.sky->computedZenith[0], 0.15f, 1e-4);
    EXPECT_NEAR(s.sky->sunColor[0], 0.0f, 1e-6);
}

TEST(Sky, NullArgumentsDoNothing)
{
    Y3D_SkyUpdateColors(nullptr, 0, 0);
    Y3D_SkySetZenithColor(nullptr, 1, 1, 1);
    Y3D_SkyDraw(nullptr, nullptr, 1, 0);
    Sky s;
    Y3D_SkyDraw(s.sky, nullptr, 1, 0);
    Y3D_SkyDrawDome(s.sky, nullptr, 1);
    EXPECT_EQ(s.sky->colorsValid, 0u);
    Y3D_SkyFree(nullptr);
}

}  // namespace
