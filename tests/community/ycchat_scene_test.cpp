// The chat rooms with their real neighbours in a started GUI over the scene manager: a room's chat
// scene entered from the program folder (and the world kept without one), and the announced rooms
// as lines of the find menus' Chat Selection list.
#include <string>
#include <vector>

#include "building/find/yflocate.h"
#include "community/chat/ycchatrooms.h"
#include "community/places/yflfavorites.h"
#include "community/places/yfllandmarks.h"
#include "gui/ycgui.h"
#include "gui/yclistbox.h"
#include "gui/ycmenu.h"
#include "runtime/net/ycomm.h"
#include "runtime/ypostoffice.h"
#include "tests/world/ymscenefixture.h"
#include "world/ycscenemgr.h"

namespace {

ygCamera *s_pos;

class ChatScene : public SceneTest {
protected:
    ChatScene()
    {
        s_pos = ygCameraCreate();
        ycSceneMgrHooks_t h = {};
        h.positionCamera = [] { return s_pos; };
        ycSceneMgrSetHooks(&h);
        EXPECT_EQ(ycSceneMgrInit(), 0);
        EXPECT_EQ(ycGUIInit(), 1);
        ycGUIResize(640, 480);
        ycChatResetRooms();
    }
    ~ChatScene() override
    {
        ycLocateShutdown();
        yflLandmarksShutdown();
        yflBookmarksShutdown();
        ycChatResetRooms();
        ycGUIDestroy();
        ygFontFreeAll();
        ycSceneMgrDestroy();
        ycSceneMgrSetHooks(nullptr);
        ypoDestroyPostOffice();
        ygCameraDestroy(s_pos);
    }
    static void feedRoom(const char *room, uint32_t number, uint32_t flags, uint32_t language, uint32_t members)
    {
        ycChatRoomInfo_t info = {};
        snprintf(info.room, sizeof info.room, "%s", room);
        snprintf(info.topic, sizeof info.topic, "second");
        info.number = number;
        info.flags = flags;
        info.language = language;
        info.members = members;
        ycChatRoomInfoProc(10, 0, 0, &info, (int)sizeof info);
    }
    static std::vector<std::string> listLines()
    {
        std::vector<std::string> lines;
        ycGUIWidget_t *list = ycGUIWidgetFind("ChatList", yflChatSelection());
        for (int i = 1; list && i <= ycListboxGetCount(list); i++)
            lines.push_back(ycListboxGetText(list, i));
        return lines;
    }
};

} // namespace

// A room whose scene file the program folder holds is entered (its scene the current one); without
// the file nothing changes and the caller goes on with the join alone.
TEST_F(ChatScene, AJoinedRoomsSceneIsEntered)
{
    ygObject_t *before = ycSceneMgrCurrentScene();
    EXPECT_EQ(ycChatSwitchScene("chatPlaza.y3c"), 1);
    EXPECT_EQ(ycSceneMgrCurrentScene(), before);

    update("chat12.y3c", model({}));
    update("chat12.Y3M", "MATERIAL stone { }\n");
    EXPECT_EQ(ycChatSwitchScene("chat12.y3c"), 0);
    ASSERT_NE(ycSceneMgrCurrentScene(), nullptr);
    EXPECT_EQ(ycSceneMgrGetSceneId(ycSceneMgrCurrentScene()), YC_SCENE_CHAT + 12) << dir.read("world.log");
    EXPECT_FLOAT_EQ(s_pos->z, 7.0f);
}

// Each announced room is a line of the Chat Selection list, also the one past the rooms kept.
TEST_F(ChatScene, AnnouncedRoomsAreListedEvenPastTheStore)
{
    ycMenuCreate(nullptr, "findmenu", nullptr);
    ycMenuCreate(nullptr, "favemenu", nullptr);
    ASSERT_EQ(ycLocateInit(), 0);
    feedRoom("Lobby", 3, YCH_ROOM_PASSWORD | YCH_ROOM_MODERATED | YCH_ROOM_SUBSCRIPTION, 2, 4);
    feedRoom("Lobby", 0, 0, 0, 4);
    EXPECT_EQ(listLines(), (std::vector<std::string>{
                               "Lobby-3, Password Required Subscription List Moderated , second, Unknown , 4",
                               "Lobby, Interior , second, English, 4"}));
    for (int i = 0; ycChatRoomCount() < YC_CHAT_ROOMS; i++)
        feedRoom(("r" + std::to_string(i)).c_str(), 0, 0, 0, 1);
    feedRoom("Extra", 0, 0, 0, 1);
    EXPECT_EQ(ycChatFindRoomInfo("Extra", 0), nullptr);
    ASSERT_EQ(listLines().size(), (size_t)YC_CHAT_ROOMS + 1);
    EXPECT_EQ(listLines().back(), "Extra, Interior , second, English, 1");
}
