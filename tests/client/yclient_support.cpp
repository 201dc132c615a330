// Shared by the client tests: the log of a scratch folder, read back line by line.
#include "tests/client/yclient_support.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "client/view/ycuser.h"
#include "community/friends/yfmsg.h"
#include "engine/content/ygelevation.h"
#include "engine/ygcamera.h"
#include "community/friends/yfriends.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "world/ymactor.h"
#include "world/ymscene.h"
#include "tools/gen/ymodelgen.h"
#include "platform/kernel/plpath.h"
#include <filesystem>
#include <fstream>

// Sets up and undoes the process-wide state that client tests run on: the thread layer and log,
// the friends protocol, the terrain field, and the actors and cameras placed for a test. Classes
// do their set-up in the constructor and reverse it in the destructor, so an object that relies on
// another must be made after it and go before it. Protocol sends end up in file statics through a
// hook, and the accessors hand them over. The log is read back from its file, with a byte offset
// marking what was already returned.
ClientLog::ClientLog()
{
    ytInit();
    dir.write("ylerror.log", "");
    ylLogOpen(YL_DEBUG, "ylerror.log");
}

ClientLog::~ClientLog()
{
    // Reverse of the set-up: the log is closed down while the thread layer still exists.
    ylLogReset();
    ytDestroy();
}

// Takes the text between the ": " that follows a " - " and the end of the line. With seen 0, "t -
// E: hi\n" matches at 1, finds the colon at 5, starts the text at 7 and gives "hi|".
std::string ClientLogLines(const std::string &log, size_t &seen)
{
    std::string out;
    size_t at = seen;
    // Moved before the scan, so a tail without a ": " counts as read too and is not looked at
    // again.
    seen = log.size();
    while ((at = log.find(" - ", at)) != std::string::npos) {
        size_t colon = log.find(": ", at);
        if (colon == std::string::npos)
            break;
        at = colon + 2;
        size_t end = log.find('\n', at);
        out += log.substr(at, end - at) + "|";
    }
    return out;
}

std::string ClientLog::lines()
{
    return ClientLogLines(dir.read("ylerror.log"), seen);
}

// Overwrites bytes in place, lowest first, so s must already reach at + bytes. 0x0102 in 2 bytes
// becomes 02 01.
static void s_Put(std::string &s, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        s[at + i] = (char)((v >> (8 * i)) & 0xff);
}

std::string ClientBitmap(int width, int height, uint32_t rgb, int infoSize)
{
    // Bitmap rows are padded to a multiple of 4 bytes: width 1 gives (3 + 3) & ~3 = 4, width 4
    // stays at 12.
    int stride = (width * 3 + 3) & ~3;
    size_t offset = 14 + (size_t)infoSize;
    // The zero fill also supplies the row padding and the header fields not set below, among them
    // compression 0, meaning uncompressed.
    std::string s(offset + (size_t)stride * height, '\0');
    s[0] = 'B';
    s[1] = 'M';
    s_Put(s, 2, (uint32_t)s.size(), 4);
    s_Put(s, 10, (uint32_t)offset, 4);
    s_Put(s, 14, (uint32_t)infoSize, 4);
    // The short header stores the sides in 16 bits each, which moves planes and bit depth from 26
    // and 28 to 22 and 24.
    if (infoSize == 12) {
        s_Put(s, 18, (uint32_t)width, 2);
        s_Put(s, 20, (uint32_t)height, 2);
        s_Put(s, 22, 1, 2);
        s_Put(s, 24, 24, 2);
    } else {
        s_Put(s, 18, (uint32_t)width, 4);
        s_Put(s, 22, (uint32_t)height, 4);
        s_Put(s, 26, 1, 2);
        s_Put(s, 28, 24, 2);
    }
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            size_t p = offset + (size_t)y * stride + (size_t)x * 3;
            // Pixels are stored blue, green, red: 0x2040A0 becomes A0 40 20. Row order does not
            // matter with a single colour.
            s[p] = (char)(rgb & 0xff);
            s[p + 1] = (char)((rgb >> 8) & 0xff);
            s[p + 2] = (char)((rgb >> 16) & 0xff);
        }
    return s;
}

// ---- the friends protocol with its wire recorded ----

static std::vector<uint32_t> s_status;
static std::vector<std::string> s_leader;
static std::vector<std::vector<float>> s_positions;

// Copies the fields out of the record, so the lists do not depend on it after the return. Other
// message ids are dropped, and the result is 0 for each message.
static int s_RecordFriendSend(int, int32_t, int, int msgId, const void *record)
{
    if (msgId == YF_MSG_STATUS)
        s_status.push_back(((const yfStatus_t *)record)->code);
    if (msgId == YF_MSG_LEADER) {
        const yfLeaderCmd_t *c = (const yfLeaderCmd_t *)record;
        // The length is bounded by the array, so a url that fills it without a terminator is still
        // read correctly.
        s_leader.push_back(std::to_string(c->command) + " " + std::string(c->url, strnlen(c->url, sizeof c->url)));
    }
    if (msgId == YF_MSG_LEADER_POS) {
        const yfLeaderPos_t *p = (const yfLeaderPos_t *)record;
        s_positions.push_back({p->x, p->y, p->z, p->a, p->b, p->c});
    }
    return 0;
}

ClientFriends::ClientFriends(uint32_t bobFlags)
{
    uint8_t a[YM_KEYBLOCK_LEN];
    ymCipherGetKeyBlock(YM_KEYBLOCK_A, a);
    EXPECT_EQ(ymCipherSetKey(YM_CIPHER_3DES, a, YM_KEYBLOCK_LEN), 0);
    EXPECT_EQ(ymInit(60, 199), YM_OK);
    ymChannelLock();
    ymChannelEntry(YC_LISTEN_CHANNEL)->type = YM_CHANNEL_LISTENING;
    ymChannelUnlock();
    // Installed before sign-in, so whatever signing in and adding Bob send reaches the recorder
    // too.
    yfSetSendFunction(s_RecordFriendSend);
    EXPECT_EQ(yfInit(1001, 2001, "Ann"), 0);
    EXPECT_EQ(yfAddFriend(bobFlags, "Bob", "127.0.0.1"), 0);
    // Drops what the set-up sent, and anything left by an earlier object, so the first accessor
    // call sees only the test's own sends.
    s_status.clear();
    s_leader.clear();
    s_positions.clear();
}

ClientFriends::~ClientFriends()
{
    // The hook stays in place until the protocol is down, so sends made while closing still go to
    // the recorder.
    yfDestroy();
    yfSetSendFunction(nullptr);
    ymClearChannel(YC_LISTEN_CHANNEL);
    ymDestroy();
}

std::vector<uint32_t> ClientFriends::statusCodes()
{
    std::vector<uint32_t> v;
    // Swapping with an empty vector returns the codes and empties the record in one step.
    v.swap(s_status);
    return v;
}

std::vector<std::string> ClientFriends::leaderCommands()
{
    std::vector<std::string> v;
    v.swap(s_leader);
    return v;
}

std::vector<std::vector<float>> ClientFriends::leaderPositions()
{
    std::vector<std::vector<float>> v;
    v.swap(s_positions);
    return v;
}

// ---- level ground ----

LevelGround::LevelGround(int16_t height)
    : saved(ygTerrain_Elevation, ygTerrain_Elevation + YG_FIELD_SIZE * YG_FIELD_SIZE), height(height)
{
}

LevelGround::~LevelGround()
{
    // The whole field was copied at construction, so this also undoes changes the test made
    // itself, whether or not load ran.
    std::copy(saved.begin(), saved.end(), ygTerrain_Elevation);
}

float LevelGround::load(ygObject_t *scene, float x, float y, float origin)
{
    ymScene_t *s = ymSceneOf(scene);
    // Only a scene without terrain is set up. Later calls ignore origin and leave the elevations
    // alone, and just move to the new point.
    if (s && !s->terrain) {
        std::fill(ygTerrain_Elevation, ygTerrain_Elevation + YG_FIELD_SIZE * YG_FIELD_SIZE, height);
        ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), origin, origin);
        ymSceneSetClampGrid(scene, 0);
        ymSceneSetTractCallback(scene, nullptr);
    }
    ymSceneWarp(scene, x, y);
    return ymSceneGetHeight(scene, x, y, 1e38f, 0);
}

// ---- signs ----

ygObject_t *ClientSign(ygObject_t *scene, const char *url, const char *actualUrl, float x, float y, float z)
{
    std::string folder = plProgramDir() + "/updates/m";
    if (!std::filesystem::exists(folder + "/adsign.y3c")) {
        ymgModel_t m;
        m.slots = {"stone"};
        ymgNode_t root;
        root.name = "root";
        root.vertices = {0, 0, 0, 2, 0, 0, 0, 2, 6};
        root.faces = {ymgFace_t()};
        m.nodes.push_back(root);
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // ygGetActor asks for the model.
        std::ofstream(folder + "/adsign.y3c", std::ios::binary) << ymgModel(m);
        std::ofstream(folder + "/adsign.Y3M", std::ios::binary) << "MATERIAL stone { }\n";
    }
    ygObject_t *a = ygGetActor("m\\adsign.y3c");
    EXPECT_NE(a, nullptr);
    // EXPECT_NE does not end the test, so a null actor has to be stopped here.
    if (!a)
        return nullptr;
    ygSetObjectURL(a, url);
    ygSetObjectActualURL(a, actualUrl);
    // The triangle runs from 0 to 6 in height, so half is taken off: z = 10 makes it stand from 7
    // to 13.
    ymActorSetPos(a, x, y, z - 3);
    ymSceneAddActor(scene, a);
    return a;
}

ygObject_t *ClientPanel(ygObject_t *scene, const char *name, const std::vector<float> &corners, float x, float y,
                        float z)
{
    std::string folder = plProgramDir() + "/updates/m", file = std::string(name) + ".y3c";
    // The check goes by name alone, so within one program folder a name stands for the corners it
    // was first given.
    if (!std::filesystem::exists(folder + "/" + file)) {
        ymgModel_t m;
        m.slots = {"stone"};
        ymgNode_t root;
        root.name = "root";
        root.vertices = corners;
        // Two triangles share the diagonal from corner 0 to 2, and the same two with reversed
        // winding form the back. The corners must therefore be four points, 12 floats, in order
        // around the panel.
        const int tris[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
        for (const auto &t : tris) {
            ymgFace_t f;
            f.a = t[0], f.b = t[1], f.c = t[2];
            root.faces.push_back(f);
        }
        m.nodes.push_back(root);
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + file, std::ios::binary) << ymgModel(m);
        std::ofstream(folder + "/" + name + ".Y3M", std::ios::binary) << "MATERIAL stone { }\n";
    }
    ygObject_t *a = ygGetActor(("m\\" + file).c_str());
    EXPECT_NE(a, nullptr);
    if (!a)
        return nullptr;
    ymActorSetPos(a, x, y, z);
    ymSceneAddActor(scene, a);
    return a;
}

void ClientPickCameras(float x, float y, float z)
{
    ycUserData.viewCamera = ygCameraCreate();
    ycUserData.positionCamera = ygCameraCreate();
    for (ygCamera *c : {ycUserData.viewCamera, ycUserData.positionCamera}) {
        ygCameraSetMode(c, 1);
        ygCameraSetViewport(c, 640, 480);
        // The vertical angle follows the viewport's shape: 65 * 480 / 640 = 48.75.
        ygCameraSetLens(c, 65, 48.75f, 1, 10000);
        ygCameraSetOrientation(c, 90, 0, 0);
        ygCameraSetPosition(c, x, y, z);
    }
}
