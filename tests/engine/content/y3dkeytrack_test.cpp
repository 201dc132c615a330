// Key-frame tracks: insertion order, values at and beyond keys, Catmull-Rom and smooth-step
// cases, linear segments and keys that share a time.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/content/y3dkeytrack.h"

namespace {

// Builds key-frame tracks from short lists of keys and compares the six evaluated components with
// values worked out by hand or from the spline formulas. Each key scales one number across its
// components, so a key of 2 holds 2, 4, 6, 8, 10, 12 and a mixed-up component shows. Track owns
// the keys and passes their addresses to the list, and At evaluates one time.
Y3DKEYTRACKKEY Key(int time, double v, double tension = 0, int linear = 0)
{
    Y3DKEYTRACKKEY k{};
    for (int i = 0; i < 6; i++)
        k.values[i] = v * (i + 1);
    k.tension = tension;
    k.linear = linear;
    k.time = time;
    return k;
}

struct Track {
    Y3DKEYTRACK *track = Y3D_KeyTrackCreate();
    // The list hands back these same addresses, so each key has its own allocation that stays put
    // when the vector grows.
    std::vector<std::unique_ptr<Y3DKEYTRACKKEY>> keys;
    // The destructor body runs before the members are destroyed, so the list goes while its keys
    // still exist.
    ~Track() { Y3D_ListFree(track); }
    Y3DKEYTRACKKEY *Add(const Y3DKEYTRACKKEY &k)
    {
        keys.push_back(std::make_unique<Y3DKEYTRACKKEY>(k));
        Y3D_KeyTrackAddKey(track, keys.back().get());
        return keys.back().get();
    }
    std::vector<double> At(double t)
    {
        // The -1 fill exposes a component that the evaluation leaves unwritten.
        std::vector<double> out(6, -1.0);
        Y3D_KeyTrackEvaluate(track, out.data(), t);
        return out;
    }
};

} // namespace

TEST(KeyTrack, KeysGoInTimeOrderNewerFirstAmongEquals)
{
    Track t;
    Y3DKEYTRACKKEY *k5 = t.Add(Key(5, 0)), *k1 = t.Add(Key(1, 0)), *k3a = t.Add(Key(3, 0)), *k3b = t.Add(Key(3, 0));
    std::vector<Y3DKEYTRACKKEY *> order;
    Y3D_ListRewind(t.track);
    void *data;
    while (Y3D_ListNext(t.track, nullptr, &data))
        order.push_back((Y3DKEYTRACKKEY *)data);
    EXPECT_EQ(order, (std::vector<Y3DKEYTRACKKEY *>{k1, k3b, k3a, k5}));
    Y3D_KeyTrackAddKey(t.track, nullptr);
    Y3D_KeyTrackAddKey(nullptr, k1);
    // Neither a null key nor a null track changes the list, so the count stays at the four real
    // keys.
    EXPECT_EQ(t.track->count, 4);
}

TEST(KeyTrack, ValuesAtKeysAndOutsideTheTrack)
{
    std::vector<double> zeros(6, 0.0);
    std::vector<double> out(6, -1.0);
    Y3D_KeyTrackEvaluate(nullptr, out.data(), 1.0);
    EXPECT_EQ(out, zeros);
    Track t;
    EXPECT_EQ(t.At(3.0), zeros);
    t.Add(Key(10, 2));
    EXPECT_EQ(t.At(-50.0), std::vector<double>({2, 4, 6, 8, 10, 12}));
    t.Add(Key(20, 5));
    t.Add(Key(30, 1));
    EXPECT_EQ(t.At(10.0), std::vector<double>({2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(t.At(20.0)[0], 5.0);
    EXPECT_EQ(t.At(30.0)[5], 6.0);
    // Past the last key its value is held, unlike the time before the first key.
    EXPECT_EQ(t.At(99.0)[0], 1.0);
    // Before the first key the first segment's curve goes on.
    EXPECT_LT(t.At(5.0)[0], 2.0);
}

TEST(KeyTrack, ZeroParametersGiveCatmullRom)
{
    Track t;
    double v[] = {0, 3, 1, 4, 2};
    for (int i = 0; i < 5; i++)
        t.Add(Key(10 * i, v[i]));
    // Uniform Catmull-Rom through p1 and p2. For 0, 3, 1, 4 at s = 0.5 it gives 0.5 * (6 + 0.5 -
    // 3.75 + 1.25) = 2.
    auto cr = [](double p0, double p1, double p2, double p3, double s) {
        return 0.5 * (2 * p1 + (-p0 + p2) * s + (2 * p0 - 5 * p1 + 4 * p2 - p3) * s * s +
                      (-p0 + 3 * p1 - 3 * p2 + p3) * s * s * s);
    };
    for (double s : {0.25, 0.5, 0.8}) {
        auto out = t.At(10 + 10 * s);
        EXPECT_NEAR(out[0], cr(v[0], v[1], v[2], v[3], s), 1e-12) << s;
        EXPECT_NEAR(out[3], 4 * cr(v[0], v[1], v[2], v[3], s), 1e-12) << s;
    }
    // End segments use half the summed weights of the segment's own change.
    double s = 0.5;
    double h01 = 3 * s * s - 2 * s * s * s, h10 = s * s * s - 2 * s * s + s, h11 = s * s * s - s * s;
    // The first key has no neighbour before it, so its tangent is the full change 3, while the
    // inner key takes (1 - 0) / 2 = 0.5. At s = 0.5 the sum is 0.375 - 0.0625 + 1.5 = 1.8125.
    double outgoing = v[1] - v[0], incoming = (v[2] - v[0]) / 2;
    EXPECT_NEAR(t.At(5)[0], (1 - h01) * v[0] + h10 * outgoing + h11 * incoming + h01 * v[1], 1e-12);
}

TEST(KeyTrack, FullTensionStepsAndLinearKeys)
{
    Track t;
    t.Add(Key(0, 0, 1.0));
    t.Add(Key(10, 0, 1.0));
    t.Add(Key(20, 1, 1.0));
    t.Add(Key(40, 3, 0.0, 1));
    // Tension 1 removes both tangents, which leaves the blend from 0 to 1 alone: 0.028 at s = 0.1.
    for (double s : {0.1, 0.5, 0.7})
        EXPECT_NEAR(t.At(10 + 10 * s)[0], 3 * s * s - 2 * s * s * s, 1e-12) << s;
    // The flag on the key that ends the segment is enough: a quarter of the way from 1 to 3 is
    // 1.5, doubled in component 1.
    EXPECT_DOUBLE_EQ(t.At(25)[1], 2 * 1.5);   // linear into the last key
    EXPECT_DOUBLE_EQ(t.At(35)[0], 2.5);
}

TEST(KeyTrack, KeysSharingATimeGiveTheLaterKey)
{
    Track t;
    t.Add(Key(0, 1));
    t.Add(Key(10, 2));
    t.Add(Key(10, 7));   // goes before the other key at 10
    t.Add(Key(20, 4));
    // The times fall before, on, between and at the end of the keys, so the zero-length segment at
    // 10 is met as a neighbour as well as directly.
    for (double time : {-5.0, 0.0, 5.0, 10.0, 15.0, 20.0})
        for (double v : t.At(time))
            EXPECT_FALSE(std::isnan(v)) << time;
    Track pair;
    pair.Add(Key(10, 2));
    pair.Add(Key(10, 7));
    // The list holds 7 then 2: the key behind, not a division by zero.
    EXPECT_EQ(pair.At(3.0)[0], 2.0);
}
