// Shared set-up of the friends tests: the message layer with the peer listen channel marked open,
// and a recorder in place of the module's sends, so that a test reads every record the module
// would put on the wire (channel, priority, id and the record's bytes) in the order sent.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "community/friends/yfmsg.h"
#include "community/friends/yfriends.h"
#include "tests/peers/ypserverset.h"
#include "tests/runtime/net/ymtest_support.h"

struct yfSent {
    int channel, priority, msgId;
    Bytes record;
    template <typename T> T as() const
    {
        T t = {};
        memcpy(&t, record.data(), record.size() < sizeof t ? record.size() : sizeof t);
        return t;
    }
};

class FriendsTest : public MsgLayerTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // yfInit for Ann (member 1001, personality 2001) and her first own report; the recorder is
    // cleared afterwards.
    void start();
    // A friend with these flags and host, and a position (sets the valid mark) when given.
    void add(const char *name, uint32_t flags, const char *host = "127.0.0.1");
    void place(const char *name, float x, float y, float z = 0);
    // Records of that id sent so far.
    std::vector<yfSent> sentOf(int msgId) const;

public:
    static std::vector<yfSent> sent;
    static int failWith;   // what the recorder answers (0 = sent)
};

// Flags of a friend with an open session.
#define YF_REACHABLE (YF_ONLINE | YF_SESSION)

// The loopback servers with the peer formats registered, the App Server request layer, and the
// App Server channel opening (its opened message comes to receive queue 0). folder: the servers' own.
void yfStartLoopback(ypServerSet &set, const std::string &folder);
