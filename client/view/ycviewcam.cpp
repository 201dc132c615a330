// View camera (first person at the eye, or the chase camera of the third-person view), the
// third-person switches and rover pitch; the terrain view's update calls them.
#include <cmath>

#include "client/hud/ycinterface.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "world/ycscenemgr.h"

// Switches of the third-person view. on is set only while allowed is set, and both setters tell
// the interface bar about the outcome. The per-frame placement reads on to choose between the eye
// and the chase camera.
static struct {
    int on, allowed = 1;
} s_persp;

// The easing steps below square a difference, which loses its direction; multiplying by this puts
// it back.
static float s_Sign(float v)
{
    return v < 0 ? -1.0f : (v > 0 ? 1.0f : 0.0f);
}

// Brings an angle into [lo, lo + 360].
static float s_Wrap(float a, float lo)
{
    // Goes one turn at a time and lets both ends stand: with lo 0, -10 becomes 350 while 360 stays
    // 360.
    while (a < lo)
        a += 360;
    while (a > lo + 360)
        a -= 360;
    return a;
}

void ycTerrainSetPerspective(int on)
{
    if (!s_persp.allowed)
        return;
    s_persp.on = on != 0;
    ygCamera *pos = ycUserData.positionCamera, *view = ycUserData.viewCamera;
    if (s_persp.on) {
        ycSceneMgrShowAvatar(1);
        if (pos && view) {
            float r[9], k = ycTerrainScale();
            ycCameraRotation(pos, r);
            // Moves the camera back from the eye against the user's horizontal view direction, by
            // 10k when the user looks level, and levels it. The per-frame update takes over from
            // there.
            view->x -= 10 * k * r[6];
            view->y -= 10 * k * r[7];
            ygCameraSetOrientation(view, view->heading, 0, view->roll);
        }
    } else {
        ycSceneMgrShowAvatar(0);
    }
    ycInterfaceSetPerspective(s_persp.on);
}

int ycTerrainGetPerspective(void)
{
    return s_persp.on;
}

void ycTerrainAllowPerspective(int allowed)
{
    allowed = allowed != 0;
    if (allowed == s_persp.allowed)
        return;
    // The view is switched off while allowed is still set, because ycTerrainSetPerspective does
    // nothing once it is cleared.
    if (!allowed && s_persp.on)
        ycTerrainSetPerspective(0);
    s_persp.allowed = allowed;
    ycInterfaceSetPerspective(s_persp.on);
}

int ycTerrainPerspectiveAllowed(void)
{
    return s_persp.allowed;
}

void ycTerrainResetPerspective(void)
{
    s_persp.on = 0;
    s_persp.allowed = 1;
}

void ycTerrainUpdateViewCamera(float seconds)
{
    ygCamera *pos = ycUserData.positionCamera, *view = ycUserData.viewCamera;
    if (!pos || !view)
        return;
    // The easing steps grow with time and with the square of the difference, so a slow frame
    // counts as at most 0.05 s to limit overshooting.
    float t = std::fmin(seconds, 0.05f);
    float k = ycTerrainScale();
    if (!s_persp.on) {
        // In first person the eye sits 6k above the position camera and follows it without easing.
        ygCameraSetPosition(view, pos->x, pos->y, pos->z + 6 * k);
        ygCameraSetOrientation(view, pos->heading, pos->pitch, 0);
        return;
    }
    // Distance between 5k and 15k.
    float dx = view->x - pos->x, dy = view->y - pos->y;
    float n = std::sqrt(dx * dx + dy * dy);
    // Too far away: pulled in along the line to the user. With k = 1 and a distance of 20, the
    // camera moves 5 units closer.
    if (n > 15 * k) {
        view->x -= dx / n * (n - 15 * k);
        view->y -= dy / n * (n - 15 * k);
    } else if (n < 5 * k) {
        float ux = n > 0 ? dx / n : -1, uy = n > 0 ? dy / n : 0;
        // Directly above or below the user there is no direction to push along, so the camera goes
        // out behind the user's view.
        if (n <= 0) {
            float pr[9];
            ycCameraRotation(pos, pr);
            ux = -pr[6];
            uy = -pr[7];
        }
        view->x += ux * (5 * k - n);
        view->y += uy * (5 * k - n);
        float pr[9], vr[9];
        ycCameraRotation(pos, pr);
        ycCameraRotation(view, vr);
        float fs = ycTerrainGetControl(YC_CTL_FORWARD).speed, ss = ycTerrainGetControl(YC_CTL_SLIDE).speed;
        // Turns the forward and slide speeds into a horizontal world vector; slide acts along the
        // view direction turned by 90 degrees. The sign s then depends on which side of this
        // motion the camera lies.
        float mx = fs * pr[6] - ss * pr[7], my = ss * pr[6] + fs * pr[7];
        float s = my * ux <= mx * uy ? 1.0f : -1.0f;
        view->x -= s * (vr[4] * vr[2] - vr[1] * vr[5]) * t * 20;
        view->y -= s * (vr[5] * vr[0] - vr[3] * vr[2]) * t * 20;
    }
    // Heights.
    float eye = pos->z + 6 * k;
    // Four heights: g under the user, ht the bare terrain, hn what lies near the camera's own
    // height, and ha the topmost surface at the camera. The start of 1e38 lies above everything.
    float g = ycTerrainHeight(pos->x, pos->y, pos->z + 3, 0);
    float ht = ycTerrainHeight(view->x, view->y, 1e38f, 1);
    float hn = ycTerrainHeight(view->x, view->y, view->z + 3, 0);
    float ha = ycTerrainHeight(view->x, view->y, 1e38f, 0);
    int moving = ycTerrainNavigating();
    int walking = !ycTerrainStationary();
    // On the ground the camera eases to 4 units above the surface, and only while the user walks:
    // 2 units off at 0.05 s moves it by 0.2. Off the ground or during a navigation it takes the
    // eye height at once.
    if (!moving && pos->z <= g) {
        if (walking) {
            float e = hn + 4 - view->z;
            view->z += s_Sign(e) * e * e * t;
        }
    } else {
        view->z = eye;
    }
    if (moving || pos->z > g || walking)
        view->z = std::fmin(eye + 15 * k, std::fmax(eye - 15 * k, view->z));
    // Where the topmost surface rises less than 68 above the terrain, the floor is sought from 30
    // above the camera instead of 3, so that a higher surface can still lift it. This check comes
    // last and may override the height limits above.
    float probe = (ht < ha && ha < ht + 68) ? 30.0f : 3.0f;
    float floor = ycTerrainHeight(view->x, view->y, view->z + probe, 0);
    if (view->z < floor + 4)
        view->z = floor + 4;
    // Heading toward the user.
    float a = s_Wrap((float)(std::atan2(pos->y - view->y, pos->x - view->x) * 180.0 / M_PI), 0);
    // The shorter way round: from heading 10 to 350 the difference is -20, not 340. At 1/60 s the
    // turn is 400 / 60, about 6.7 degrees.
    float d = s_Wrap(a - view->heading, -180);
    float heading = view->heading;
    float next = heading + s_Sign(d) * d * d * t;
    // Steps under 0.05 degrees are dropped, so the heading comes to rest instead of creeping.
    if (std::fabs(next - heading) >= 0.05f)
        heading = next;
    heading = s_Wrap(heading, 0);
    // Pitch toward the eye point.
    float vx = pos->x - view->x, vy = pos->y - view->y, vz = eye - view->z;
    float len = std::sqrt(vx * vx + vy * vy + vz * vz);
    float pitch = view->pitch;
    if (len > 0) {
        // A level line to the eye gives 90 + 270 = 360, wrapped to 0; straight down gives 270,
        // wrapped to -90.
        float target = s_Wrap((float)(std::acos(-vz / len) * 180.0 / M_PI) + 270, -180);
        float pd = s_Wrap(target - pitch, -180);
        // Limited to 60 degrees a second, unlike the heading.
        float step = s_Sign(pd) * std::fmin(pd * pd, 60.0f);
        float np = pitch + step * t;
        if (std::fabs(np - pitch) >= 0.05f)
            pitch = np;
    }
    pitch = std::fmin(90.0f, std::fmax(-90.0f, pitch));
    ygCameraSetPosition(view, view->x, view->y, view->z);
    ygCameraSetOrientation(view, heading, pitch, 0);
}

void ycTerrainRoverPitch(void)
{
    ygCamera *pos = ycUserData.positionCamera;
    if (!pos)
        return;
    float x = pos->x, y = pos->y, z = pos->z;
    float ground = ycTerrainHeight(x, y, z + 3, 0);
    // On something standing above the terrain the slope is sampled ten times finer than on open
    // ground.
    float step = ground > ycTerrainHeight(x, y, 1e38f, 1) ? 0.5f : 5.0f;
    // At 21 units or more above the ground the pitch is left as it is.
    if (z >= ground + 21)
        return;
    // The slope is compared with the pitch less 10, so level ground settles at a pitch of 10.
    float p = pos->pitch - 10;
    float front, back;
    if (p > 44) {
        front = 0.4f * step;
        back = 7.6f * step;
    } else if (p < -44) {
        front = 7.6f * step;
        back = 0.4f * step;
    } else {
        // Shifts the samples backwards as the view tilts up. At p = 0, f is about 0.5 and both lie
        // 3 steps away, 15 units on terrain.
        float f = (p + 45) * 0.011111111f;
        front = (1 - f) * 4 * step + step;
        back = f * 4 * step + step;
    }
    float r[9];
    ycCameraRotation(pos, r);
    float fx = x + front * r[6], fy = y + front * r[7], fz = std::fmax(z + front * r[8], z);
    float bx = x - back * r[6], by = y - back * r[7], bz = std::fmax(z + back * r[8], z);
    float gf = ycTerrainHeight(fx, fy, fz + 3, 0), gb = ycTerrainHeight(bx, by, bz + 3, 0);
    float slope;
    float hd = std::sqrt((fx - bx) * (fx - bx) + (fy - by) * (fy - by));
    // Looking straight up or down puts both samples on one spot; a fixed slope avoids dividing by
    // zero.
    if (std::fabs(fx - bx) < 1e-5f && std::fabs(fy - by) < 1e-5f)
        slope = gf <= gb ? -90.0f : 90.0f;
    else
        slope = (float)(std::atan((gf - gb) / hd) * 180.0 / M_PI);
    float d = slope - p;
    // Large differences are corrected by their square, small ones gently: 10 degrees gives 0.8, 4
    // degrees gives 0.08. Within 2 degrees p just drifts towards 0 by 0.001. The amounts are per
    // call, not per second.
    if (d > 5)
        p += d * d * 0.01f - 0.2f;
    else if (d > 2)
        p += d * 0.02f;
    else if (d < -5)
        p -= d * d * 0.01f - 0.2f;
    else if (d < -2)
        p += d * 0.02f;
    else if (std::fabs(p) > 0.001f)
        p += p > 0 ? -0.001f : 0.001f;
    // The squared correction overshoots when the view looks straight up or down (both samples
    // under the user, slope +-90): unbounded, it grows without end within a few frames.
    float pitch = p + 10;
    // Written as a negated comparison so that a pitch that is not a number ends up at -90 too.
    if (!(pitch >= -90.0f))
        pitch = -90.0f;
    else if (pitch > 90.0f)
        pitch = 90.0f;
    ygCameraSetOrientation(pos, pos->heading, pitch, 0);
}
