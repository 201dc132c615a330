// Shared set-up of the publishing tests: the build-site fixture on flat terrain around (600000,
// 600000) with the site root model, the lease module's registry and the send recorder, and a
// leased unit there.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "building/build/ycpublish.h"
#include "building/leasing/ylwmsg.h"
#include "tests/building/ybmsite_support.h"
#include "tests/building/ylwtest_support.h"
#include "world/ymlocid.h"

class PublishFixture : public SiteTest
{
protected:
    static constexpr uint32_t kSite = 0x2d1d2040;   // a unit near (600000, 600000)

    PublishFixture()
    {
        ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);
        ymSceneWarp(scene, 600000, 600000);
        ygCameraSetPosition(position, 600000, 599970, 5);
        setOrigin(600000, 600000, 0, 1);
        update("siteroot.y3c", model({}));
        update("siteroot.Y3M", "MATERIAL stone { }\n");
        ylwTestInstall(scene, position, view);
        ycLeaseInit();
    }
    ~PublishFixture() override
    {
        s_UnregisterPublishCallbacks();
        ylwTestRemove();
        if (HasFailure())
            printf("--- log ---\n%s\n", log().c_str());
    }
    // Hands the client a relay reply as the message layer would.
    static void reply(int id, uint32_t serial, int32_t a, int32_t b = 0)
    {
        ylwMsgSLL_t r = {serial, a, b};
        ylwRelayProc(10, 0, id, &r, sizeof r);
    }
    static void blobNo(uint32_t serial, uint32_t no)
    {
        ylwMsgBlobNo_t r = {serial, no};
        ylwRelayProc(10, 0, YLW_MSG_BLOB_NO, &r, sizeof r);
    }
    static uint32_t serialOf(const ylwSent &s) { return s.as<ylwMsgSLL_t>().serial & 0xffff; }
    static std::vector<int> ids(size_t from = 0)
    {
        std::vector<int> out;
        for (size_t i = from; i < ylwTestSent.size(); i++)
            out.push_back(ylwTestSent[i].msgId);
        return out;
    }
    // The blob of the 134 packets sent from index `from` on, joined.
    static std::string blob(size_t from = 0)
    {
        std::string out;
        for (size_t i = from; i < ylwTestSent.size(); i++) {
            if (ylwTestSent[i].msgId != YLW_MSG_SITE_INFO)
                continue;
            ylwMsgSiteInfo_t p = ylwTestSent[i].as<ylwMsgSiteInfo_t>();
            out.append((const char *)p.data, p.dataLen);
        }
        return out;
    }
    // The parts of a blob record: type, name, data; false when the layout does not hold.
    static bool parse(const std::string &b, int *type, std::string *name, std::string *data)
    {
        if (b.size() < 7)
            return false;
        const uint8_t *u = (const uint8_t *)b.data();
        *type = u[0] | u[1] << 8;
        size_t n = u[2];
        if (n < 1 || 3 + n + 4 > b.size() || u[3 + n - 1] != 0)
            return false;
        *name = std::string(b, 3, n - 1);
        const uint8_t *l = u + 3 + n;
        uint32_t len = l[0] | l[1] << 8 | l[2] << 16 | (uint32_t)l[3] << 24;
        if (3 + n + 4 + len != b.size())
            return false;
        *data = b.substr(3 + n + 4);
        return true;
    }
};
