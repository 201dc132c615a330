// The engine camera. Every drawing module reads its matrices, viewport mapping and planes; the
// client camera and the terrain view write it.
#include "engine/y3dcamera.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/y3ddraw.h"
#include "engine/y3dstate.h"

// Turns a camera's angles, a direction or its stored vectors into a view matrix, and derives from
// it the combined matrix, six planes and eight world-space corners. Angles are in tenths of a
// degree, and the view looks down its negative z axis. The projection kind must be chosen before
// the lens or frustum, which build the projection matrix from it, and a full view update must
// follow, since the derived values combine both matrices. The three full updates end in one shared
// finishing step; the position update rewrites the view matrix alone.
static const float s_TenthToRad = 0.0017453292f;
static const double s_HalfTenthToRad = 0.0008726646259972;  // pi / 3600
static const double s_PiFloat = 3.1415927410125732;         // pi as a float, widened

// Sine and cosine pairs of the three rotations that make the view matrix.
typedef struct {
    float c3, s3;  // 900 - heading
    float c4, s4;  // 2700 - pitch
    float c2, s2;  // 3600 - roll
} s_ViewAngles_t;

// Whole angle into 0..3599.
static int s_WrapTurn(long long v)
{
    // Rounds the number of turns to add upwards, so exact multiples land on 0: -1 becomes 3599 and
    // -3600 becomes 0.
    if (v < 0)
        v += 3600 * ((3599 - v) / 3600);
    else if (v > 3599)
        v %= 3600;
    return (int)v;
}

// Whole angle into -1800..1800.
static int s_WrapHalfTurn(long long v)
{
    // Both ends of the range are kept as they are; beyond them the value moves by whole turns, so
    // 1801 becomes -1799 and -1801 becomes 1799.
    if (v < -1800)
        v += 3600 * ((1799 - v) / 3600);
    else if (v > 1800)
        v -= 3600 * ((v + 1799) / 3600);
    return (int)v;
}

static float s_Dot(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

static void s_Cross(const float *a, const float *b, float *out)
{
    // The results wait in locals so that the output may be one of the inputs.
    float x = a[1] * b[2] - a[2] * b[1];
    float y = a[2] * b[0] - a[0] * b[2];
    float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

static void s_FloatPair(float tenths, float *c, float *s)
{
    float rad = tenths * s_TenthToRad;
    *c = (float)std::cos((double)rad);
    *s = (float)std::sin((double)rad);
}

static void s_TablePair(long long tenths, float *c, float *s)
{
    // Cosine is read as sine a quarter turn further on, so the table has to reach index 3599 + 900
    // = 4499.
    int i = s_WrapTurn(tenths);
    *s = ygSineTable[i];
    *c = ygSineTable[i + 900];
}

static void s_SetPlane(float *plane, const float *n, float d)
{
    plane[0] = n[0];
    plane[1] = n[1];
    plane[2] = n[2];
    plane[3] = d;
    // The negated distance is stored as well, so slots 3 and 4 must change together.
    plane[4] = -d;
}

// Steps shared by every full view update once the view matrix holds its rows: view-projection,
// forward and up, the six planes and the world corners.
static void s_FinishView(Y3DCAMERA *cam)
{
    // Needs the view rows, the position, the projection matrix, the view corners and, for
    // perspective, the half-angle sines to be current already.
    const float *v = cam->view;
    const float *p = cam->proj;
    float *vp = cam->viewProj;
    // Only the elements a projection of either kind can hold take part.
    for (int c = 0; c < 4; c++) {
        vp[c] = p[0] * v[c] + p[2] * v[8 + c] + p[3] * v[12 + c];
        vp[4 + c] = p[5] * v[4 + c] + p[6] * v[8 + c] + p[7] * v[12 + c];
        vp[8 + c] = p[10] * v[8 + c] + p[11] * v[12 + c];
        vp[12 + c] = p[14] * v[8 + c] + p[15] * v[12 + c];
    }

    const float r[3] = {v[0], v[1], v[2]};
    const float u[3] = {v[4], v[5], v[6]};
    const float b[3] = {v[8], v[9], v[10]};
    const float f[3] = {-b[0], -b[1], -b[2]};
    // Forward and up are rewritten from the matrix rows, so after any full update they agree with
    // the view, whichever inputs it came from.
    std::memcpy(cam->up, u, sizeof u);
    std::memcpy(cam->forward, f, sizeof f);

    const float *pos = cam->position;
    // The normals point out of the visible volume: a point with n.p + d above 0 is outside. This
    // plane passes through the eye itself, not through the near distance.
    s_SetPlane(cam->planes[Y3D_PLANE_EYE], b, -s_Dot(b, pos));
    const float farPoint[3] = {pos[0] + cam->farDist * f[0], pos[1] + cam->farDist * f[1],
                               pos[2] + cam->farDist * f[2]};
    s_SetPlane(cam->planes[Y3D_PLANE_FAR], f, -s_Dot(f, farPoint));

    float nl[3], nr[3], nb[3], nt[3];
    float hl = 0, hr = 0, hb = 0, ht = 0;  // how far each side plane lies out from the eye
    if (cam->projection == Y3D_PROJECTION_PERSPECTIVE) {
        // Each side normal is a sine and cosine blend of two view axes, so it keeps unit length.
        // All four planes pass through the eye, hence the zero offsets.
        float sh = cam->sinHalfFovH, ch = cam->cosHalfFovH;
        float sv = cam->sinHalfFovV, cv = cam->cosHalfFovV;
        for (int k = 0; k < 3; k++) {
            nl[k] = sh * b[k] - ch * r[k];
            nr[k] = ch * r[k] + sh * b[k];
            nb[k] = sv * b[k] - cv * u[k];
            nt[k] = cv * u[k] + sv * b[k];
        }
    } else {
        // A parallel volume is a box: its sides stand at the extents of the projection (view x
        // from (-1 - m3) / m0 to (1 - m3) / m0, y likewise), not at the eye.
        for (int k = 0; k < 3; k++) {
            nl[k] = -r[k];
            nr[k] = r[k];
            nb[k] = -u[k];
            nt[k] = u[k];
        }
        // For a centred volume 200 units wide, m0 is 0.01 and m3 is 0, so both the left and right
        // planes stand 100 units from the eye.
        hr = (1.0f - p[3]) / p[0];
        hl = -((-1.0f - p[3]) / p[0]);
        ht = (1.0f - p[7]) / p[5];
        hb = -((-1.0f - p[7]) / p[5]);
    }
    s_SetPlane(cam->planes[Y3D_PLANE_LEFT], nl, -s_Dot(nl, pos) - hl);
    s_SetPlane(cam->planes[Y3D_PLANE_RIGHT], nr, -s_Dot(nr, pos) - hr);
    s_SetPlane(cam->planes[Y3D_PLANE_BOTTOM], nb, -s_Dot(nb, pos) - hb);
    s_SetPlane(cam->planes[Y3D_PLANE_TOP], nt, -s_Dot(nt, pos) - ht);

    // World corner = Rt (q - T).
    for (int i = 0; i < 8; i++) {
        const float *q = cam->viewCorners[i];
        // Subtracting the translation and multiplying by the transposed rotation undoes the view
        // transform without a general inverse; this holds only while the three rows are unit and
        // perpendicular.
        const float d[3] = {q[0] - v[3], q[1] - v[7], q[2] - v[11]};
        for (int k = 0; k < 3; k++)
            cam->worldCorners[i][k] = v[k] * d[0] + v[4 + k] * d[1] + v[8 + k] * d[2];
    }
}

// The view matrix from the three rotation pairs and the position, then everything after it.
static void s_BuildView(Y3DCAMERA *cam, const s_ViewAngles_t *a)
{
    // Rows 0, 1 and 2 become right, up and back. With all angles 0, c3 = 0, s3 = 1, c4 = 0 and s4
    // = -1, which gives right = -y, up = +z and back = -x, so the camera looks along +x. The
    // fourth column is each row's negated dot product with the position, worked out through the
    // shared terms A, B and C.
    float c2 = a->c2, s2 = a->s2, c3 = a->c3, s3 = a->s3, c4 = a->c4, s4 = a->s4;
    float px = cam->position[0], py = cam->position[1], pz = cam->position[2];
    float t = c4 * s2;
    float u = c4 * c2;
    float A = -s3 * px - c3 * py;
    float B = A * c4 + s4 * pz;
    float C = s3 * py - c3 * px;
    float *m = cam->view;
    m[0] = c3 * c2 - t * s3;
    m[1] = -t * c3 - s3 * c2;
    m[2] = s4 * s2;
    m[3] = C * c2 - B * s2;
    m[4] = u * s3 + c3 * s2;
    m[5] = u * c3 - s3 * s2;
    m[6] = -s4 * c2;
    m[7] = B * c2 + C * s2;
    m[8] = s4 * s3;
    m[9] = s4 * c3;
    m[10] = c4;
    m[11] = A * s4 - c4 * pz;
    m[12] = 0;
    m[13] = 0;
    m[14] = 0;
    m[15] = 1;
    s_FinishView(cam);
}

Y3DCAMERA *Y3D_CameraCreate(void)
{
    Y3DCAMERA *cam = (Y3DCAMERA *)std::calloc(1, sizeof(Y3DCAMERA));
    if (!cam)
        return nullptr;
    // The field of view is recorded here, but its sines, cosines and corners stay zero until a
    // lens is set.
    cam->fovH = 900;
    cam->fovV = 900;
    cam->projection = Y3D_PROJECTION_PARALLEL;
    cam->angleSource = 1;
    // The starting vectors look along +x with +z up, while the matrices start as identity; a view
    // update brings the two together.
    cam->forward[0] = 1;
    cam->up[2] = 1;
    cam->headingCos = 1;
    std::memcpy(cam->view, Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    std::memcpy(cam->proj, Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    std::memcpy(cam->viewProj, Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    cam->halfWidth = 1;
    cam->halfHeight = 1;
    cam->depthOffset = 0.5f;
    cam->depthScale = 0.5f;
    cam->nearDist = 5;
    cam->farDist = 1024;
    cam->spareFar = 1024;
    cam->invFar = 0.0009765625f;
    return cam;
}

void Y3D_CameraFree(Y3DCAMERA *camera)
{
    std::free(camera);
}

void Y3D_CameraUseFloatAngles(Y3DCAMERA *camera, int on)
{
    if (camera)
        camera->angleSource = on ? 0 : 1;
}

// Only records the kind, ignoring unknown values. The projection matrix keeps its old form until a
// lens or frustum is set again.
void Y3D_CameraSetProjection(Y3DCAMERA *camera, int kind)
{
    if (camera && (kind == Y3D_PROJECTION_PARALLEL || kind == Y3D_PROJECTION_PERSPECTIVE))
        camera->projection = kind;
}

void Y3D_CameraSetRasterSize(Y3DCAMERA *camera, int width, int height)
{
    if (!camera || (width == camera->rasterWidth && height == camera->rasterHeight))
        return;
    camera->rasterWidth = width;
    camera->rasterHeight = height;
    // The last pixel index, shifted up 16 bits: a width of 640 gives 639 x 65536 = 41877504. The
    // float limit is 639.5.
    camera->rasterMaxX = (int)((unsigned)(width - 1) << 16);
    camera->rasterMaxY = (int)((unsigned)(height - 1) << 16);
    camera->rasterMaxXf = (float)width - 0.5f;
    camera->rasterMaxYf = (float)height - 0.5f;
}

void Y3D_CameraSetViewport(Y3DCAMERA *camera, float x, float y, float width, float height)
{
    if (!camera)
        return;
    camera->halfWidth = width * 0.5f;
    // The centre uses the half size just computed. With x = 100 and width = 640 the half is 320
    // and the centre is 420.
    camera->centerX = x + camera->halfWidth;
    camera->halfHeight = height * 0.5f;
    camera->centerY = y + camera->halfHeight;
    camera->vpLeft = x;
    camera->vpTop = y;
    camera->vpRight = x + width;
    camera->vpBottom = y + height;
}

void Y3D_CameraSetViewRect(Y3DCAMERA *camera, int left, int top, int right, int bottom)
{
    if (!camera)
        return;
    camera->viewRect[0] = left;
    camera->viewRect[1] = top;
    camera->viewRect[2] = right;
    camera->viewRect[3] = bottom;
}

void Y3D_CameraSetLens(Y3DCAMERA *camera, float fovH, float fovV, float nearDist, float farDist)
{
    if (!camera)
        return;
    // The integer copies drop fractions of a tenth, while the trigonometry below uses the full
    // float values.
    camera->fovH = ygTruncInt(fovH);
    camera->fovV = ygTruncInt(fovV);
    // Half the angle in radians: 900 tenths give 45 degrees, so with a near distance of 5 the near
    // rectangle reaches 5 units to each side. The angle must stay below 1800, where the tangent
    // has no finite value.
    double hH = fovH * s_HalfTenthToRad;
    double hV = fovV * s_HalfTenthToRad;
    camera->halfFovH = (float)hH;
    camera->sinHalfFovH = (float)std::sin(hH);
    camera->cosHalfFovH = (float)std::cos(hH);
    camera->halfFovV = (float)hV;
    camera->sinHalfFovV = (float)std::sin(hV);
    camera->cosHalfFovV = (float)std::cos(hV);
    float xn = (float)(std::tan(hH) * nearDist), yn = (float)(std::tan(hV) * nearDist);
    float xf = (float)(std::tan(hH) * farDist), yf = (float)(std::tan(hV) * farDist);
    // The near rectangle comes first, then the far one, each in the order top left, top right,
    // bottom right, bottom left.
    const float corners[8][3] = {
        {-xn, yn, -nearDist}, {xn, yn, -nearDist}, {xn, -yn, -nearDist}, {-xn, -yn, -nearDist},
        {-xf, yf, -farDist},  {xf, yf, -farDist},  {xf, -yf, -farDist},  {-xf, -yf, -farDist},
    };
    std::memcpy(camera->viewCorners, corners, sizeof corners);
    Y3D_CameraSetFrustum(camera, -xn, xn, -yn, yn, nearDist, farDist);
}

void Y3D_CameraSetFrustum(Y3DCAMERA *camera, float left, float right, float bottom, float top,
                          float nearDist, float farDist)
{
    if (!camera)
        return;
    // The width, the height, the depth range and the far distance are all divisors and must not be
    // zero. The half-angle values and view corners are not touched here; the lens function sets
    // those.
    camera->nearDist = nearDist;
    camera->farDist = farDist;
    camera->invFar = 1.0f / farDist;
    float w = right - left, h = top - bottom, dz = farDist - nearDist;
    float *m = camera->proj;
    std::memset(m, 0, sizeof(Y3DMATRIX));
    if (camera->projection == Y3D_PROJECTION_PERSPECTIVE) {
        // Clip depth runs from -1 at the near plane to 1 at the far one. For distances 5 and 1024,
        // a view z of -5 gives (5145 - 10240) / 1019 = -5, and dividing by w = 5 gives -1.
        m[0] = 2 * nearDist / w;
        m[2] = (right + left) / w;
        m[5] = 2 * nearDist / h;
        m[6] = (top + bottom) / h;
        m[10] = -(farDist + nearDist) / dz;
        m[11] = -2 * farDist * nearDist / dz;
        m[14] = -1;
        m[15] = 0;
    } else {
        // A parallel projection keeps w at 1, so its offsets sit in the fourth column instead of
        // the third.
        m[0] = 2 / w;
        m[3] = -(right + left) / w;
        m[5] = 2 / h;
        m[7] = -(top + bottom) / h;
        m[10] = -2 / dz;
        m[11] = -(farDist + nearDist) / dz;
        m[15] = 1;
    }
}

void Y3D_CameraUpdateView(Y3DCAMERA *camera)
{
    if (!camera)
        return;
    s_ViewAngles_t a;
    float c0, s0;
    // A nonzero source reads the whole-tenth angles through the sine table; zero reads the float
    // angles and computes the functions. The angle set not chosen is neither read nor updated.
    if (camera->angleSource) {
        const int *ang = camera->iangles;
        s_TablePair(ang[0], &c0, &s0);
        // The 64-bit constants keep the subtraction from overflowing for extreme integer angles.
        s_TablePair(900LL - ang[0], &a.c3, &a.s3);
        s_TablePair(2700LL - ang[1], &a.c4, &a.s4);
        s_TablePair(3600LL - ang[2], &a.c2, &a.s2);
    } else {
        const float *ang = camera->angles;
        s_FloatPair(ang[0], &c0, &s0);
        s_FloatPair(900.0f - ang[0], &a.c3, &a.s3);
        s_FloatPair(2700.0f - ang[1], &a.c4, &a.s4);
        s_FloatPair(3600.0f - ang[2], &a.c2, &a.s2);
    }
    camera->headingCos = c0;
    camera->headingSin = s0;
    s_BuildView(camera, &a);
}
// The view matrix from the camera's right, up and back rows and its position.
static void s_ViewFromRows(Y3DCAMERA *camera, const float *const rows[3])
{
    // The rows must be unit and perpendicular, as each one serves both as an axis and for its part
    // of the translation.
    float *m = camera->view;
    for (int r = 0; r < 3; r++) {
        m[4 * r] = rows[r][0];
        m[4 * r + 1] = rows[r][1];
        m[4 * r + 2] = rows[r][2];
        m[4 * r + 3] = -s_Dot(rows[r], camera->position);
    }
    m[12] = 0;
    m[13] = 0;
    m[14] = 0;
    m[15] = 1;
}


void Y3D_CameraUpdatePosition(Y3DCAMERA *camera)
{
    if (!camera)
        return;
    // Up is rebuilt from right and forward, so the stored up need not be perpendicular, but it
    // must not be parallel to forward. The combined matrix, planes and corners keep their values
    // until a full update.
    float right[3], up[3];
    s_Cross(camera->forward, camera->up, right);
    Y3D_Vec3Normalize(right);
    s_Cross(right, camera->forward, up);
    const float back[3] = {-camera->forward[0], -camera->forward[1], -camera->forward[2]};
    const float *rows[3] = {right, up, back};
    s_ViewFromRows(camera, rows);
}

void Y3D_CameraLookAlong(Y3DCAMERA *camera, float dx, float dy, float dz)
{
    if (!camera)
        return;
    double len = std::sqrt((double)dx * dx + (double)dy * dy + (double)dz * dz);
    if (len == 0.0)
        return;  // no direction to look along
    // Nearest whole tenth; floor rather than truncation so that negative angles (atan2 gives
    // -180..180 degrees) round the same way as positive ones.
    double H = std::atan2((double)dy, (double)dx);
    // The direction (1, -1, 0) gives -450 tenths, which wraps to 3150.
    int heading = s_WrapTurn(ygTruncInt(std::floor(H * 1800 / s_PiFloat + 0.5)));
    // This angle is measured from straight down, so a level direction gives 900; adding 2700 and
    // wrapping makes that pitch 0, and straight up becomes 900.
    double P = std::acos(-dz / len);
    int pitch = s_WrapHalfTurn((long long)ygTruncInt(std::floor(P * 1800 / s_PiFloat + 0.5)) + 2700);
    camera->iangles[0] = heading;
    camera->iangles[1] = pitch;
    camera->iangles[2] = 0;
    // Both angle sets are stored, so a later view update gives nearly the same view from either
    // source.
    camera->angles[0] = (float)heading;
    camera->angles[1] = (float)pitch;
    camera->angles[2] = 0;
    camera->headingCos = (float)std::cos(H);
    camera->headingSin = (float)std::sin(H);
    s_ViewAngles_t a;
    // The matrix uses the unrounded angles, so it follows the direction more closely than the
    // stored tenths do. Roll is fixed at zero through the pair 1, 0.
    a.c3 = (float)std::cos(M_PI_2 - H);
    a.s3 = (float)std::sin(M_PI_2 - H);
    a.c4 = (float)std::cos(-P);
    a.s4 = (float)std::sin(-P);
    a.c2 = 1;
    a.s2 = 0;
    s_BuildView(camera, &a);
}

void Y3D_CameraUpdateFromVectors(Y3DCAMERA *camera)
{
    if (!camera)
        return;
    // The stored vectors may come from outside at any length: make them unit, and keep the
    // forward vector as the reverse of view row 2, as every other view update does.
    Y3D_Vec3Normalize(camera->up);
    Y3D_Vec3Normalize(camera->forward);
    const float *f = camera->forward;
    float flat = f[0] * f[0] + f[1] * f[1];
    // Looking straight up or down leaves no horizontal direction, so the previous heading pair is
    // kept.
    if (flat > 0.0f) {
        float k = 1.0f / std::sqrt(flat);
        camera->headingCos = f[0] * k;
        camera->headingSin = f[1] * k;
    }
    float right[3];
    s_Cross(f, camera->up, right);
    Y3D_Vec3Normalize(right);
    const float back[3] = {-f[0], -f[1], -f[2]};
    // Up goes in as given apart from its length, so the caller must supply one perpendicular to
    // forward. The stored angles are not changed, and a later angle-based update would return to
    // them.
    const float *rows[3] = {right, camera->up, back};
    s_ViewFromRows(camera, rows);
    s_FinishView(camera);
}

void Y3D_CameraFillViewport(Y3DCAMERA *camera, uint8_t r, uint8_t g, uint8_t b)
{
    if (!camera)
        return;
    const uint32_t colour = 0xFF000000u | (uint32_t)r << 16 | (uint32_t)g << 8 | b;
    const float z = 0.99997711181640625f;
    const float l = camera->vpLeft, t = camera->vpTop, rt = camera->vpRight, bt = camera->vpBottom;
    const Y3DTLVERTEX v[4] = {
        {l, t, z, 1.0f, colour, 0, 0, 0},
        {rt, t, z, 1.0f, colour, 0, 0, 0},
        {rt, bt, z, 1.0f, colour, 0, 0, 0},
        {l, bt, z, 1.0f, colour, 0, 0, 0},
    };
    // With the depth test set to always, the rectangle covers whatever is there and writes a depth
    // just short of 1. Afterwards the test is set to less-or-equal, whatever it was before the
    // call.
    Y3D_SetZFuncAlways();
    Y3D_DrawPolygon(nullptr, v, 4);
    Y3D_SetZFuncLessEqual();
}
