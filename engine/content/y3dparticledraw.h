// Particle drawing: each live particle projected by hand and drawn as a screen rectangle, an
// image cell of its texture or a streak from where it was, with whole systems and emitters
// culled by their boxes against the box around the camera's view volume.
#pragma once

#include "engine/content/y3dparticle.h"
#include "engine/y3dcamera.h"

// Draws the system after its update for the frame; leaves alpha from the texture and opaque
// blending behind. Nothing for a null system or camera. Not reentrant.
void Y3D_ParticleSystemDraw(const Y3DPARTICLESYSTEM *system, const Y3DCAMERA *camera);
// One particle, with the render states its emitter needs already set.
void Y3D_ParticleDraw(const Y3DPARTICLE *particle, const Y3DCAMERA *camera);
