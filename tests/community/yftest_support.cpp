// Shared set-up of the friends tests (see yftest_support.h).
#include "tests/community/yftest_support.h"

#include <filesystem>

#include "platform/window/plwindow.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/yurequest.h"
#include "tests/peers/ypmsgformats.h"

std::vector<yfSent> FriendsTest::sent;
int FriendsTest::failWith;

static int s_Record(int channel, int32_t, int priority, int msgId, const void *record)
{
    ymMsgFormat_t f;
    EXPECT_EQ(ymGetMessageFormat(msgId, &f), 0) << msgId;
    const uint8_t *p = (const uint8_t *)record;
    FriendsTest::sent.push_back({channel, priority, msgId, Bytes(p, p + f.size)});
    return FriendsTest::failWith;
}

void FriendsTest::SetUp()
{
    MsgLayerTest::SetUp();
    sent.clear();
    failWith = 0;
    yfSetSendFunction(s_Record);
    // The peer listen channel as the connection manager leaves it once open.
    ymChannelLock();
    ymChannelEntry(23)->type = YM_CHANNEL_LISTENING;
    ymChannelUnlock();
}

void FriendsTest::TearDown()
{
    yfDestroy();
    yfSetSendFunction(nullptr);
    ymClearChannel(23);
    MsgLayerTest::TearDown();
}

void FriendsTest::start()
{
    ASSERT_EQ(yfInit(1001, 2001, "Ann"), 0);
    // Her first report (at the origin), so that greetings go out at once.
    yfStatus_t own = {};
    ASSERT_EQ(yfFriendPosition(&own, 0), 0);
    sent.clear();
}

void FriendsTest::add(const char *name, uint32_t flags, const char *host)
{
    ASSERT_EQ(yfAddFriend(flags, name, host), 0);
}

void FriendsTest::place(const char *name, float x, float y, float z)
{
    ASSERT_EQ(yfLock(), 0);
    yfFriend_t *f = yfFindFriend(name);
    ASSERT_NE(f, nullptr);
    f->x = x, f->y = y, f->z = z;
    f->positionValid = 1;
    yfUnlock();
}

std::vector<yfSent> FriendsTest::sentOf(int msgId) const
{
    std::vector<yfSent> out;
    for (const yfSent &s : sent)
        if (s.msgId == msgId)
            out.push_back(s);
    return out;
}

void yfStartLoopback(ypServerSet &set, const std::string &folder)
{
    ASSERT_EQ(ypRegisterFormats(), 0);
    ypServerOptions o;
    o.world = ypWorldFixturePath();
    o.folder = folder;
    o.pages = std::filesystem::path(o.world).parent_path().string() + "/pages";
    std::string error;
    ASSERT_EQ(set.start(o, &error), 0) << error;
    ASSERT_EQ(yuInit(), 0);
    ASSERT_EQ(ymOpenChannelToPeer(YC_APP_CHANNEL, "127.0.0.1", set.app->port(), 0, YM_FLAG_CLIENT), YM_OK);
}

// The dispatcher that the client library brings in calls the page viewer's message filter by name;
// the community tests run without the viewer library.
extern "C" int FilterDllMsg(plMsg_t *)
{
    return 0;
}
