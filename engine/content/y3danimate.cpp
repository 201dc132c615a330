// Script animations: linear segments played in a loop, each starting at its own start values.
#include "engine/content/y3danimate.h"

#include <cmath>
#include <cstdlib>

Y3DANIMATE *Y3D_AnimateCreate(int n, float *target)
{
    if (n < 1 || n > 4)
        return nullptr;
    Y3DANIMATE *a = (Y3DANIMATE *)calloc(1, sizeof *a);
    if (!a)
        return nullptr;
    a->segments = Y3D_ListCreate();
    if (!a->segments) {
        free(a);
        return nullptr;
    }
    a->count = n;
    a->target = target;
    return a;
}

void Y3D_AnimateFree(Y3DANIMATE *a)
{
    if (!a)
        return;
    if (a->segments)
        Y3D_ListFreeWithData(a->segments);
    free(a);
}

static void s_enter(Y3DANIMATE *a, Y3DLISTNODE *node)
{
    const Y3DANIMSEGMENT *s = (const Y3DANIMSEGMENT *)node->data;
    a->current = node;
    a->timeLeft = s->duration;
    for (int i = 0; i < 4; i++) {
        a->value[i] = s->start[i];
        a->rate[i] = s->rate[i];
    }
}

int Y3D_AnimateAddSegment(Y3DANIMATE *a, float duration, const float *from, const float *to)
{
    if (!a || !from || !to || !(duration > 0.0f))
        return 0;
    Y3DANIMSEGMENT *s = (Y3DANIMSEGMENT *)calloc(1, sizeof *s);
    if (!s)
        return 0;
    s->duration = duration;
    float inv = 1.0f / duration;
    for (int i = 0; i < 4; i++) {
        s->start[i] = i < a->count ? from[i] : 0.0f;
        s->rate[i] = (to[i] - from[i]) * inv;
    }
    Y3DLISTNODE *node = Y3D_ListAppend(a->segments, nullptr, 0, s);
    if (!node) {
        free(s);
        return 0;
    }
    a->total += duration;
    if (!a->current)
        s_enter(a, node);
    return 1;
}

void Y3D_AnimateUpdate(Y3DANIMATE *a, float seconds)
{
    if (!a || !a->current)
        return;
    float t = seconds;
    if (t > 0.0f) {
        // Past the end of the current segment, every whole cycle ends where it began: skip them
        // so that a long step walks each segment at most once.
        float beyond = t - a->timeLeft;
        if (beyond >= a->total && a->total > 0.0f)
            t = a->timeLeft + fmodf(beyond, a->total);
    }
    while (t > 0.0f) {
        for (int i = 0; i < 4; i++)
            a->value[i] += t * a->rate[i];
        a->timeLeft -= t;
        if (a->timeLeft > 0.0f)
            break;
        t = -a->timeLeft;
        s_enter(a, a->current->next ? a->current->next : a->segments->first);
    }
    if (a->target)
        for (int i = 0; i < a->count; i++)
            a->target[i] = a->value[i];
}

void Y3D_AnimateReset(Y3DANIMATE *a, float seconds)
{
    if (!a || !a->current)
        return;
    s_enter(a, a->segments->first);
    // A time before the start counts back from the end of the cycle.
    float t = fmodf(seconds + a->startOffset, a->total);
    if (t < 0.0f)
        t += a->total;
    Y3D_AnimateUpdate(a, t);
}
