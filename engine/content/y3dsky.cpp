// The world's sky: dome and box geometry built once, colours recomputed only when the sun's
// zenith angle or a set colour changes, and drawing at a fixed far depth around the camera.
#include "engine/content/y3dsky.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/y3dframe.h"
#include "engine/y3dmeshbuild.h"
#include "engine/y3dmeshrender.h"
#include "engine/y3dstate.h"

// Every sky vertex lands here, behind whatever the frame draws later.
#define SKY_DEPTH 0.9999771f
#define TENTH_TO_RAD 0.0017453292f

// Ring k (1..4) of the dome: radius and height.
static const float s_RingRadius[4] = {50000.0f, 70000.0f, 80000.0f, 50000.0f};
// Heights are relative to the eye, because the dome is moved to the camera. Ring 3 lies level with
// it; ring 4 drops below and draws in, so that the flat cap closes the dome under the horizon.
static const float s_RingHeight[4] = {20000.0f, 8000.0f, 0.0f, -2000.0f};

// Vertex index of ring k (1..4), position i (taken modulo 12).
static int s_Ring(int k, int i)
{
    // Vertex 0 is the apex, so the rings start at 1; ring 4 position 11 is 1 + 36 + 11 = 48, the
    // last of the 49. Position 12 becomes 0, so that a strip using i + 1 closes on itself.
    return 1 + 12 * (k - 1) + (i % 12);
}

// The 84 upper triangles of the dome as vertex triples: the apex fan, then two per band and
// position. Filled once; each triple (a, b, c) goes into the mesh as c, b, a.
static int s_DomeTable[84][3];
static int s_DomeTableReady = 0;

static void s_FillDomeTable(void)
{
    if (s_DomeTableReady)
        return;
    int n = 0;
    for (int i = 0; i < 12; i++) {
        s_DomeTable[n][0] = 0;
        s_DomeTable[n][1] = s_Ring(1, i);
        s_DomeTable[n][2] = s_Ring(1, i + 1);
        n++;
    }
    // Each band between two rings is 12 four-sided patches cut along the diagonal from (k, i + 1)
    // to (k + 1, i). For k = 1, i = 0 the triples are 1, 13, 2 and 2, 13, 14. With the fan this
    // makes 12 + 3 * 24 = 84.
    for (int k = 1; k <= 3; k++) {
        for (int i = 0; i < 12; i++) {
            s_DomeTable[n][0] = s_Ring(k, i);
            s_DomeTable[n][1] = s_Ring(k + 1, i);
            s_DomeTable[n][2] = s_Ring(k, i + 1);
            n++;
            s_DomeTable[n][0] = s_Ring(k, i + 1);
            s_DomeTable[n][1] = s_Ring(k + 1, i);
            s_DomeTable[n][2] = s_Ring(k + 1, i + 1);
            n++;
        }
    }
    s_DomeTableReady = 1;
}

// Vertices 0..3 are the bottom layer, 4..7 the middle and 8..11 the top, in the corner order of
// s_BuildBox. Two triangles close the bottom, two the top, and 16 make the walls in two storeys,
// so that the middle layer can carry a colour.
static const int s_BoxTriangles[20][3] = {
    {0, 1, 2},  {0, 2, 3},  {10, 9, 8}, {10, 8, 11}, {0, 4, 5},  {0, 5, 1},  {4, 8, 9},
    {4, 9, 5},  {1, 5, 6},  {1, 6, 2},  {5, 9, 10},  {5, 10, 6}, {3, 2, 6},  {3, 6, 7},
    {7, 6, 10}, {7, 10, 11}, {0, 3, 7}, {0, 7, 4},   {4, 7, 11}, {4, 11, 8},
};

static void s_SetTriangle(Y3DMESH *mesh, int index, int a, int b, int c, Y3DMATERIAL *material)
{
    Y3DMESHTRI *t = &mesh->triangles[index];
    t->v[0] = &mesh->vertices[a];
    t->v[1] = &mesh->vertices[b];
    t->v[2] = &mesh->vertices[c];
    std::memset(t->uv, 0, sizeof(t->uv));
    t->material = material;
}

static void s_SetVertex(Y3DMESH *mesh, int index, float x, float y, float z)
{
    mesh->vertices[index].pos[0] = x;
    mesh->vertices[index].pos[1] = y;
    mesh->vertices[index].pos[2] = z;
}

static Y3DMESH *s_BuildDome(Y3DMATERIAL *material)
{
    Y3DMESH *mesh = Y3D_MeshCreate(49, 94);
    if (!mesh)
        return nullptr;
    s_FillDomeTable();
    s_SetVertex(mesh, 0, 0.0f, 0.0f, 25000.0f);
    for (int k = 1; k <= 4; k++) {
        for (int i = 0; i < 12; i++) {
            float a = (float)i * 30.0f * 0.017453292f;
            s_SetVertex(mesh, s_Ring(k, i), s_RingRadius[k - 1] * std::cos(a),
                        s_RingRadius[k - 1] * std::sin(a), s_RingHeight[k - 1]);
        }
    }
    // Reversing each triple makes the triangles run counter-clockwise as seen from inside, where
    // the camera is; the cap below has that winding already.
    for (int n = 0; n < 84; n++)
        s_SetTriangle(mesh, n, s_DomeTable[n][2], s_DomeTable[n][1], s_DomeTable[n][0], material);
    for (int j = 1; j <= 10; j++)
        s_SetTriangle(mesh, 84 + j - 1, s_Ring(4, 0), s_Ring(4, j), s_Ring(4, j + 1), material);
    Y3D_MeshComputeBounds(mesh);
    Y3D_MeshComputeNormals(mesh);
    return mesh;
}

static Y3DMESH *s_BuildBox(Y3DMATERIAL *material)
{
    Y3DMESH *mesh = Y3D_MeshCreate(12, 20);
    if (!mesh)
        return nullptr;
    static const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int layer = 0; layer < 3; layer++)
        for (int c = 0; c < 4; c++)
            s_SetVertex(mesh, layer * 4 + c, corner[c][0] * 80000.0f, corner[c][1] * 80000.0f,
                        (float)(layer - 1) * 80000.0f);
    for (int n = 0; n < 20; n++)
        s_SetTriangle(mesh, n, s_BoxTriangles[n][0], s_BoxTriangles[n][1], s_BoxTriangles[n][2],
                      material);
    Y3D_MeshComputeBounds(mesh);
    Y3D_MeshComputeNormals(mesh);
    return mesh;
}

// A flat 2x2 cloud grid, 320000 across, lying at the given height with its texture repeated twice.
static Y3DMESH *s_BuildCloudLayer(Y3DMATERIAL *material, float height)
{
    Y3DMESH *mesh = Y3D_MeshBuildGrid(nullptr, material, 2, 2, 320000.0f, 320000.0f);
    if (!mesh)
        return nullptr;
    Y3DMATRIX m;
    // Turning by 90 degrees comes before lifting; in the other order the height would be turned
    // sideways too. Normals and bounds come last, from the final positions.
    ygMatrixRotationX(m, 900.0f);
    Y3D_MeshTransform(mesh, m);
    Y3D_MeshTranslate(mesh, 0.0f, 0.0f, height);
    Y3D_MeshScaleUV(mesh, 2.0f, 0.0f, 2.0f, 0.0f);
    Y3D_MeshComputeNormals(mesh);
    Y3D_MeshComputeBounds(mesh);
    return mesh;
}

static Y3DMESH *s_BuildSunQuad(Y3DMATERIAL *material)
{
    Y3DMESH *mesh = Y3D_MeshBuildGrid(nullptr, material, 1, 1, 64.0f, 64.0f);
    if (!mesh)
        return nullptr;
    Y3DMATRIX m;
    ygMatrixRotationZ(m, -900.0f);
    Y3D_MeshTransform(mesh, m);
    Y3D_MeshTranslate(mesh, 2048.0f, 0.0f, 0.0f);
    Y3D_MeshComputeNormals(mesh);
    Y3D_MeshComputeBounds(mesh);
    return mesh;
}

Y3DSKY *Y3D_SkyCreate(Y3DMATERIAL *lowerClouds, Y3DMATERIAL *upperClouds, Y3DMATERIAL *sun)
{
    Y3DSKY *sky = (Y3DSKY *)std::calloc(1, sizeof(Y3DSKY));
    if (!sky)
        return nullptr;
    // This lies outside the real range of 0 to 1800. A draw before the first Y3D_SkyUpdateColors
    // still computes with it: the light falls to 0 and the zenith to 0.15 of its colour, a night
    // sky.
    sky->zenithAngle = 99999.0f;
    const float zenith[3] = {0.6f, 0.6f, 0.9f};
    const float horizon[3] = {0.7f, 0.7f, 0.7f};
    std::memcpy(sky->zenithColor, zenith, sizeof(zenith));
    std::memcpy(sky->horizonColor, horizon, sizeof(horizon));
    sky->material = Y3D_MaterialCreate(nullptr);
    sky->dome = s_BuildDome(sky->material);
    sky->box = s_BuildBox(sky->material);
    // One test serves all three. The builders only store the material pointer, so they can run
    // before it is checked, and Y3D_SkyFree releases the parts that were made.
    if (!sky->material || !sky->dome || !sky->box) {
        Y3D_SkyFree(sky);
        return nullptr;
    }
    // The optional meshes are not tested: if one cannot be built its pointer stays null, and a
    // missing cloud layer is left out by Y3D_SkyDraw.
    if (sun)
        sky->sun = s_BuildSunQuad(sun);
    if (lowerClouds)
        sky->lowerClouds = s_BuildCloudLayer(lowerClouds, 8000.0f);
    if (upperClouds)
        sky->upperClouds = s_BuildCloudLayer(upperClouds, 16000.0f);
    return sky;
}

void Y3D_SkyFree(Y3DSKY *sky)
{
    if (!sky)
        return;
    Y3D_MeshFree(sky->dome);
    Y3D_MeshFree(sky->box);
    Y3D_MeshFree(sky->sun);
    Y3D_MeshFree(sky->lowerClouds);
    Y3D_MeshFree(sky->upperClouds);
    Y3D_MaterialFree(sky->material);
    std::free(sky);
}

void Y3D_SkySetZenithColor(Y3DSKY *sky, float r, float g, float b)
{
    if (!sky)
        return;
    sky->zenithColor[0] = r;
    sky->zenithColor[1] = g;
    sky->zenithColor[2] = b;
    sky->colorsValid = 0;
}

void Y3D_SkySetHorizonColor(Y3DSKY *sky, float r, float g, float b)
{
    if (!sky)
        return;
    sky->horizonColor[0] = r;
    sky->horizonColor[1] = g;
    sky->horizonColor[2] = b;
    sky->colorsValid = 0;
}

static float s_Clamp01(float v)
{
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

static void s_SetColor(Y3DMESHVERTEX *v, const float *c)
{
    for (int i = 0; i < 3; i++)
        v->color[i] = s_Clamp01(c[i]);
}

void Y3D_SkyUpdateColors(Y3DSKY *sky, float heading, float zenithAngle)
{
    if (!sky)
        return;
    float zr = zenithAngle * TENTH_TO_RAD;
    float hr = heading * TENTH_TO_RAD;
    sky->sunDirection[0] = std::sin(zr) * std::cos(hr);
    sky->sunDirection[1] = std::sin(zr) * std::sin(hr);
    sky->sunDirection[2] = std::cos(zr);
    // The heading is kept on every call: the dome must turn with the sun even when its height
    // stays the same (morning and evening share zenith angles on opposite headings).
    sky->heading = heading;
    if (sky->colorsValid && zenithAngle == sky->zenithAngle)
        return;
    sky->zenithAngle = zenithAngle;
    sky->colorsValid = 1;

    // The fade uses the 8th and 10th powers of the angle in radians, so the light stays near full
    // while the sun is high and drops around the horizon: s is 0.9997 at 450, about 0.75 at 900
    // and underflows to 0 at 1800.
    float q = zr * zr;
    float e8 = q * q * q * q;
    float s = std::pow(1.1f, -(e8 * q) / 30.0f);
    float a = 0.2f * s;
    float d = 0.9f * s;
    if (a < 0.0f)
        a = 0.0f;
    if (d < 0.0f)
        d = 0.0f;
    float e = std::pow(1.2f, -e8 / 20.0f) * 0.85f + 0.15f;
    if (e < 0.1f)
        e = 0.1f;
    for (int i = 0; i < 3; i++) {
        sky->sunColor[i] = d;
        sky->ambientColor[i] = a;
    }
    float Z[3], H[3];
    for (int i = 0; i < 3; i++) {
        Z[i] = e * sky->zenithColor[i];
        // The horizon follows the total light: 1.1 at noon, so the default 0.7 becomes 0.77, and 0
        // deep in the night, which leaves it black. Values above 1 are clamped only when stored.
        H[i] = (d + a) * sky->horizonColor[i];
    }

    // The glow of a low sun, strongest on the dome's angle-0 side.
    float T1[3] = {0, 0, 0}, T2[3] = {0, 0, 0};
    // t rises from 0 at 800 to 100 at 900 and falls back to 0 at 1000. At its peak T1 adds 0.4 red
    // and 0.29 green, T2 0.5 and 0.25; blue gets nothing, so the glow is orange.
    if (zenithAngle > 800.0f && zenithAngle < 1000.0f) {
        float t = 100.0f - std::fabs(900.0f - zenithAngle);
        T1[0] = t / 250.0f;
        T1[1] = t / 350.0f;
        T2[0] = t / 200.0f;
        T2[1] = t / 400.0f;
    }

    Y3DMESHVERTEX *v = sky->dome->vertices;
    s_SetColor(&v[0], Z);
    for (int i = 0; i < 12; i++) {
        // f is 1 at position 0, 0 at position 6 opposite, and 5/6 at both 1 and 11, so the glow
        // fades evenly to either side of the sun.
        float f = (float)std::abs(6 - i) / 6.0f;
        float c[3];
        // Downwards the colour moves from zenith to horizon: ring 1 is 30 percent there, ring 2 90
        // percent, ring 3 all the way. Only rings 2 and 3 get the glow; ring 4, below eye level,
        // is plain horizon.
        for (int j = 0; j < 3; j++)
            c[j] = Z[j] - (Z[j] - H[j]) * 0.3f;
        s_SetColor(&v[s_Ring(1, i)], c);
        for (int j = 0; j < 3; j++)
            c[j] = Z[j] - (Z[j] - H[j]) * 0.9f + f * T2[j];
        s_SetColor(&v[s_Ring(2, i)], c);
        for (int j = 0; j < 3; j++)
            c[j] = H[j] + f * T1[j];
        s_SetColor(&v[s_Ring(3, i)], c);
        s_SetColor(&v[s_Ring(4, i)], H);
    }

    for (int i = 0; i < 3; i++) {
        sky->computedZenith[i] = s_Clamp01(Z[i]);
        sky->computedHorizon[i] = s_Clamp01(H[i]);
    }
    Y3D_SetClearColor(sky->computedHorizon[0], sky->computedHorizon[1], sky->computedHorizon[2]);
    // The box has no glow: its lower two layers take the horizon colour and the top one the zenith
    // colour, so the blend runs over the upper half of the walls.
    for (int i = 0; i < 8; i++)
        s_SetColor(&sky->box->vertices[i], sky->computedHorizon);
    for (int i = 8; i < 12; i++)
        s_SetColor(&sky->box->vertices[i], sky->computedZenith);
}

// Draws one mesh centred on the camera, turned about z by the given angle.
static void s_DrawCentred(Y3DMESH *mesh, Y3DCAMERA *camera, float turn)
{
    static Y3DXFORM xf;
    Y3DMATRIX t, r;
    ygMatrixTranslation(t, camera->position[0], camera->position[1], camera->position[2]);
    ygMatrixRotationZ(r, turn);
    ygMatrixMultiply(t, r, xf.object);
    Y3D_MeshDrawFixedDepth(mesh, camera, &xf, SKY_DEPTH, 1.0f);
}

void Y3D_SkyDraw(Y3DSKY *sky, Y3DCAMERA *camera, int clouds, int box)
{
    if (!sky || !camera)
        return;
    if (!sky->colorsValid)
        Y3D_SkyUpdateColors(sky, sky->heading, sky->zenithAngle);
    // The box has the same colours all round and needs no turn; the dome's glow must face the sun.
    s_DrawCentred(box ? sky->box : sky->dome, camera, box ? 0.0f : sky->heading);
    if (!clouds)
        return;
    if (!sky->sun && !sky->lowerClouds && !sky->upperClouds)
        return;
    Y3D_BeginTranslucent();
    if (sky->lowerClouds || sky->upperClouds) {
        // The layers keep their world heights and follow the camera only horizontally.
        static Y3DXFORM xf;
        ygMatrixTranslation(xf.object, camera->position[0], camera->position[1], 0.0f);
        // Both layers are drawn at the same fixed depth, so depth cannot sort them; the higher one
        // goes first for the lower one to blend over it.
        if (sky->upperClouds)
            Y3D_MeshDrawFixedDepth(sky->upperClouds, camera, &xf, SKY_DEPTH, 1.0f);
        if (sky->lowerClouds)
            Y3D_MeshDrawFixedDepth(sky->lowerClouds, camera, &xf, SKY_DEPTH, 1.0f);
    }
    Y3D_EndTranslucent();
}

void Y3D_SkyDrawDome(Y3DSKY *sky, Y3DCAMERA *camera, int enable)
{
    if (!sky || !camera || !enable)
        return;
    if (!sky->colorsValid)
        Y3D_SkyUpdateColors(sky, sky->heading, sky->zenithAngle);
    s_DrawCentred(sky->dome, camera, sky->heading);
}
