// Software device: with several threads each tile is drawn once a flush, whichever thread's share
// it falls in. The shares follow what each tile took the frame before, so a scene whose dear part
// moves from frame to frame reshapes them; more threads than tiles leave threads without a share.
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/device/pldevice.h"
#include "platform/device/plworkers.h"
#include "tests/platform/device/pldevrig_support.h"

namespace {

// Frame f: a translucent quad over the whole target, then a pile of small translucent triangles
// (the dear tiles) round a point that moves with f, and from frame 3 on the same pile again as
// frame 2 had it but for its last triangles (the tiles away from them keep their pixels). A tile
// drawn twice blends twice; a tile not drawn keeps the clear.
std::vector<std::vector<uint32_t>> s_sharedFrames(uint32_t threads, uint32_t w, uint32_t h)
{
    plDeviceSetThreads(threads);
    std::vector<std::vector<uint32_t>> frames;
    {
        DevRig rig(w, h, PL_FMT_Z24S8);
        EXPECT_EQ(plDeviceEndScene(rig.dev), PL_OK);
        rig.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
        rig.stage(0, PL_TSS_COLORARG1, PL_TA_DIFFUSE);
        rig.stage(0, PL_TSS_ALPHAOP, PL_TOP_SELECTARG1);
        rig.stage(0, PL_TSS_ALPHAARG1, PL_TA_DIFFUSE);
        rig.state(PL_RS_ZFUNC, PL_CMP_ALWAYS);
        rig.state(PL_RS_ALPHABLENDENABLE, 1);
        rig.state(PL_RS_SRCBLEND, PL_BLEND_SRCALPHA);
        rig.state(PL_RS_DESTBLEND, PL_BLEND_INVSRCALPHA);
        const float W = (float)w, H = (float)h;
        for (int f = 0; f < 6; f++) {
            EXPECT_EQ(plDeviceBeginScene(rig.dev), PL_OK);
            rig.clear(0xFF000000u, 1.0f);
            EXPECT_EQ(rig.tris({tlv(0, 0, 0.5f, 0x80406080u), tlv(W, 0, 0.5f, 0x80406080u), tlv(0, H, 0.5f, 0x80406080u),
                                tlv(W, 0, 0.5f, 0x80406080u), tlv(W, H, 0.5f, 0x80406080u), tlv(0, H, 0.5f, 0x80406080u)}),
                      PL_OK);
            const int at = f < 3 ? f : 2;
            const float cx = W * (0.15f + 0.3f * (float)at), cy = H * (0.8f - 0.25f * (float)at);
            uint32_t x = 12345u + (uint32_t)at;
            auto next = [&] {
                x = x * 1103515245u + 12345u;
                return (float)((x >> 8) & 0xFFFF) / 65535.0f;
            };
            std::vector<plTLVertex_t> pile;
            const int count = f >= 3 ? 1500 - 40 * f : 1500;
            for (int t = 0; t < count; t++) {
                const float px = cx + (next() - 0.5f) * W * 0.3f, py = cy + (next() - 0.5f) * H * 0.3f;
                const uint32_t c = 0x30000000u | (uint32_t)(next() * 0xFFFFFF);
                pile.push_back(tlv(px, py, 0.5f, c));
                pile.push_back(tlv(px + 6.0f + next() * 10.0f, py + next() * 3.0f, 0.5f, c));
                pile.push_back(tlv(px + next() * 3.0f, py + 6.0f + next() * 10.0f, 0.5f, c));
            }
            EXPECT_EQ(rig.tris(pile), PL_OK);
            EXPECT_EQ(plDeviceEndScene(rig.dev), PL_OK);
            frames.push_back(rig.frame());
        }
        EXPECT_EQ(plDeviceBeginScene(rig.dev), PL_OK);
    }
    plDeviceSetThreads(1);
    return frames;
}

}  // namespace

TEST(DeviceThreads, TilesSharedOutByTheirLastCostAreEachDrawnOnce)
{
    // 10 x 7 tiles, and 3 x 2: fewer tiles than eight threads.
    const uint32_t sizes[][2] = {{640, 400}, {150, 100}};
    for (const auto &size : sizes) {
        const std::vector<std::vector<uint32_t>> one = s_sharedFrames(1, size[0], size[1]);
        for (uint32_t threads : {3u, 8u}) {
            const std::vector<std::vector<uint32_t>> many = s_sharedFrames(threads, size[0], size[1]);
            ASSERT_EQ(many.size(), one.size());
            for (size_t f = 0; f < one.size(); f++)
                EXPECT_TRUE(framesEqual("shared-" + std::to_string(size[0]) + "-" + std::to_string(threads) + "-" +
                                            std::to_string(f),
                                        many[f], one[f], size[0], size[1]));
        }
    }
}

TEST(DeviceWorkers, EachThreadKeepsItsOwnSlotAndTheCallerHasTheFirst)
{
    for (uint32_t threads : {1u, 4u, 6u}) {
        plWorkersSetThreads(threads);
        struct Seen {
            std::mutex lock;
            std::map<std::thread::id, std::vector<uint32_t>> slots;
        } seen;
        for (int batch = 0; batch < 50; batch++)
            plWorkersRun(64, [](void *arg, uint32_t) {
                Seen &s = *(Seen *)arg;
                volatile uint32_t x = 1;
                for (int i = 0; i < 3000; i++)
                    x = x * 1664525u + 1013904223u;
                std::lock_guard<std::mutex> g(s.lock);
                s.slots[std::this_thread::get_id()].push_back(plWorkersSlot());
            }, &seen);
        std::map<uint32_t, std::thread::id> owner;
        for (const auto &[id, slots] : seen.slots) {
            for (uint32_t slot : slots) {
                EXPECT_LT(slot, threads);
                EXPECT_EQ(slot, slots.front()) << "a thread's slot moved between jobs";
            }
            EXPECT_EQ(slots.front() == 0, id == std::this_thread::get_id()) << "slot 0 is the caller's alone";
            EXPECT_TRUE(owner.emplace(slots.front(), id).second) << "two threads share slot " << slots.front();
        }
        EXPECT_EQ(plWorkersSlot(), 0u);
    }
    plWorkersSetThreads(1);
}
