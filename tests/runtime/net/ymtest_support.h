// Shared set-up of the message-layer tests: thread layer, a log file in a scratch program folder,
// the message layer with the client's sizes, and code 8 keyed as the socket layer keys it.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tests/support/ytestsupport.h"

typedef std::vector<uint8_t> Bytes;

class MsgLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ytInit();
        dir.write("ylerror.log", "");
        ASSERT_EQ(ylLogOpen(9, "ylerror.log"), 0);
        uint8_t a[YM_KEYBLOCK_LEN];
        ymCipherGetKeyBlock(YM_KEYBLOCK_A, a);
        ASSERT_EQ(ymCipherSetKey(YM_CIPHER_3DES, a, YM_KEYBLOCK_LEN), 0);
        ASSERT_EQ(ymInit(60, 199), YM_OK);
    }
    void TearDown() override
    {
        ymDestroy();
        ylLogReset();
        ytDestroy();
    }
    std::string log() const { return dir.read("ylerror.log"); }
    bool logged(const std::string &text) const { return log().find(text) != std::string::npos; }

    ScratchDir dir;
};

// Waits up to about 5 s for the first message of queue 0, which must be the opened message of a
// channel's key exchange (the exchange is done once it is queued); fails the test otherwise.
inline void ymAwaitOpened(void)
{
    for (int i = 0; i < 5000; i++) {
        int ch, id, len;
        int32_t w;
        void *rec;
        if (ymGetNextMessage(0, &ch, &w, &id, &rec, &len) == YM_DELIVERED) {
            free(rec);
            ASSERT_EQ(id, YM_MSG_OPENED);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "no key exchange";
}

// Record builder: fields appended at their exact widths, little-endian.
struct Rec {
    Bytes b;
    Rec &u32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(v >> (8 * i)));
        return *this;
    }
    Rec &raw(const void *p, size_t n)
    {
        b.insert(b.end(), (const uint8_t *)p, (const uint8_t *)p + n);
        return *this;
    }
    Rec &text(const char *s, size_t field)
    {
        Bytes t(field, 0);
        memcpy(t.data(), s, strnlen(s, field));
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
};

static inline uint32_t rd32(const void *p)
{
    return ybGetU32((const uint8_t *)p);
}

// Waits in real time, up to `seconds` times the slowdown factor, until the condition holds.
static inline bool ymWaitFor(const std::function<bool()> &cond, int seconds = 5)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ytBoundMs(seconds * 1000));
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
