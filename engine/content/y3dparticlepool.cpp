// The shared particle pool: made with the rendering context, destroyed after its shared stage.
#include "engine/content/y3dparticlepool.h"

static Y3DPOOL *s_pool;

void Y3D_ParticlePoolCreate(void)
{
    if (!s_pool)
        s_pool = Y3D_PoolCreate(Y3D_PARTICLE_BLOCK, sizeof(Y3DPARTICLE));
}

void Y3D_ParticlePoolFree(void)
{
    if (s_pool)
        Y3D_PoolDestroy(s_pool);
    s_pool = nullptr;
}

Y3DPOOL *Y3D_ParticlePool(void)
{
    return s_pool;
}
