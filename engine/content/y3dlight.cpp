// Lights: creation with the defaults, the move into a mesh's space once per draw and the
// per-vertex diffuse or specular contribution.
#include "engine/content/y3dlight.h"

#include <cmath>
#include <cstdlib>

#include "engine/y3dfastmath.h"

Y3DLIGHT *Y3D_LightCreate(int32_t type)
{
    Y3DLIGHT *l = (Y3DLIGHT *)calloc(1, sizeof *l);
    if (!l)
        return nullptr;
    l->type = type;
    l->on = 1;
    l->color[0] = l->color[1] = l->color[2] = 1.0f;
    l->position[2] = 200.0f;
    l->direction[2] = -1.0f;
    l->range = 100.0f;
    return l;
}

void Y3D_LightFree(Y3DLIGHT *light)
{
    free(light);
}

// out = the three rows of m applied to the point (p, 1).
static void s_point(const float *m, const float *p, float *out)
{
    for (int r = 0; r < 3; r++)
        out[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
}

void Y3D_LightTransform(Y3DLIGHT *light, const Y3DXFORM *xform)
{
    if (!light || !xform || !light->on || light->type < 0 || light->type > Y3D_LIGHT_TWOSIDED)
        return;
    const float *inv = xform->inverse;
    s_point(inv, light->position, light->meshPosition);
    switch (light->type) {
    case Y3D_LIGHT_POINT:
    case Y3D_LIGHT_FROMORIGIN:
        // The line from the mesh origin to the light. The point light lights each vertex along
        // its own line to the light; this is what it shows for the mesh as a whole.
        for (int k = 0; k < 3; k++)
            light->meshDirection[k] = light->meshPosition[k];
        if (light->type == Y3D_LIGHT_POINT)
            s_point(inv, light->target, light->meshTarget);
        break;
    default:
        s_point(inv, light->target, light->meshTarget);
        for (int k = 0; k < 3; k++)
            light->meshDirection[k] = light->meshPosition[k] - light->meshTarget[k];
        break;
    }
    Y3D_Vec3Normalize(light->meshDirection);
}

static float s_dot(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The specular strength: with an eye direction, how far (d N - L) points at the eye; without one,
// the diffuse factor itself.
static float s_specular(float d, const float *N, const float *L, const float *E)
{
    if (!E)
        return d;
    float r[3] = {d * N[0] - L[0], d * N[1] - L[1], d * N[2] - L[2]};
    return s_dot(r, E);
}

void Y3D_LightVertices(const Y3DLIGHT *light, const Y3DMATERIAL *material, const float *position,
                       const float *normal, const float *eyeDirection, float *colour)
{
    if (!light || !light->on || !material || !colour || !normal)
        return;
    const float *N = normal, *C = light->color;
    const float *Kd = material->diffuse, *Ks = material->specular;
    float D[3] = {0, 0, 0}, S[3] = {0, 0, 0};
    bool shiny = material->shine > 0.5f;

    switch (light->type) {
    case Y3D_LIGHT_DIRECTIONAL:
    case Y3D_LIGHT_FROMORIGIN:
    case Y3D_LIGHT_TWOSIDED: {
        const float *L = light->meshDirection;
        float d = s_dot(N, L);
        if (light->type == Y3D_LIGHT_TWOSIDED)
            d = std::fabs(d);
        else if (d <= 0.0f)
            return;
        for (int k = 0; k < 3; k++)
            D[k] = C[k] * Kd[k] * d;
        if (shiny) {
            float s = s_specular(d, N, L, eyeDirection);
            if (s > 0.0f)
                for (int k = 0; k < 3; k++)
                    S[k] = Ks[k] * std::fmin(s, 1.0f);
        }
        break;
    }
    case Y3D_LIGHT_POINT: {
        if (light->range <= 0.0f || !position)
            return;
        float V[3];
        for (int k = 0; k < 3; k++)
            V[k] = light->meshPosition[k] - position[k];
        float dist = std::sqrt(s_dot(V, V));
        if (dist > light->range)
            return;
        if (dist > 0.0f)
            for (int k = 0; k < 3; k++)
                V[k] /= dist;
        else   // the light sits on the vertex: it shines straight along the normal
            for (int k = 0; k < 3; k++)
                V[k] = N[k];
        float d = std::fabs(s_dot(V, N) * (1.0f - dist / light->range));
        for (int k = 0; k < 3; k++)
            D[k] = Kd[k] * C[k] * d;
        if (shiny) {
            // The vertex's own line to the light stands for the light direction.
            float s = s_specular(d, N, V, eyeDirection);
            if (s > 0.0f)
                for (int k = 0; k < 3; k++)
                    S[k] = Ks[k] * C[k] * std::fmin(s, 1.0f);
        }
        break;
    }
    default:
        return;
    }

    // One of the two parts, whichever is brighter; a tie takes the diffuse part.
    const float *add = S[0] + S[1] + S[2] > D[0] + D[1] + D[2] ? S : D;
    for (int k = 0; k < 3; k++)
        colour[k] = std::fmin(colour[k] + add[k], 1.0f);
}
