// Mouse steering: the steering step shared by the drag (left) and steer (right) passes, and the
// direction arrow.
#include "client/view/ycmousenav.h"

#include <cmath>
#include <cstring>

#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "world/ymactorsolid.h"

// State shared by both buttons' passes. Each button has its own reset flag and counter, while the
// last pointer position, the arrow and the last class are common to both.
static struct {
    int dragReset = 1;
    int64_t dragCount;
    // Where the drag began and the walking summed since then; doubles keep small steps from being
    // lost when added to large coordinates.
    double startX, startY, offX, offY;
    int steerReset = 1;
    int64_t steerCount;
    // Negative until a pointer position has been read; the window centre stands in, which steers
    // nowhere.
    int lastX = -1, lastY = -1;
    int arrow = 1;
    int lastClass;
    // Kept in static storage because the overlay is given a pointer to it.
    Y3DTLVERTEX tri[3];
} s_nav;

// Takes offsets from the window centre, about -1 to 1, with y growing downward. Both under 0.1 is
// the dead zone, and a diagonal needs neither offset to exceed twice the other. So (0.5, -0.3) is
// up-right, while (0.5, 0.2) is right because 0.5 > 0.4.
int ycMouseNavClass(float nx, float ny)
{
    float ax = std::fabs(nx), ay = std::fabs(ny);
    if (ax < 0.1f && ay < 0.1f)
        return YC_NAV_NONE;
    if (ax <= 2 * ay && ay <= 2 * ax) {
        if (nx <= 0)
            return ny > 0 ? YC_NAV_DOWNLEFT : YC_NAV_UPLEFT;
        return ny <= 0 ? YC_NAV_UPRIGHT : YC_NAV_DOWNRIGHT;
    }
    if (ay > 2 * ax)
        return ny > 0 ? YC_NAV_DOWN : YC_NAV_UP;
    return nx > 0 ? YC_NAV_RIGHT : YC_NAV_LEFT;
}

int ycMouseNavArrow(int cls, float x, float y, uint8_t r, uint8_t g, uint8_t b, Y3DTLVERTEX *out)
{
    // Indexed by class value, so the order must follow the YC_NAV_ numbering.
    static const float angle[9] = {0, 0, (float)M_PI, (float)-M_PI / 2, (float)M_PI / 2, (float)-M_PI / 4,
                                   (float)M_PI / 4, 3.9269907f, -3.9269907f};
    if (cls <= 0 || cls > 8)
        return 0;
    // Unturned, the base is centred on the pointer and the tip lies 48 pixels above it. With y
    // downward a positive angle turns clockwise: π/2 carries the tip from (0, -48) to (48, 0).
    static const float base[3][2] = {{-16, 0}, {16, 0}, {0, -48}};
    float c = std::cos(angle[cls]), s = std::sin(angle[cls]);
    uint32_t full = 0x80000000u | (uint32_t)r << 16 | (uint32_t)g << 8 | b;
    // The tip gets a third of each colour channel, so the triangle shades toward it: 96, 255, 192
    // becomes 32, 85, 64. Alpha stays at 0x80.
    uint32_t third = 0x80000000u | (uint32_t)(r / 3) << 16 | (uint32_t)(g / 3) << 8 | (uint32_t)(b / 3);
    for (int i = 0; i < 3; i++) {
        Y3DTLVERTEX v = {};
        v.x = base[i][0] * c - base[i][1] * s + x;
        v.y = base[i][0] * s + base[i][1] * c + y;
        v.rhw = 1;
        v.diffuse = i == 2 ? third : full;
        out[i] = v;
    }
    return 1;
}

int ycMouseNavLastClass(void)
{
    return s_nav.lastClass;
}

// One steering step; candidate null while steering with the right button.
static int s_SteerStep(double dt, float *cx, float *cy)
{
    int result = YM_PLAY_IDLE;
    int px, py;
    // When no position can be read, the last known one stays in use and steering goes on from it.
    if (!ycTerrainMousePointer(&px, &py) && px != -1 && py != -1) {
        s_nav.lastX = px;
        s_nav.lastY = py;
    }
    ygCamera *pos = ycUserData.positionCamera, *view = ycUserData.viewCamera;
    // A window size of zero or less becomes 1 to keep the divisions below defined.
    float w = ycUserData.window.width > 0 ? (float)ycUserData.window.width : 1.0f;
    float h = ycUserData.window.height > 0 ? (float)ycUserData.window.height : 1.0f;
    float usedX = s_nav.lastX >= 0 ? (float)s_nav.lastX : w / 2, usedY = s_nav.lastY >= 0 ? (float)s_nav.lastY : h / 2;
    // Maps pixels to offsets from the centre: x = 600 in a window 800 wide gives 0.5.
    float nx = 2 * usedX / w - 1, ny = 2 * usedY / h - 1;
    float ax = std::fabs(nx), ay = std::fabs(ny);
    int dragging = cx != nullptr;
    int cls = ycMouseNavClass(nx, ny);
    s_nav.lastClass = cls;
    if (cls == YC_NAV_LEFT || cls == YC_NAV_RIGHT) {
        if (dragging)
            result = YM_PLAY_TURN;
    }
    if (!pos)
        return result;
    int third = ycTerrainGetPerspective();
    if (ax > 0.1f) {
        // The rate grows with the square of the offset: at nx = 0.5 and dt = 0.02 the step is 0.25
        // * 0.02 * 100 = 0.5 degrees.
        float a = (float)(nx * nx * dt * 100);
        // In this perspective the view camera moves and the heading stays, so the result returns
        // to idle even if the class had set a turn.
        if (third && view) {
            float r[9];
            ycCameraRotation(view, r);
            float sgn = nx > 0 ? 1.0f : -1.0f;
            view->x += sgn * (r[4] * r[2] - r[1] * r[5]) * a;
            view->y += sgn * (r[0] * r[5] - r[3] * r[2]) * a;
            result = YM_PLAY_IDLE;
        } else {
            float heading = nx > 0 ? pos->heading - a : pos->heading + a;
            // fmod keeps the sign, so a negative heading needs a full turn added: 0.2 - 0.5 = -0.3
            // becomes 359.7.
            heading = std::fmod(heading, 360.0f);
            if (heading < 0)
                heading += 360.0f;
            pos->heading = heading;
            result = YM_PLAY_TURN;
        }
    }
    // Inside the dead zone nothing has turned, and a drag leaves the caller's point as it was
    // passed in.
    if (cls == YC_NAV_NONE) {
        ycTerrainSetOverlay(nullptr);
        return result;
    }
    int up = cls == YC_NAV_UP || cls == YC_NAV_UPLEFT || cls == YC_NAV_UPRIGHT;
    int down = cls == YC_NAV_DOWN || cls == YC_NAV_DOWNLEFT || cls == YC_NAV_DOWNRIGHT;
    if (!dragging) {
        float b = (float)(ny * ny * dt * 100);
        if (third && view) {
            if (up)
                view->z -= b;
            if (down)
                view->z += b;
        } else {
            if (up)
                pos->pitch = std::fmin(90.0f, pos->pitch + b);
            if (down)
                pos->pitch = std::fmax(-90.0f, pos->pitch - b);
        }
    } else {
        // Walking also scales with the square: ny = 0.5 and dt = 0.02 give 0.25 * 0.02 * 320 = 1.6
        // units. Moving forward or back replaces a turn as the result.
        double walk = ny * ny * dt * 320;
        float r[9];
        ycCameraRotation(pos, r);
        if (up) {
            s_nav.offX += r[6] * walk;
            s_nav.offY += r[7] * walk;
            result = ay > 0.3f ? YM_PLAY_RUN : YM_PLAY_WALK;
        } else if (down) {
            s_nav.offX -= r[6] * walk;
            s_nav.offY -= r[7] * walk;
            result = YM_PLAY_BACKWARDS;
        }
        *cx = (float)(s_nav.startX + s_nav.offX);
        *cy = (float)(s_nav.startY + s_nav.offY);
    }
    ygCameraSetOrientation(pos, pos->heading, pos->pitch, pos->roll);
    if (s_nav.arrow) {
        if (dragging)
            ycMouseNavArrow(cls, usedX, usedY, 96, 255, 192, s_nav.tri);
        else
            ycMouseNavArrow(cls, usedX, usedY, 255, 96, 192, s_nav.tri);
        ycTerrainSetOverlay(s_nav.tri);
    }
    return result;
}

// A pass of either button: the first after a reset only takes the counter; later ones steer with
// the seconds since the previous pass.
static int s_Pass(int *reset, int64_t *last, float *x, float *y)
{
    int64_t now = ycTerrainCount();
    if (*reset) {
        *last = now;
        *reset = 0;
        // The caller's point is read here alone. Later passes overwrite it with start plus offset,
        // so a change the caller makes to it has no effect until the drag is reset.
        if (x) {
            s_nav.startX = *x;
            s_nav.startY = *y;
            s_nav.offX = s_nav.offY = 0;
        }
        return YM_PLAY_IDLE;
    }
    double dt = ycTerrainSeconds(*last, now);
    *last = now;
    return s_SteerStep(dt, x, y);
}

int ycMouseNavDrag(float *x, float *y)
{
    return s_Pass(&s_nav.dragReset, &s_nav.dragCount, x, y);
}

int ycMouseNavSteer(void)
{
    return s_Pass(&s_nav.steerReset, &s_nav.steerCount, nullptr, nullptr);
}

// Needed between drags: otherwise the next pass would steer for the whole pause and continue from
// the old start point. The last pointer position survives the reset.
void ycMouseNavResetDrag(void)
{
    s_nav.dragReset = 1;
    s_nav.startX = s_nav.startY = s_nav.offX = s_nav.offY = 0;
    ycTerrainSetOverlay(nullptr);
}

void ycMouseNavResetSteer(void)
{
    s_nav.steerReset = 1;
    ycTerrainSetOverlay(nullptr);
}

int ycMouseNavGetArrow(void)
{
    return s_nav.arrow;
}

void ycMouseNavSetArrow(int on)
{
    s_nav.arrow = on != 0;
}
