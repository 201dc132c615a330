// Key-frame tracks: ordered insertion and Hermite evaluation with per-key tension, continuity
// and bias.
#include "engine/content/y3dkeytrack.h"

#include <cstring>

// Keeps keys sorted by time in a list and computes six values for any time between them.
// Y3D_KeyTrackAddKey maintains the ascending order that Y3D_KeyTrackEvaluate relies on when it
// searches from the front for the surrounding pair. Both walk the track with the list's own
// cursor, so even an evaluation changes the track's state and must not run inside another walk of
// it.
Y3DKEYTRACK *Y3D_KeyTrackCreate(void)
{
    return Y3D_ListCreate();
}

static Y3DKEYTRACKKEY *s_Next(Y3DKEYTRACK *track)
{
    void *data = nullptr;
    if (!Y3D_ListNext(track, nullptr, &data))
        return nullptr;
    return (Y3DKEYTRACKKEY *)data;
}

void Y3D_KeyTrackAddKey(Y3DKEYTRACK *track, Y3DKEYTRACKKEY *key)
{
    if (!track || !key)
        return;
    if (track->count == 0) {
        Y3D_ListAppend(track, nullptr, 0, key);
        return;
    }
    Y3D_ListRewind(track);
    Y3DKEYTRACKKEY *first = s_Next(track);
    if (key->time <= first->time) {
        Y3D_ListPrepend(track, nullptr, 0, key);
        return;
    }
    // The zero-based index of k; the first key was already compared above.
    int position = 1;
    for (Y3DKEYTRACKKEY *k = s_Next(track); k; k = s_Next(track), position++) {
        if (k->time >= key->time) {
            Y3D_ListInsertAt(track, position - 1, nullptr, 0, key);
            return;
        }
    }
    Y3D_ListAppend(track, nullptr, 0, key);
}

static void s_Copy(double *out, const Y3DKEYTRACKKEY *key)
{
    std::memcpy(out, key->values, sizeof key->values);
}

void Y3D_KeyTrackEvaluate(Y3DKEYTRACK *track, double *out, double t)
{
    if (!out)
        return;
    if (!track || track->count == 0) {
        for (int i = 0; i < 6; i++)
            out[i] = 0.0;
        return;
    }
    Y3D_ListRewind(track);
    Y3DKEYTRACKKEY *a = s_Next(track);
    Y3DKEYTRACKKEY *b = s_Next(track);
    // A single key holds its values for every time.
    if (!b) {
        s_Copy(out, a);
        return;
    }
    Y3DKEYTRACKKEY *p = nullptr;
    // Moves the pair along until b is the first key at or after t, with p trailing one key behind
    // a. Past the last key its values hold.
    while (t > b->time) {
        Y3DKEYTRACKKEY *next = s_Next(track);
        if (!next) {
            s_Copy(out, b);
            return;
        }
        p = a;
        a = b;
        b = next;
    }
    // The key after b, null at the end of the track; it only shapes the slope at b.
    Y3DKEYTRACKKEY *n = s_Next(track);

    double span = (double)b->time - (double)a->time;
    // Keys at one time: the later one holds, rather than a division by zero.
    if (span == 0.0) {
        s_Copy(out, b);
        return;
    }
    double s = (t - a->time) / span;
    if (b->linear) {
        for (int i = 0; i < 6; i++)
            out[i] = a->values[i] + (b->values[i] - a->values[i]) * s;
        return;
    }

    // Hermite weights: at s = 0.5 both end values count 0.5, and the slopes count 0.125 and
    // -0.125.
    double h01 = 3.0 * s * s - 2.0 * s * s * s;
    double h00 = 1.0 - h01;
    double h10 = s * s * s - 2.0 * s * s + s;
    double h11 = s * s * s - s * s;
    double a1 = (1.0 + a->continuity) * (1.0 + a->bias) * (1.0 - a->tension);
    double a2 = (1.0 - a->bias) * (1.0 - a->continuity) * (1.0 - a->tension);
    double b1 = (1.0 - b->continuity) * (1.0 + b->bias) * (1.0 - b->tension);
    double b2 = (1.0 + b->continuity) * (1.0 - b->bias) * (1.0 - b->tension);
    // A span of 0 also stands for a missing neighbour, so the tests below keep p and n from being
    // read when null.
    double spanBefore = p ? (double)b->time - (double)p->time : 0.0;
    double spanAfter = n ? (double)n->time - (double)a->time : 0.0;
    for (int i = 0; i < 6; i++) {
        double delta = b->values[i] - a->values[i];
        // Slope leaving a, scaled to this segment's length. With tension, continuity and bias 0,
        // times 0, 10, 30 and values 0, 1, 5, the segment from 10 to 30 gets (1 + 4) * 20 / 30 =
        // 3.33. Without an earlier key it is simply delta.
        double outgoing = spanBefore != 0.0
                              ? (a1 * (a->values[i] - p->values[i]) + a2 * delta) * span / spanBefore
                              : (a1 + a2) * delta * 0.5;
        double incoming = spanAfter != 0.0
                              ? (b2 * (n->values[i] - b->values[i]) + b1 * delta) * span / spanAfter
                              : (b1 + b2) * delta * 0.5;
        out[i] = h00 * a->values[i] + h10 * outgoing + h11 * incoming + h01 * b->values[i];
    }
}
