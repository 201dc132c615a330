// Draws the project's GUI artwork from code and writes it as loose 16-colour bitmaps into the
// resource folder given on the command line. Each picture is one entry of s_art: a name, a size
// and a drawing function over the 16-colour palette; add an entry to add a picture.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The 16-colour palette, index 0 black (the transparent colour of the toolbar images).
enum { K = 0, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER, GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE };
// Rows must stay in the order of the enum above, since a pixel stores only the index. The triples
// are red, green, blue; s_WriteBmp turns them round for the file.
static const uint8_t s_palette[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// One byte per pixel holding a palette index, stored row by row from the top. A new canvas is
// filled with K, so whatever a picture leaves unpainted stays index 0. Later shapes simply
// overwrite earlier ones, which makes the order of calls in the drawing functions matter.
struct Canvas {
    int w, h;
    std::vector<uint8_t> px;
    Canvas(int width, int height) : w(width), h(height), px((size_t)width * height, K) {}
    // The shape helpers all paint through here, so they may run past the canvas edge and be
    // clipped. The colour is not checked: it must be 0 to 15, because s_WriteBmp packs two pixels
    // into a byte and a larger value would spill into the neighbour or be cut.
    void Set(int x, int y, int c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[(size_t)y * w + x] = (uint8_t)c;
    }
    // Both corners are included, so (0, 0, 15, 15) fills a whole 16 x 16 canvas. If a second
    // corner lies before the first, nothing is drawn.
    void Rect(int x0, int y0, int x1, int y1, int c)
    {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                Set(x, y, c);
    }
    void Frame(int x0, int y0, int x1, int y1, int c)
    {
        Rect(x0, y0, x1, y0, c);
        Rect(x0, y1, x1, y1, c);
        Rect(x0, y0, x0, y1, c);
        Rect(x1, y0, x1, y1, c);
    }
    // Filled triangle by edge tests.
    void Tri(float ax, float ay, float bx, float by, float cx, float cy, int c)
    {
        // The sign tells on which side of the line from p to q the point lies; zero means on the
        // line.
        auto edge = [](float px, float py, float qx, float qy, float x, float y) {
            return (qx - px) * (y - py) - (qy - py) * (x - px);
        };
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Pixels are tested at their centre, so pixel 0 stands for 0.5. Corner coordinates
                // are therefore positions between pixels, unlike the inclusive pixel numbers of
                // Rect.
                float fx = x + 0.5f, fy = y + 0.5f;
                float e0 = edge(ax, ay, bx, by, fx, fy), e1 = edge(bx, by, cx, cy, fx, fy), e2 = edge(cx, cy, ax, ay, fx, fy);
                // Accepting all-positive or all-negative lets callers give the corners in either
                // turning direction. Zero counts as inside, so two triangles that share an edge
                // leave no gap between them.
                if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))
                    Set(x, y, c);
            }
    }
    // Paints the pixels whose centre lies between the two radii and the two angles, limits
    // included. An inner radius of 0 gives a full disc or a pie slice. Angles run anticlockwise
    // from the right, so 0 to 180 is the upper half and 90 to 270 the left half.
    void Ring(float cx, float cy, float r0, float r1, float fromDeg, float toDeg, int c)
    {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                float dx = x + 0.5f - cx, dy = y + 0.5f - cy, d = std::sqrt(dx * dx + dy * dy);
                // Rows grow downwards, so dy is negated to make angles grow anticlockwise. A pixel
                // straight below the centre gives -90, which the next step turns into 270. As
                // angles end up in 0 to 360, an arc that crosses 0 needs two calls.
                float a = std::atan2(-dy, dx) * 180.0f / 3.14159265f;
                if (a < 0)
                    a += 360.0f;
                if (d >= r0 && d <= r1 && a >= fromDeg && a <= toDeg)
                    Set(x, y, c);
            }
    }
};

// One toolbar image of 48 x 24 at x offset ox, in a colour scheme: main, light, dark.
struct Scheme {
    // A dark of GRAY also serves as the mark of the disabled strip: s_Stop, s_PrintSetup and
    // s_Favorites then use main in place of their fixed red or yellow. A new enabled scheme must
    // therefore pick another dark colour.
    int main, light, dark;
};
// ox is the left edge of the button's slot. Only the canvas edge clips, so a shape that leaves its
// 48 pixels would paint over the next button.
typedef void (*DrawButton)(Canvas &, int ox, const Scheme &);

static void s_Back(Canvas &c, int ox, const Scheme &s)
{
    c.Tri(ox + 10, 12, ox + 22, 3, ox + 22, 21, s.main);
    c.Rect(ox + 22, 8, ox + 37, 15, s.main);
    c.Rect(ox + 22, 8, ox + 37, 8, s.light);
}

static void s_Forward(Canvas &c, int ox, const Scheme &s)
{
    c.Tri(ox + 38, 12, ox + 26, 3, ox + 26, 21, s.main);
    c.Rect(ox + 11, 8, ox + 26, 15, s.main);
    c.Rect(ox + 11, 8, ox + 26, 8, s.light);
}

static void s_Stop(Canvas &c, int ox, const Scheme &s)
{
    // Four triangles make up a hexagon with corners at x 10, 17, 31 and 38; the white bar has to
    // come after them to stay visible.
    c.Tri(ox + 17, 2, ox + 31, 2, ox + 38, 12, s.dark == GRAY ? s.main : RED);
    c.Rect(ox + 14, 6, ox + 34, 18, s.dark == GRAY ? s.main : RED);
    c.Tri(ox + 10, 12, ox + 17, 22, ox + 31, 22, s.dark == GRAY ? s.main : RED);
    c.Tri(ox + 10, 12, ox + 31, 22, ox + 38, 12, s.dark == GRAY ? s.main : RED);
    c.Tri(ox + 10, 12, ox + 17, 2, ox + 38, 12, s.dark == GRAY ? s.main : RED);
    c.Rect(ox + 17, 11, ox + 31, 13, WHITE);
}

static void s_Refresh(Canvas &c, int ox, const Scheme &s)
{
    // The arc stops at 300 degrees, which leaves a gap at the lower right, just under the arrow
    // head.
    c.Ring(ox + 24, 12, 6, 9, 0, 300, s.main);
    c.Tri(ox + 30, 4, ox + 36, 12, ox + 27, 12, s.main);
}

static void s_Sync(Canvas &c, int ox, const Scheme &s)
{
    c.Ring(ox + 24, 12, 0, 10, 0, 360, s.main);
    c.Ring(ox + 24, 12, 0, 10, 30, 80, s.light);
    c.Rect(ox + 14, 11, ox + 34, 12, s.dark);
    c.Rect(ox + 23, 2, ox + 24, 22, s.dark);
}

// Painted from back to front: blank sheet, printer body, its lit top edge, then the printed sheet
// with its outline over the body.
static void s_PrintBody(Canvas &c, int ox, const Scheme &s)
{
    c.Rect(ox + 17, 3, ox + 31, 10, WHITE);
    c.Rect(ox + 12, 10, ox + 36, 18, s.main);
    c.Rect(ox + 12, 10, ox + 36, 10, s.light);
    c.Rect(ox + 17, 16, ox + 31, 21, WHITE);
    c.Frame(ox + 17, 16, ox + 31, 21, s.dark);
}

static void s_Print(Canvas &c, int ox, const Scheme &s)
{
    s_PrintBody(c, ox, s);
}

static void s_PrintSetup(Canvas &c, int ox, const Scheme &s)
{
    // The printer moves 4 pixels left to make room for the ring, which reaches up to 6 pixels
    // either side of ox + 36.
    s_PrintBody(c, ox - 4, s);
    c.Ring(ox + 36, 16, 2, 6, 0, 360, s.dark == GRAY ? s.main : YELLOW);
}

static void s_Favorites(Canvas &c, int ox, const Scheme &s)
{
    // The star is built from four overlapping triangles of a single colour, so their order does
    // not matter.
    int col = s.dark == GRAY ? s.main : YELLOW;
    c.Tri(ox + 24, 1, ox + 19, 14, ox + 29, 14, col);
    c.Tri(ox + 12, 9, ox + 36, 9, ox + 24, 17, col);
    c.Tri(ox + 24, 14, ox + 15, 22, ox + 19, 11, col);
    c.Tri(ox + 24, 14, ox + 33, 22, ox + 29, 11, col);
}

// Button order of the viewer toolbar.
static const DrawButton s_viewerButtons[8] = {s_Back, s_Forward, s_Stop, s_Refresh, s_Sync, s_Print, s_PrintSetup, s_Favorites};

// The width is 8 slots of 48 pixels, and a button's place follows from its index in
// s_viewerButtons: s_Stop, index 2, starts at x 96. Adding a button means changing the array size,
// this width and the loop bound together.
static Canvas s_Strip(const Scheme &s)
{
    Canvas c(384, 24);
    for (int i = 0; i < 8; i++)
        s_viewerButtons[i](c, i * 48, s);
    return c;
}

static Canvas s_ViewerStripNormal(void) { return s_Strip({NAVY, BLUE, TEAL}); }
static Canvas s_ViewerStripHot(void) { return s_Strip({BLUE, AQUA, NAVY}); }
// GRAY as the dark colour is what switches the red and yellow buttons to grey here.
static Canvas s_ViewerStripDisabled(void) { return s_Strip({GRAY, SILVER, GRAY}); }

static Canvas s_ViewerIcon(void)
{
    Canvas c(32, 32);
    c.Rect(1, 3, 30, 28, SILVER);
    c.Rect(1, 3, 30, 7, NAVY);
    c.Rect(26, 4, 29, 6, WHITE);
    c.Ring(16, 18, 0, 8, 0, 360, BLUE);
    c.Ring(16, 18, 0, 8, 20, 110, AQUA);
    c.Rect(8, 17, 24, 18, GREEN);
    // The outline comes last because the title bar and the window face already cover its pixels.
    c.Frame(1, 3, 30, 28, GRAY);
    return c;
}

// The chat member list: a member's head and shoulders, the away clock, the muted mouth and the
// strip that repeats behind a selected entry.
static Canvas s_ChatMember(void)
{
    Canvas c(16, 16);
    c.Ring(8, 5, 0, 3.5f, 0, 360, OLIVE);
    // The centre sits on the bottom edge of the canvas, so only the upper half of the disc shows,
    // as shoulders. The head's outline is painted after the head so that it covers the rim.
    c.Ring(8, 16, 0, 7, 0, 180, TEAL);
    c.Ring(8, 5, 2.5f, 3.5f, 0, 360, MAROON);
    return c;
}

static Canvas s_ChatAway(void)
{
    Canvas c(16, 16);
    c.Ring(8, 8, 0, 7, 0, 360, WHITE);
    c.Ring(8, 8, 6, 7, 0, 360, NAVY);
    // The two hands start at the middle and go up and right, so the clock reads three.
    c.Rect(8, 3, 8, 8, NAVY);
    c.Rect(8, 8, 11, 8, NAVY);
    return c;
}

static Canvas s_ChatMuted(void)
{
    Canvas c(16, 16);
    c.Ring(8, 8, 5.5f, 7, 0, 360, RED);
    c.Rect(4, 7, 11, 9, GRAY);
    // Two neighbouring pixels per row make the diagonal 2 pixels thick, from (2, 2) to (14, 13).
    // The comma keeps both calls in the body of the loop without braces.
    for (int i = 0; i < 12; i++)
        c.Set(2 + i, 2 + i, RED), c.Set(3 + i, 2 + i, RED);
    return c;
}

static Canvas s_ChatSelect(void)
{
    // Every column is the same, silver between a blue top and bottom pixel, so copies set side by
    // side show no seam.
    Canvas c(11, 18);
    c.Rect(0, 0, 10, 17, SILVER);
    c.Rect(0, 0, 10, 0, BLUE);
    c.Rect(0, 17, 10, 17, BLUE);
    return c;
}

// The friends list's state icons: following and followed (arrows towards and away from the
// person), Being (an eye), idle (a grey moon), muted by the friend (a crossed ear), and a file
// coming in or going out (arrows down and up into a tray).
static Canvas s_Arrow(bool right, int col)
{
    Canvas c(16, 16);
    // The shaft runs past the base into the head, to x 9 against a base at 8 for the right arrow,
    // so the two parts join without a gap.
    int tip = right ? 14 : 1, base = right ? 8 : 7;
    c.Rect(right ? 2 : 6, 7, right ? 9 : 13, 9, col);
    c.Tri((float)tip, 8, (float)base, 3, (float)base, 13, col);
    return c;
}

static Canvas s_FriendsFollowing(void) { return s_Arrow(true, GREEN); }
static Canvas s_FriendsFollowed(void) { return s_Arrow(false, BLUE); }

static Canvas s_FriendsBeing(void)
{
    Canvas c(16, 16);
    c.Ring(8, 8, 0, 6, 0, 360, WHITE);
    c.Ring(8, 8, 5, 6, 0, 360, NAVY);
    c.Ring(8, 8, 0, 2.5f, 0, 360, TEAL);
    return c;
}

static Canvas s_FriendsIdle(void)
{
    Canvas c(16, 16);
    c.Ring(8, 8, 0, 6, 0, 360, GRAY);
    // The crescent is made by painting a second disc in K over the first. This works because K is
    // also the colour of the untouched background.
    c.Ring(11, 6, 0, 5, 0, 360, K);
    return c;
}

static Canvas s_FriendsMutesUser(void)
{
    Canvas c(16, 16);
    // Only the left half of the ring is drawn; the red stroke then crosses it from the lower left
    // to the upper right.
    c.Ring(8, 8, 3, 6, 90, 270, MAROON);
    for (int i = 0; i < 12; i++)
        c.Set(2 + i, 13 - i, RED), c.Set(3 + i, 13 - i, RED);
    return c;
}

static Canvas s_FriendsTransfer(bool in)
{
    Canvas c(16, 16);
    c.Rect(2, 12, 13, 13, GRAY);
    // The incoming arrow has its base at y 6 and its tip at 10, just above the tray; the outgoing
    // one has its base at 5 and its tip at 1.
    c.Rect(7, in ? 1 : 5, 8, in ? 7 : 10, in ? GREEN : BLUE);
    if (in)
        c.Tri(8, 10, 4, 6, 12, 6, GREEN);
    else
        c.Tri(8, 1, 4, 5, 12, 5, BLUE);
    return c;
}

static Canvas s_FriendsReceiving(void) { return s_FriendsTransfer(true); }
static Canvas s_FriendsSending(void) { return s_FriendsTransfer(false); }

// The relation mark: two linked rings.
static Canvas s_FriendsRelation(void)
{
    Canvas c(16, 16);
    // The centres are 5 apart and the outer radii add up to 7, so the rings overlap. The second
    // covers the first where they cross.
    c.Ring(5.5f, 8, 2, 3.5f, 0, 360, TEAL);
    c.Ring(10.5f, 8, 2, 3.5f, 0, 360, NAVY);
    return c;
}

// The friends window's picture buttons (message, chat, lead, send file, go, add a friend), each
// in four states: normal (grey face), hot (white face), pressed (dark face, sunken edges, glyph
// one pixel down and right) and disabled (grey glyph).
enum { FB_MESSAGE, FB_CHAT, FB_LEAD, FB_SEND, FB_GO, FB_ADD };
enum { FS_NORMAL, FS_HOT, FS_PRESSED, FS_DISABLED };

// d shifts the whole glyph right and down, so each coordinate must include it. f is the same shift
// for Ring and Tri, which take floats. Parts drawn in WHITE ignore ink and accent and stay white
// on a disabled button.
static void s_ButtonGlyph(Canvas &c, int glyph, int d, int ink, int accent)
{
    const float f = (float)d;
    switch (glyph) {
    case FB_MESSAGE:   // an envelope
        c.Rect(3 + d, 5 + d, 12 + d, 11 + d, WHITE);
        c.Frame(3 + d, 5 + d, 12 + d, 11 + d, ink);
        // The flap is two diagonals from the top corners. With d at 0 they reach (7, 9) and (8, 9)
        // at the last step and meet there.
        for (int i = 0; i < 5; i++)
            c.Set(3 + d + i, 5 + d + i, ink), c.Set(12 + d - i, 5 + d + i, ink);
        break;
    case FB_CHAT:   // a speech bubble
        c.Ring(8 + f, 7 + f, 0, 5, 0, 360, accent);
        c.Tri(4 + f, 13 + f, 5 + f, 9 + f, 8 + f, 10 + f, accent);
        c.Rect(5 + d, 7 + d, 11 + d, 7 + d, WHITE);
        break;
    case FB_LEAD:   // a person with an arrow ahead
        c.Ring(5 + f, 5 + f, 0, 2, 0, 360, ink);
        c.Rect(4 + d, 8 + d, 6 + d, 13 + d, ink);
        c.Rect(8 + d, 9 + d, 11 + d, 10 + d, accent);
        c.Tri(14 + f, 10 + f, 11 + f, 6.5f + f, 11 + f, 13.5f + f, accent);
        break;
    case FB_SEND:   // a page with an arrow leaving it
        c.Rect(3 + d, 3 + d, 9 + d, 13 + d, WHITE);
        c.Frame(3 + d, 3 + d, 9 + d, 13 + d, ink);
        c.Rect(8 + d, 7 + d, 11 + d, 8 + d, accent);
        c.Tri(14 + f, 8 + f, 11 + f, 4.5f + f, 11 + f, 11.5f + f, accent);
        break;
    case FB_GO:   // an arrow into a target ring
        c.Ring(10 + f, 8 + f, 3, 4.5f, 0, 360, accent);
        c.Rect(2 + d, 7 + d, 8 + d, 8 + d, ink);
        c.Tri(11 + f, 8 + f, 8 + f, 4.5f + f, 8 + f, 11.5f + f, ink);
        break;
    // FB_ADD lands here, as would any value without a case, so a new glyph needs its own case
    // above.
    default:   // a person with a plus
        c.Ring(5 + f, 6 + f, 0, 2, 0, 360, ink);
        c.Rect(4 + d, 9 + d, 6 + d, 13 + d, ink);
        c.Rect(9 + d, 7 + d, 14 + d, 8 + d, accent);
        c.Rect(11 + d, 5 + d, 12 + d, 10 + d, accent);
        break;
    }
}

// Glyph and state are template arguments so that each pair becomes a function without parameters,
// which is the form Art::draw can point to.
template <int Glyph, int State> static Canvas s_FriendsButton(void)
{
    Canvas c(16, 16);
    const int face = State == FS_HOT ? WHITE : State == FS_PRESSED ? GRAY : SILVER;
    c.Rect(0, 0, 15, 15, face);
    // Swapping the bright and dark edges makes the pressed button look sunken. The dark pair is
    // painted after the light one and so owns the top right and bottom left corners.
    const int light = State == FS_PRESSED ? K : WHITE, dark = State == FS_PRESSED ? WHITE : GRAY;
    c.Rect(0, 0, 15, 0, light);
    c.Rect(0, 0, 0, 15, light);
    c.Rect(0, 15, 15, 15, dark);
    c.Rect(15, 0, 15, 15, dark);
    const bool off = State == FS_DISABLED;
    // Indexed by the FB_ constants, so the order here must match that enum and a new glyph needs
    // an entry.
    const int accents[6] = {NAVY, BLUE, GREEN, TEAL, RED, GREEN};
    s_ButtonGlyph(c, Glyph, State == FS_PRESSED ? 1 : 0, off ? GRAY : NAVY, off ? GRAY : accents[Glyph]);
    return c;
}

struct Art {
    const char *file;
    Canvas (*draw)(void);
};

// The file numbers do not run in step with glyph and state, so each pair is spelled out: message
// uses 144, 145, 186 and 188, lead uses 142, 143, 184 and 185. File names must be unique, or a
// later entry replaces an earlier picture.
static const Art s_art[] = {
    {"ywbToolbar1028.bmp", s_ViewerStripNormal},
    {"ywbToolbar1029.bmp", s_ViewerStripHot},
    {"ywbToolbar1030.bmp", s_ViewerStripDisabled},
    {"ywbIcon126.bmp", s_ViewerIcon},
    {"chat110.bmp", s_ChatMember},
    {"chat116.bmp", s_ChatAway},
    {"chat124.bmp", s_ChatMuted},
    {"chat174.bmp", s_ChatSelect},
    {"friends114.bmp", s_FriendsFollowing},
    {"friends115.bmp", s_FriendsFollowed},
    {"friends148.bmp", s_FriendsBeing},
    {"friends117.bmp", s_FriendsIdle},
    {"friends118.bmp", s_FriendsMutesUser},
    {"friends119.bmp", s_FriendsReceiving},
    {"friends120.bmp", s_FriendsSending},
    {"friends125.bmp", s_FriendsRelation},
    {"friends144.bmp", s_FriendsButton<FB_MESSAGE, FS_NORMAL>},
    {"friends145.bmp", s_FriendsButton<FB_MESSAGE, FS_HOT>},
    {"friends186.bmp", s_FriendsButton<FB_MESSAGE, FS_PRESSED>},
    {"friends188.bmp", s_FriendsButton<FB_MESSAGE, FS_DISABLED>},
    {"friends138.bmp", s_FriendsButton<FB_CHAT, FS_NORMAL>},
    {"friends139.bmp", s_FriendsButton<FB_CHAT, FS_HOT>},
    {"friends180.bmp", s_FriendsButton<FB_CHAT, FS_PRESSED>},
    {"friends142.bmp", s_FriendsButton<FB_LEAD, FS_NORMAL>},
    {"friends143.bmp", s_FriendsButton<FB_LEAD, FS_HOT>},
    {"friends184.bmp", s_FriendsButton<FB_LEAD, FS_PRESSED>},
    {"friends185.bmp", s_FriendsButton<FB_LEAD, FS_DISABLED>},
    {"friends146.bmp", s_FriendsButton<FB_SEND, FS_NORMAL>},
    {"friends147.bmp", s_FriendsButton<FB_SEND, FS_HOT>},
    {"friends189.bmp", s_FriendsButton<FB_SEND, FS_PRESSED>},
    {"friends190.bmp", s_FriendsButton<FB_SEND, FS_DISABLED>},
    {"friends140.bmp", s_FriendsButton<FB_GO, FS_NORMAL>},
    {"friends141.bmp", s_FriendsButton<FB_GO, FS_HOT>},
    {"friends182.bmp", s_FriendsButton<FB_GO, FS_PRESSED>},
    {"friends183.bmp", s_FriendsButton<FB_GO, FS_DISABLED>},
    {"friends176.bmp", s_FriendsButton<FB_ADD, FS_NORMAL>},
    {"friends177.bmp", s_FriendsButton<FB_ADD, FS_HOT>},
    {"friends178.bmp", s_FriendsButton<FB_ADD, FS_PRESSED>},
};

// BMP fields are little-endian; writing the low byte first by hand gives the same file on any
// host.
static void s_Put16(std::string &b, unsigned v)
{
    b += (char)(v & 0xff);
    b += (char)((v >> 8) & 0xff);
}

static void s_Put32(std::string &b, uint32_t v)
{
    s_Put16(b, v & 0xffff);
    s_Put16(b, v >> 16);
}

// A 4-bit BMP, rows bottom-up and padded to 4 bytes; written to a temporary name and renamed.
static bool s_WriteBmp(const std::string &path, const Canvas &c)
{
    // Two pixels share a byte, an odd width is rounded up, and the result goes up to a multiple of
    // 4. Width 11 gives 6 bytes, padded to 8; width 384 gives 192 with no padding.
    int rowBytes = ((c.w + 1) / 2 + 3) & ~3;
    // The pixels start after the file header, the info header and 16 palette entries, at byte 118.
    // A 16 x 16 icon has 8 bytes per row, so its file is 118 + 128 = 246 bytes.
    uint32_t dataOffset = 14 + 40 + 16 * 4, size = dataOffset + (uint32_t)(rowBytes * c.h);
    std::string b;
    b += "BM";
    s_Put32(b, size);
    s_Put32(b, 0);
    s_Put32(b, dataOffset);
    s_Put32(b, 40);
    s_Put32(b, (uint32_t)c.w);
    // A positive height tells readers that the bottom row comes first, which the row loop below
    // has to match.
    s_Put32(b, (uint32_t)c.h);
    s_Put16(b, 1);
    s_Put16(b, 4);
    s_Put32(b, 0);
    s_Put32(b, (uint32_t)(rowBytes * c.h));
    s_Put32(b, 2835);
    s_Put32(b, 2835);
    s_Put32(b, 16);
    s_Put32(b, 16);
    // Palette entries are stored as blue, green, red and a zero byte, the reverse of s_palette.
    for (const auto &p : s_palette) {
        b += (char)p[2];
        b += (char)p[1];
        b += (char)p[0];
        b += (char)0;
    }
    for (int y = c.h - 1; y >= 0; y--) {
        std::string row((size_t)rowBytes, '\0');
        // Even pixels go into the high half of the byte and odd ones into the low half: colours 1
        // and 9 side by side become 0x19. The row starts as zeros, so OR is enough and the padding
        // stays zero.
        for (int x = 0; x < c.w; x++)
            row[(size_t)x / 2] |= (char)(c.px[(size_t)y * c.w + x] << ((x & 1) ? 0 : 4));
        b += row;
    }
    // The temporary file sits in the same folder as its target, so the final step is a plain
    // rename and a partly written picture does not appear under the real name.
    std::string tmp = path + ".tmp";
    FILE *fp = fopen(tmp.c_str(), "wb");
    if (!fp)
        return false;
    bool ok = fwrite(b.data(), 1, b.size(), fp) == b.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, as buffered bytes may only reach the disk here.
    ok = fclose(fp) == 0 && ok;
    return ok && rename(tmp.c_str(), path.c_str()) == 0;
}

// Exits with 2 for a wrong argument count and 1 at the first picture that cannot be written; those
// written before it stay. The output folder must already exist, as nothing here creates it.
int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: artgen <output folder>\n");
        return 2;
    }
    for (const Art &a : s_art) {
        std::string path = std::string(argv[1]) + "/" + a.file;
        if (!s_WriteBmp(path, a.draw())) {
            fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
