// Frustum and user-plane clipping over the shared workspace: the worked examples, boundary rules,
// which arrays hold a result, untouched streams, and interpolation that agrees with the position.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/y3dclip.h"
#include "engine/y3dclipplane.h"

namespace {

// Exercises the polygon clippers, which share one global workspace, Y3D_ClipWork. Each vertex
// stream there has two pointer arrays, `a` and `b`, with cursors for where to read, where to write
// and where the next made record goes. Polygon::load resets the workspace and points `a` at the
// caller's records; a clip then leaves its result behind `in`, and the tests read it from there.
// One pass over a plane swaps the two arrays, so the number of passes decides which one holds the
// result. Tables of clipper variants let one test body check how each treats the streams it
// carries and those it does not.
typedef int (*Clipper)(int);
typedef int (*UserClipper)(int, int);

struct NamedClipper {
    const char *name;
    Clipper fn;
    unsigned streams;  // 1 tex, 2 tex2, 4 diffuse, 8 specular
    // Set for the variant that skips the far plane. It makes five passes instead of six, so an
    // inside polygon ends in `b` and not in `a`.
    bool noFar;
};

// The mask is a sum of the bits above: 5 is tex and diffuse, 7 adds tex2, and 15 adds specular.
// Position is carried by all of them and has no bit.
const NamedClipper kClippers[] = {
    {"Plain", Y3D_ClipPolygonPlain, 0, false},
    {"Color", Y3D_ClipPolygonColor, 4, false},
    {"Textured", Y3D_ClipPolygonTextured, 1, false},
    {"Polygon", Y3D_ClipPolygon, 5, false},
    {"NoFar", Y3D_ClipPolygonNoFar, 5, true},
    {"Terrain", Y3D_ClipPolygonTerrain, 3, false},
    {"World", Y3D_ClipPolygonWorld, 7, false},
    {"Model", Y3D_ClipPolygonModel, 15, false},
};

struct NamedUserClipper {
    const char *name;
    // Takes the index of a stored plane, then the vertex count.
    UserClipper fn;
    unsigned streams;
};

const NamedUserClipper kUserClippers[] = {
    {"Plain", Y3D_ClipUserPlanePlain, 0},       {"Color", Y3D_ClipUserPlaneColor, 4},
    {"Textured", Y3D_ClipUserPlaneTextured, 1}, {"Polygon", Y3D_ClipUserPlane, 5},
    {"Terrain", Y3D_ClipUserPlaneTerrain, 3},   {"World", Y3D_ClipUserPlaneWorld, 7},
    {"Model", Y3D_ClipUserPlaneModel, 15},
};

// The caller's own vertex records and the calling order's set-up.
struct Polygon {
    // The workspace keeps pointers into these vectors, so a Polygon has to outlive the use of its
    // result, and the vectors must not grow after load().
    std::vector<std::array<float, 4>> pos;
    std::vector<std::array<float, 2>> tex, tex2;
    std::vector<std::array<float, 3>> dif, spec;

    // Attributes derived from each vertex index so that every stream is told apart.
    explicit Polygon(std::initializer_list<std::array<float, 4>> p) : pos(p)
    {
        // Vertex 2, for example, gets tex (4, 8), tex2 (12, 18), diffuse (16, 102, 0.5) and
        // specular (-4, 1, 32). The worked examples below interpolate between these values.
        for (size_t i = 0; i < pos.size(); i++) {
            float f = (float)i;
            tex.push_back({f * 2, f * 4});
            tex2.push_back({10 + f, 20 - f});
            dif.push_back({f * 8, 100 + f, 0.5f});
            spec.push_back({-f * 2, 1, f * 16});
        }
    }

    int load()
    {
        // A clip leaves the cursors moved and possibly swapped, so each fresh polygon starts from
        // a reset; without it the pointers in `a` might not be the ones read.
        Y3D_ClipWorkReset();
        Y3DCLIPWORK &w = Y3D_ClipWork;
        for (size_t i = 0; i < pos.size(); i++) {
            w.pos.a[i] = pos[i].data();
            w.tex.a[i] = tex[i].data();
            w.tex2.a[i] = tex2[i].data();
            w.diffuse.a[i] = dif[i].data();
            w.specular.a[i] = spec[i].data();
        }
        return (int)pos.size();
    }
};

// Records where the cursors point, not the vertex data behind them. Tests also index the arrays
// directly, in the order pos, tex, tex2, diffuse, specular.
struct Snapshot {
    float **in[5], **out[5];
    float *next[5];
    Snapshot()
    {
        Y3DCLIPWORK &w = Y3D_ClipWork;
        float ***ins[5] = {&w.pos.in, &w.tex.in, &w.tex2.in, &w.diffuse.in, &w.specular.in};
        float ***outs[5] = {&w.pos.out, &w.tex.out, &w.tex2.out, &w.diffuse.out, &w.specular.out};
        float **nexts[5] = {&w.pos.next, &w.tex.next, &w.tex2.next, &w.diffuse.next, &w.specular.next};
        for (int s = 0; s < 5; s++) {
            in[s] = *ins[s];
            out[s] = *outs[s];
            next[s] = *nexts[s];
        }
    }
    bool operator==(const Snapshot &o) const
    {
        return std::memcmp(in, o.in, sizeof in) == 0 && std::memcmp(out, o.out, sizeof out) == 0 &&
               std::memcmp(next, o.next, sizeof next) == 0;
    }
};

void ExpectRecord(const float *r, std::initializer_list<float> want)
{
    int k = 0;
    // Only the listed components are compared, so the list's length has to match the stream. By
    // the time the message is built k has moved on, hence k - 1.
    for (float f : want)
        EXPECT_FLOAT_EQ(r[k++], f) << "component " << k - 1;
}

}  // namespace

TEST(FrustumClip, FewerThanThreeVerticesTouchNothing)
{
    // The second vertex lies beyond the right plane, so a clipper that started work in spite of
    // the small count would move its cursors and be noticed.
    Polygon tri{{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 0.5f, 0, 1}};
    for (const NamedClipper &c : kClippers) {
        tri.load();
        Snapshot before;
        for (int n : {0, 1, 2, -4})
            EXPECT_EQ(c.fn(n), 0) << c.name << " " << n;
        EXPECT_TRUE(Snapshot() == before) << c.name;
    }
}

TEST(FrustumClip, PolygonInsideComesBackAsItWas)
{
    Polygon quad{{0, 0, 0, 1}, {0.5f, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0.5f, -0.5f, 1}};
    for (const NamedClipper &c : kClippers) {
        int n = quad.load();
        Snapshot before;
        ASSERT_EQ(c.fn(n), 4) << c.name;
        Y3DCLIPWORK &w = Y3D_ClipWork;
        // Every pass swaps the arrays, even when nothing is cut: six passes return to `a`, five
        // end in `b`.
        EXPECT_EQ(w.pos.in, c.noFar ? w.pos.b : w.pos.a) << c.name;
        for (int i = 0; i < 4; i++) {
            // The addresses must match, not just the values: a kept vertex is passed on as the
            // caller's own record.
            EXPECT_EQ(w.pos.in[i], quad.pos[i].data());
            if (c.streams & 1) {
                EXPECT_EQ(w.tex.in[i], quad.tex[i].data());
            }
            if (c.streams & 8) {
                EXPECT_EQ(w.specular.in[i], quad.spec[i].data());
            }
        }
        Snapshot after;
        // Nothing was cut, so no stream may have used up room for made records.
        EXPECT_EQ(std::memcmp(before.next, after.next, sizeof before.next), 0) << c.name;
    }
}

TEST(FrustumClip, TriangleAcrossTheRightPlane)
{
    Polygon tri{{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 0.5f, 0, 1}};
    // Only the vertex at x = 2 is outside x = w. Both of its edges are cut halfway, at x = 1, so
    // one vertex is replaced by two and the triangle becomes a quad.
    ASSERT_EQ(Y3D_ClipPolygon(tri.load()), 4);
    Y3DCLIPWORK &w = Y3D_ClipWork;
    EXPECT_EQ(w.pos.in, w.pos.a);
    // First what the edge from the last vertex to the first left: the first vertex itself.
    EXPECT_EQ(w.pos.in[0], tri.pos[0].data());
    EXPECT_EQ(w.tex.in[0], tri.tex[0].data());
    ExpectRecord(w.pos.in[1], {1, 0, 0, 1});
    ExpectRecord(w.tex.in[1], {1, 2});         // halfway between (0, 0) and (2, 4)
    ExpectRecord(w.diffuse.in[1], {4, 100.5f, 0.5f});
    ExpectRecord(w.pos.in[2], {1, 0.25f, 0, 1});
    ExpectRecord(w.tex.in[2], {3, 6});         // halfway between (4, 8) and (2, 4)
    ExpectRecord(w.diffuse.in[2], {12, 101.5f, 0.5f});
    EXPECT_EQ(w.pos.in[3], tri.pos[2].data());
    EXPECT_EQ(w.diffuse.in[3], tri.dif[2].data());
}

TEST(FrustumClip, VertexOnAPlaneCountsAsOutside)
{
    Polygon tri{{1, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, -0.5f, 0, 1}};
    // The vertex has x equal to w. Because that counts as outside, both of its edges are cut at
    // their very end, giving two new records with equal values in place of the original.
    ASSERT_EQ(Y3D_ClipPolygonModel(tri.load()), 4);
    Y3DCLIPWORK &w = Y3D_ClipWork;
    int made = 0;
    for (int i = 0; i < 4; i++) {
        if (w.pos.in[i] == tri.pos[0].data())
            ADD_FAILURE() << "the vertex on the plane was kept";
        bool own = w.pos.in[i] == tri.pos[1].data() || w.pos.in[i] == tri.pos[2].data();
        if (own)
            continue;
        made++;
        ExpectRecord(w.pos.in[i], {1, 0, 0, 1});
        // Each stream must show vertex 0's own attributes, since the cut falls exactly on that
        // vertex. Its first specular value is -0, which this comparison accepts as 0.
        ExpectRecord(w.tex.in[i], {0, 0});
        ExpectRecord(w.tex2.in[i], {10, 20});
        ExpectRecord(w.diffuse.in[i], {0, 100, 0.5f});
        ExpectRecord(w.specular.in[i], {0, 1, 0});
    }
    EXPECT_EQ(made, 2);
}

TEST(FrustumClip, WhollyOutsidePolygons)
{
    Polygon right{{2, 0, 0, 1}, {3, 0.2f, 0, 1}, {2, 0.4f, 0, 1}};
    Polygon far{{0, 0, 2, 1}, {0.2f, 0, 3, 1}, {0, 0.2f, 2, 1}};
    Polygon nearP{{0, 0, -2, 1}, {0.2f, 0, -3, 1}, {0, 0.2f, -2, 1}};
    for (const NamedClipper &c : kClippers) {
        // Beyond the first plane: one pass and no further planes.
        Snapshot before((right.load(), Snapshot()));
        EXPECT_EQ(c.fn(3), 0) << c.name;
        // One pass has swapped the arrays once. Stopping there leaves `in` at `b`, for the variant
        // without a far plane as well.
        EXPECT_EQ(Y3D_ClipWork.pos.in, Y3D_ClipWork.pos.b) << c.name;
        EXPECT_EQ(Y3D_ClipWork.pos.next, before.next[0]);

        EXPECT_EQ(c.fn(far.load()), c.noFar ? 3 : 0) << c.name;
        if (c.noFar) {
            EXPECT_EQ(Y3D_ClipWork.pos.in[2], far.pos[2].data());
        }
        // The near plane is still tested by the variant that skips far, so it returns 0 here like
        // the others.
        EXPECT_EQ(c.fn(nearP.load()), 0) << c.name;
    }
}

TEST(FrustumClip, MadeVerticesLieExactlyOnTheirPlane)
{
    // One vertex beyond one plane, the others well inside, at awkward fractions so that an
    // interpolated w would often differ from the bounded coordinate in its last bits.
    unsigned seed = 7;
    // The fixed seed makes the sequence repeatable. Sixteen of the generator's bits are scaled to
    // the range from lo to hi.
    auto rnd = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * (float)((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    for (int axis = 0; axis < 3; axis++) {
        for (int upper = 0; upper < 2; upper++) {
            for (int round = 0; round < 50; round++) {
                std::array<float, 4> v[3];
                for (auto &p : v) {
                    p[3] = rnd(0.7f, 1.6f);
                    for (int k = 0; k < 3; k++)
                        p[k] = rnd(-0.4f, 0.4f) * p[3];
                }
                // Pushes one coordinate to between 1.3 and 4 times w on the chosen side. The other
                // coordinates stay within 0.4 w, so just one of the six planes cuts.
                v[0][axis] = (upper ? 1 : -1) * v[0][3] * rnd(1.3f, 4.0f);
                Polygon tri{v[0], v[1], v[2]};
                int n = Y3D_ClipPolygonPlain(tri.load());
                ASSERT_EQ(n, 4);
                int made = 0;
                for (int i = 0; i < n; i++) {
                    const float *p = Y3D_ClipWork.pos.in[i];
                    if (p == tri.pos[1].data() || p == tri.pos[2].data())
                        continue;
                    made++;
                    // On an upper plane w equals the coordinate, on a lower plane its negative.
                    // The bits are compared because a vertex off by the last bit could count as
                    // outside or inside when the same plane is tested again.
                    float want = upper ? p[axis] : -p[axis];
                    EXPECT_EQ(std::memcmp(&p[3], &want, 4), 0) << "axis " << axis << " upper " << upper;
                }
                EXPECT_EQ(made, 2);
            }
        }
    }
}

TEST(FrustumClip, StreamsNotCarriedKeepTheirCursors)
{
    Polygon tri{{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 0.5f, 0, 1}};
    tri.load();
    Y3DCLIPWORK &w = Y3D_ClipWork;
    w.tex2.in = w.tex2.b;  // marks that must survive
    w.tex2.out = w.tex2.a + 7;
    w.specular.in = w.specular.b + 3;
    Snapshot before;
    // This variant carries position, tex and diffuse, so the tex2 and specular cursors must keep
    // the odd positions set above, even though vertices are made.
    ASSERT_EQ(Y3D_ClipPolygon(3), 4);
    Snapshot after;
    EXPECT_EQ(after.in[2], before.in[2]);
    EXPECT_EQ(after.out[2], before.out[2]);
    EXPECT_EQ(after.next[2], before.next[2]);
    EXPECT_EQ(after.in[4], before.in[4]);
    EXPECT_EQ(after.next[4], before.next[4]);
    // The record cursor counts floats, not vertices, and each stream moves by its own record size.
    EXPECT_EQ(w.tex.next, before.next[1] + 2 * 2);  // two made vertices of two floats
}

// Random triangles through the model clipper: the result stays within the volume, and every made
// vertex carries attributes interpolated with the same t as its position.
TEST(FrustumClip, RandomTrianglesStayInsideAndAttributesFollowPosition)
{
    unsigned seed = 99;
    auto rnd = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        // Coordinates span -3 to 3 and w lies between 1 and 2.5, so triangles fall inside, across
        // and outside the volume.
        return (float)((seed >> 8) & 0xFFFF) / 65535.0f * 6.0f - 3.0f;
    };
    int clipped = 0;
    for (int round = 0; round < 2000; round++) {
        std::array<float, 4> v[3];
        for (auto &p : v)
            p = {rnd(), rnd(), rnd(), 1.0f + std::fabs(rnd()) * 0.5f};
        Polygon tri{v[0], v[1], v[2]};
        // The constructor's attributes are replaced before load(). As linear functions of
        // position, they can be recomputed from a clipped vertex without knowing which edges or
        // planes produced it.
        for (size_t i = 0; i < 3; i++) {
            // Attributes linear in x, y, z.
            tri.tex[i] = {v[i][0], v[i][1]};
            tri.tex2[i] = {v[i][2], v[i][0] + v[i][1]};
            tri.dif[i] = {v[i][0] - v[i][2], 2 * v[i][1], 1};
            tri.spec[i] = {v[i][2] * 3, 0, v[i][0]};
        }
        int n = Y3D_ClipPolygonModel(tri.load());
        // Each of the six planes can add at most one vertex to a convex polygon, so a triangle
        // ends with at most 3 + 6 = 9.
        ASSERT_TRUE(n == 0 || (n >= 3 && n <= 9)) << n;
        if (n)
            clipped++;
        Y3DCLIPWORK &w = Y3D_ClipWork;
        for (int i = 0; i < n; i++) {
            const float *p = w.pos.in[i];
            float tol = 1e-4f * (1 + std::fabs(p[3]));
            EXPECT_LE(std::fabs(p[0]), p[3] + tol);
            EXPECT_LE(std::fabs(p[1]), p[3] + tol);
            EXPECT_LE(std::fabs(p[2]), p[3] + tol);
            EXPECT_NEAR(w.tex.in[i][0], p[0], 1e-3);
            EXPECT_NEAR(w.tex.in[i][1], p[1], 1e-3);
            EXPECT_NEAR(w.tex2.in[i][0], p[2], 1e-3);
            // Mixing the streams up, or using a different t for one of them, would break these
            // sums and differences.
            EXPECT_NEAR(w.tex2.in[i][1], p[0] + p[1], 1e-3);
            EXPECT_NEAR(w.diffuse.in[i][0], p[0] - p[2], 1e-3);
            EXPECT_NEAR(w.specular.in[i][2], p[0], 1e-3);
        }
    }
    // Guards against a run in which nearly all triangles were rejected and the checks above hardly
    // ran.
    EXPECT_GT(clipped, 100);
}

TEST(UserClip, SetPlaneStoresOnlyValidIndices)
{
    const float pl[4] = {1, 2, 3, 4};
    Y3D_ClipSetUserPlane(5, pl);
    EXPECT_EQ(std::memcmp(Y3D_ClipPlanes[5], pl, sizeof pl), 0);
    // The whole table is copied, so a refused call that wrote to some other entry would be found
    // too.
    float before[Y3D_CLIP_MAXPLANES][4];
    std::memcpy(before, Y3D_ClipPlanes, sizeof before);
    const float other[4] = {9, 9, 9, 9};
    // 64 and -1 fall just outside the valid range. The last call has a valid index but no plane to
    // copy, and must leave entry 3 as it was.
    Y3D_ClipSetUserPlane(64, other);
    Y3D_ClipSetUserPlane(-1, other);
    Y3D_ClipSetUserPlane(3, nullptr);
    EXPECT_EQ(std::memcmp(before, Y3D_ClipPlanes, sizeof before), 0);
}

TEST(UserClip, FewVerticesAndUnsetPlanes)
{
    Polygon tri{{-1, 0, 0, 1}, {1, 0, 0, 2}, {1, 1, 0, 1}};
    for (const NamedUserClipper &c : kUserClippers) {
        tri.load();
        Snapshot before;
        // Too few vertices return 0 before any swap, so the result of an earlier clip can still be
        // read from `in`.
        EXPECT_EQ(c.fn(0, 2), 0) << c.name;
        EXPECT_EQ(c.fn(0, -1), 0) << c.name;
        EXPECT_TRUE(Snapshot() == before) << c.name;
        // Plane 9 was never set: every distance is 0 and everything is kept, now in `b`.
        ASSERT_EQ(c.fn(9, 3), 3) << c.name;
        Y3DCLIPWORK &w = Y3D_ClipWork;
        EXPECT_EQ(w.pos.in, w.pos.b);
        EXPECT_EQ(w.pos.out, w.pos.a);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(w.pos.in[i], tri.pos[i].data());
        if (c.streams & 4) {
            // A stream's arrays swap only if the variant carries it. Later clips in a chain should
            // therefore use the same streams, or the arrays no longer match the positions.
            EXPECT_EQ(w.diffuse.in, w.diffuse.b);
        } else {
            EXPECT_EQ(w.diffuse.in, w.diffuse.a);  // not carried: untouched
        }
    }
}

TEST(UserClip, WorkedExampleInterpolatesW)
{
    const float pl[4] = {1, 0, 0, 0};
    Y3D_ClipSetUserPlane(0, pl);
    Polygon tri{{-1, 0, 0, 1}, {1, 0, 0, 2}, {1, 1, 0, 1}};
    // The plane keeps x >= 0, giving distances -1, 1 and 1. Both cut edges have t = 0.5, and the
    // walk starts with the edge from the last vertex to the first, so that cut comes out first.
    ASSERT_EQ(Y3D_ClipUserPlaneModel(0, tri.load()), 4);
    Y3DCLIPWORK &w = Y3D_ClipWork;
    ExpectRecord(w.pos.in[0], {0, 0.5f, 0, 1});     // third -> first
    ExpectRecord(w.tex.in[0], {2, 4});
    ExpectRecord(w.specular.in[0], {-2, 1, 16});
    // Halfway between w 1 and w 2. A user plane is not tied to a single coordinate, so w is
    // interpolated like the other components.
    ExpectRecord(w.pos.in[1], {0, 0, 0, 1.5f});     // first -> second, w interpolated
    ExpectRecord(w.tex2.in[1], {10.5f, 19.5f});
    ExpectRecord(w.specular.in[1], {-1, 1, 8});
    EXPECT_EQ(w.pos.in[2], tri.pos[1].data());
    EXPECT_EQ(w.specular.in[2], tri.spec[1].data());  // kept vertices keep their own records
    EXPECT_EQ(w.pos.in[3], tri.pos[2].data());
    EXPECT_EQ(w.specular.in[3], tri.spec[2].data());
}

TEST(UserClip, ToleranceBehindThePlane)
{
    const float pl[4] = {1, 0, 0, 0};
    Y3D_ClipSetUserPlane(1, pl);
    // A vertex 0.0005 behind the plane is still kept, while 0.001 behind is cut, so the limit lies
    // between the two.
    Polygon kept{{-0.0005f, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}};
    ASSERT_EQ(Y3D_ClipUserPlanePlain(1, kept.load()), 3);
    EXPECT_EQ(Y3D_ClipWork.pos.in[0], kept.pos[0].data());
    Polygon cut{{-0.001f, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}};
    EXPECT_EQ(Y3D_ClipUserPlanePlain(1, cut.load()), 4);

    // Inside only by the tolerance: t comes out slightly negative, and the made vertex lands on
    // the plane rather than between its edge's ends.
    Polygon edge{{-0.0005f, 0, 0, 1}, {-1, 0, 0, 1}, {-0.0005f, 1, 0, 1}};
    ASSERT_EQ(Y3D_ClipUserPlanePlain(1, edge.load()), 4);
    bool sawMade = false;
    for (int i = 0; i < 4; i++) {
        const float *p = Y3D_ClipWork.pos.in[i];
        if (p == edge.pos[0].data() || p == edge.pos[2].data())
            continue;
        sawMade = true;
        EXPECT_NEAR(p[0], 0.0f, 1e-7);
    }
    EXPECT_TRUE(sawMade);
}

TEST(UserClip, ChainsAlternateArraysAndFollowAFrustumClip)
{
    // The fourth coefficient multiplies w, so these planes keep x >= -0.5 w and y >= -0.5 w.
    const float a[4] = {1, 0, 0, 0.5f}, b[4] = {0, 1, 0, 0.5f};
    Y3D_ClipSetUserPlane(2, a);
    Y3D_ClipSetUserPlane(3, b);
    Polygon tri{{-1, -1, 0, 1}, {1, -1, 0, 1}, {0, 1, 0, 1}};
    int n = Y3D_ClipUserPlane(2, tri.load());
    Y3DCLIPWORK &w = Y3D_ClipWork;
    EXPECT_EQ(w.pos.in, w.pos.b);
    EXPECT_EQ(w.tex.in, w.tex.b);
    // The second clip takes the count returned by the first and reads from `in`, so no reload is
    // needed, and a reload would throw away the first cut.
    n = Y3D_ClipUserPlane(3, n);
    EXPECT_EQ(w.pos.in, w.pos.a);
    EXPECT_EQ(w.diffuse.in, w.diffuse.a);
    EXPECT_EQ(w.diffuse.out, w.diffuse.b);
    EXPECT_GE(n, 3);
    for (int i = 0; i < n; i++) {
        // Both planes are checked on the final polygon, since vertices made by the second cut must
        // also respect the first. The small negative bound allows for vertices kept by the
        // tolerance.
        EXPECT_GE(w.pos.in[i][0] + 0.5f * w.pos.in[i][3], -0.0008f);
        EXPECT_GE(w.pos.in[i][1] + 0.5f * w.pos.in[i][3], -0.0008f);
    }

    // After the no-far clipper, whose result lies in `b`, a user clip writes into `a`.
    Polygon inside{{0, 0, 0, 1}, {0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}};
    n = Y3D_ClipPolygonNoFar(inside.load());
    ASSERT_EQ(w.pos.in, w.pos.b);
    // A user clip reads wherever `in` points and writes to the other array, so it can follow any
    // frustum variant. All three vertices satisfy the plane, so the caller's own records come
    // through both clips.
    EXPECT_EQ(Y3D_ClipUserPlane(2, n), 3);
    EXPECT_EQ(w.pos.in, w.pos.a);
    EXPECT_EQ(w.pos.in[0], inside.pos[0].data());
}
