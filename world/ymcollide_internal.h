// What the collision test and the ray test of a solid share (ymcollidegeom.cpp).
#pragma once
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymcollide.h"

float ymCollideDot(const float *a, const float *b);
void ymCollideCross(float *out, const float *a, const float *b);
// m (row-major, translation in column 3) times the point, or the direction without translation.
void ymCollideTransform(float *out, const float *m, const float *p, int point);
// The collision mesh of a solid with the collide flag (with its actor and solid records), or null.
Y3DMESH *ymCollideMesh(ygObject_t *actor, ymActor_t **a, ymActorSolid_t **solid);
// 1 when the point on the triangle's plane lies inside it or on an edge.
int ymFaceContainsPoint(const Y3DMESHTRI *t, const float *p);
