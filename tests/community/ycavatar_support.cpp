// Shared set-up of the remote avatar tests (see ycavatar_support.h).
#include "tests/community/ycavatar_support.h"

#include <filesystem>
#include <fstream>

#include "client/shell/ydispatch.h"
#include "client/hud/ycinterface.h"
#include "client/view/ycmove.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "engine/y3dcontext.h"
#include "engine/y3ddevice.h"
#include "engine/y3dfont.h"
#include "engine/y3dframe.h"
#include "gui/ycgui.h"
#include "gui/yclabels.h"
#include "platform/kernel/plclock.h"
#include "platform/kernel/plpath.h"
#include "runtime/net/ycomm.h"
#include "runtime/yfmgr.h"
#include "runtime/ytimer.h"
#include "tools/gen/yaigen.h"
#include "tools/gen/ymodelgen.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymscene.h"

namespace {

// A rectangle as two faces each way (seen and hit from both sides).
void s_Quad(ymgNode_t &n, const std::vector<float> &corners)
{
    // The vertices are a flat list of x, y, z, so a third of its size is the index of this quad's
    // first corner: 0, then 4, then 8. It must be read before the insert.
    uint32_t b = (uint32_t)(n.vertices.size() / 3);
    n.vertices.insert(n.vertices.end(), corners.begin(), corners.end());
    // Two triangles share the diagonal from corner 0 to 2, then the same two come with the winding
    // turned. The corners must go round the edge in order, or the halves would not make up the
    // rectangle.
    const uint32_t tri[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
    for (auto &t : tri) {
        ymgFace_t f;
        f.a = b + t[0], f.b = b + t[1], f.c = b + t[2];
        n.faces.push_back(f);
    }
}

void s_WriteModel(const std::string &name, const std::vector<std::vector<float>> &quads)
{
    std::string folder = plProgramDir() + "/updates/m";
    ymgModel_t m;
    m.slots = {"stone"};
    ymgNode_t root;
    root.name = "root";
    for (const auto &q : quads)
        s_Quad(root, q);
    m.nodes.push_back(root);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + name + ".y3c", std::ios::binary) << ymgModel(m);
    std::ofstream(folder + "/" + name + ".Y3M", std::ios::binary) << "MATERIAL stone { }\n";
}

const float s_figureHeight = 7;

}  // namespace

void AvatarWorldTest::SetUp()
{
    ChatTest::SetUp();
    yfFMInitialize();
    plDrawProfileDefault(&profile);
    plDrawSetProfile(&profile);
    ASSERT_EQ(Y3D_Init(0), Y3D_OK);
    window = plPresenterCreateHeadless(10, 20, 640, 480);
    ASSERT_EQ(Y3D_CreateContext(window, 0, 640, 480, 32, 0, 0, 0), Y3D_OK);
    ycTimerInit();
    ASSERT_EQ(ycGUIInit(), 1);
    ycGUIResize(640, 480);

    // The figure: four sides of a box 1 wide, nothing over its middle (the ground search from
    // its middle down passes through).
    const float h = s_figureHeight, e = 0.5f;
    s_WriteModel("fig", {{-e, -e, 0, -e, e, 0, -e, e, h, -e, -e, h},
                         {e, -e, 0, e, e, 0, e, e, h, e, -e, h},
                         {-e, -e, 0, e, -e, 0, e, -e, h, -e, -e, h},
                         {-e, e, 0, e, e, 0, e, e, h, -e, e, h}});
    s_WriteModel("wall", {{0, -40, -5, 0, 40, -5, 0, 40, 40, 0, -40, 40}});
    yaigRecord_t r;
    r.type = YM_ACTOR_SOLID;
    r.base = "m\\fig.y3c";
    r.block = yaigSolidBlock(4, 0x10c, 0);
    for (int n : {1, 2})
        dir.write("updates/avatar" + std::to_string(n) + "_.yai", yaigRecord(r));

    ycTerrainReset();   // the frame rate not measured yet, gravity on
    ycCommState.loginState = 2;
    ycCommState.loginChanged = 0;
    // 65537 is 0x10001, the scene id a friend's report carries for chat scene 1.
    world = ygCreateObject("scene(0)", YG_OBJ_SCENE);
    chat1 = ygCreateObject("scene(65537)", YG_OBJ_SCENE);
    ycSceneMgrAddScene(world);
    ycSceneMgrAddScene(chat1);
    ycSceneMgrSetCurrentScene(world);
    position = ygCamera{};
    position.x = position.y = 800000;
    // ycAvatarGoTo and following move the user through this pointer, so a test reads the moves in
    // position. TearDown clears it before the fixture goes.
    ycUserData.positionCamera = &position;
    ycUserData.viewCamera = ygCameraCreate();
    ygCameraSetMode(ycUserData.viewCamera, 1);
    ygCameraSetViewport(ycUserData.viewCamera, 640, 480);
    ygCameraSetLens(ycUserData.viewCamera, 65, 48.75f, 1, 10000);
    look();
    ycAvatarReset();
    joins.clear();
    figures.clear();
    labelsBefore = labelsAlive();
}

void AvatarWorldTest::TearDown()
{
    // The avatars go first, while the scene and the GUI still stand, so that an actor or label
    // left over shows in the two counts below.
    ycAvatarReset();
    EXPECT_EQ(labelsAlive(), labelsBefore);
    EXPECT_EQ(actorsIn(world), 0);   // every figure left the loaded scene with its avatar
    ycStopNavigation();
    ycInterfaceSetFollowing(0);
    ycInterfaceSetLeading(0);
    ycTerrainReset();
    ycUserData.positionCamera = nullptr;
    ygCameraDestroy(ycUserData.viewCamera);
    ycUserData.viewCamera = nullptr;
    ycSceneMgrSetCurrentScene(nullptr);
    ycSceneMgrRemoveScene(chat1);
    ycSceneMgrRemoveScene(world);
    // No figure outlives its avatar and the scenes that held it (freed at once, not kept idle).
    ygObjectCacheSetIdleLimit(0);
    ygReleaseObject(chat1);
    ygReleaseObject(world);
    // With no idle objects kept, a name that is still found means a reference nobody let go.
    for (const std::string &name : figures)
        EXPECT_EQ(ygFindObject(name.c_str()), nullptr) << name;
    ygObjectCacheSetIdleLimit(YG_IDLE_OBJECTS_DEFAULT);
    if (dispatcher)
        ydDispatcherDestroy();
    ycGUIDestroy();
    ygFontFreeAll();   // the cached fonts' textures go with the device
    ycTimerDestroy();
    ygObjectCacheReset();
    Y3D_Close();
    plPresenterDestroy(window);
    plDrawSetProfile(nullptr);
    yfFMReset();
    ChatTest::TearDown();
}

// A new area room is noticed by the count of messages 11 growing over the call. The room is read
// from the last such message and its number from the chat session, so a frame that asked twice
// would record the second alone.
void AvatarWorldTest::frame(int n)
{
    for (int i = 0; i < n; i++) {
        size_t asked = sentOf(11).size();
        ycAvatarAction();
        std::vector<yfSent> now = sentOf(11);
        if (now.size() > asked) {
            ychSession_t s;
            ychGetSession(&s);
            joins.push_back({now.back().as<ychServerReq_t>().room, s.join.number});
        }
        // Names are gathered after each frame because an avatar may be gone by the end of the
        // test. One without a model has no actor and adds none.
        for (ycRemoteAvatar_t *list : {ycAvatarFriends(), ycAvatarChatMembers()})
            for (ycRemoteAvatar_t *a = list; a; a = a->next)
                if (a->actor)
                    figures.insert(a->actor->name);
    }
}

// Plays the App Server's answer with the address, then the chat server's join, both for the room
// the session asked for. It needs a frame() that has started a join; otherwise the first check
// ends it.
void AvatarWorldTest::enterRoom()
{
    ychSession_t s;
    ychGetSession(&s);
    ASSERT_EQ(s.state, YCH_JOINING);
    ychServerResp_t reply = {};
    snprintf(reply.room, sizeof reply.room, "%s", s.join.room);
    snprintf(reply.address, sizeof reply.address, "127.0.0.1:7000");
    feed(ycChatServerRespProc, reply, 10);
    ycChatRoom_t joined = {};
    snprintf(joined.room, sizeof joined.room, "%s", s.join.room);
    joined.number = s.join.number;
    feed(ycChatJoinRespProc, joined);
    ASSERT_EQ(ychInRoom(), 1);
}

// Friends and members added after this need one more frame() before their avatars exist.
void AvatarWorldTest::settle()
{
    frame();
    enterRoom();
}

void AvatarWorldTest::member(const char *name, float x, float y, uint32_t avatar)
{
    ychMemberState_t m = {};
    snprintf(m.name, sizeof m.name, "%s", name);
    m.x = x, m.y = y;
    m.avatar = avatar;
    feed(ycChatMemberStateProc, m);
}

// Six drawn frames enclose five gaps of ms / 5: for 100 the clock goes forward 5 times 20 and the
// rate is 5000 / 100 = 50. ms must be a multiple of 5, since the division drops the rest and the
// exact comparison at the end would fail.
void AvatarWorldTest::frameRate(uint32_t ms)
{
    ycTerrainReset();
    if (!ms)
        return;
    if (!dispatcher) {
        ASSERT_EQ(ydDispatcherInit(), 0);   // drawing on
        dispatcher = true;
    }
    plClockSetManual(1, 1000);
    for (int i = 0; i < 6; i++) {
        if (i > 0)
            plClockAdvance(ms / 5);
        Y3D_BeginFrame(1, 1);
        ycTerrainRender();
        Y3D_EndFrame(1);
    }
    // The real clock comes back before the check, so a failure does not leave the manual one to
    // later tests.
    plClockSetManual(0, 0);
    ASSERT_EQ(ycTerrainGetFrameRate(), 5000.0f / (float)ms);
}

// The scene takes over the reference, so a test releases the wall only after taking it out with
// ymSceneRemoveActor.
ygObject_t *AvatarWorldTest::wall(float x, float y)
{
    ygObject_t *a = ygGetActor("m\\wall.y3c");
    EXPECT_NE(a, nullptr);
    ymActorSetPos(a, x, y, 0);
    ymSceneAddActor(ycSceneMgrCurrentScene(), a);
    return a;
}

// Copies the place once, so a test that moves the user and needs the view there calls this again.
// The update comes last, to work from the orientation and place just set.
void AvatarWorldTest::look()
{
    ygCamera *c = ycUserData.viewCamera;
    ygCameraSetOrientation(c, 0, 0, 0);
    ygCameraSetPosition(c, position.x, position.y, s_figureHeight / 2);
    ASSERT_EQ(ygCameraUpdate(c), 0);
}

ycRemoteAvatar_t *AvatarWorldTest::find(ycRemoteAvatar_t *list, const char *name)
{
    for (; list; list = list->next)
        if (strcmp(list->report.name, name) == 0)
            return list;
    return nullptr;
}

int AvatarWorldTest::count(ycRemoteAvatar_t *list)
{
    int n = 0;
    for (; list; list = list->next)
        n++;
    return n;
}

bool AvatarWorldTest::labelShown(const ycRemoteAvatar_t *a)
{
    return a->label && ycGUIWidgetIsShown(a->label);
}

// Without label data the check fails and 99 comes back, so the caller's comparison (0 for members,
// 1 for friends) fails too instead of reading through null.
uint32_t AvatarWorldTest::labelColour(const ycRemoteAvatar_t *a)
{
    const ycAvatarLabel_t *l = a->label ? (const ycAvatarLabel_t *)ycGUIWidgetGetData(a->label, GUI_KIND_AVATARLABEL)
                                        : nullptr;
    EXPECT_NE(l, nullptr);
    return l ? l->colour : 99u;
}

int AvatarWorldTest::labelsAlive()
{
    return ycGUIWidgetGetChildCount(ycGUIGetLayerRoot(GUI_LAYER_LABELS));
}

// Counts through the scene object itself, so it also works for a scene already removed from the
// scene manager, as long as the fixture holds it. Without scene data the count is 0.
int AvatarWorldTest::actorsIn(ygObject_t *scene)
{
    int n = 0;
    ymScene_t *s = ymSceneOf(scene);
    for (listCell_t *c = s ? s->actors : nullptr; c; c = c->next)
        n++;
    return n;
}
