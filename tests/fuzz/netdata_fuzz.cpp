// Fuzz target of the settings and site-update readers: any configuration file and service list
// read (then every service looked up), and any series of blob, menu and end-of-update records
// handed to the site-update handlers as the message layer would; the menu files they write are
// then checked line by line. Built for libFuzzer with clang, and as a plain replay test in the
// normal build.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "building/leasing/ylease.h"
#include "client/shell/ycconfig.h"
#include "client/shell/ycshell.h"
#include "community/ycommunity.h"
#include "platform/kernel/plfile.h"
#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ysitupdt.h"
#include "runtime/ybyteorder.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/netdata_fuzz.h"
#include "world/ycscenemgr.h"
#include "world/ymlocid.h"
#include "world/yudprocess.h"
#include "world/ywattr.h"

// The connection manager's neighbours, the update-data processor and the attribute table lie
// above what this program links: doubles that read what they are given and keep nothing. Those
// the application layer brings along once its modules call each other directly are weak: the
// real one is linked where its object file is.
#define S_WEAK __attribute__((weak))
S_WEAK int ycVersionInit(void) { return 0; }
S_WEAK void ycInterfaceSetOnline(int) {}
S_WEAK void ycInterfaceChatClosed(void) {}
S_WEAK int ycIsNavigating(void) { return 0; }
S_WEAK void ycUserPosition(float *x, float *y)
{
    *x = 0;
    *y = 0;
}
S_WEAK int yfPeerInit(int, int, int, const char *, const int *) { return 0; }
S_WEAK void yfPeerConnected(int) {}
S_WEAK void yfPeerChannelClosed(int) {}
S_WEAK void yfPeerSocketClosed(int32_t) {}
S_WEAK int yfrActivate(uint32_t, uint32_t, const char *) { return 0; }
S_WEAK void yfrSendPosition(void) {}
S_WEAK void yfrClearList(void) {}
S_WEAK void yfDestroy(void) {}
S_WEAK void ychLeave(void) {}
S_WEAK void ycChatLeaveRoom(void) {}
S_WEAK void ycChatSendPosition(void) {}
S_WEAK void ycLoginPrompt(void) {}
S_WEAK void ycLoginAuto(void) {}
S_WEAK void ycLoginUpdatePersonality(void) {}
S_WEAK void ycLeaseMgrConnectionLost(void) {}
S_WEAK ymLocationId_t ymLocationIdFromXY(uint32_t, uint32_t) { return 0; }

S_WEAK int yudProcess(FILE *stream)
{
    char block[512];
    while (fread(block, 1, sizeof block, stream) > 0) {
    }
    return 1;
}

S_WEAK int ygOpenAttrTable(const char *fileName)
{
    return fileName && *fileName ? 0 : -1;
}

// A menu file is lines of one number or "number|number|name"; a name never adds a line or a field.
static void s_CheckMenu(const char *name)
{
    std::string text = fzReadFile(name);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            abort();   // a line without its end
        std::string line = text.substr(at, end - at);
        size_t bars = 0;
        for (char c : line)
            bars += c == '|';
        if (bars != 0 && bars != 2)
            abort();
        at = end + 1;
    }
}

static int s_Config(const std::string &text)
{
    fzWriteFile("yaro.cfg", text);
    int set = 0;
    if (ycLoadConfig((fzScratch() + "/yaro.cfg").c_str())) {
        const char *const *fields = (const char *const *)&ycConfig;
        for (size_t i = 0; i < sizeof ycConfig / sizeof(char *); i++)
            set += fields[i] != nullptr;
    }
    ycConfigReset();
    return set;
}

// The service list is read once per start of the message layer, whose start and stop (its thread,
// queues and sockets) cost far more than the read: a list the last input gave already is not
// read again, its count kept from then.
static int s_Services(const std::string &text)
{
    static std::string s_last;
    static int s_lastFound = -1;
    if (s_lastFound >= 0 && text == s_last)
        return s_lastFound;
    fzWriteFile("ServiceCash.cfg", text);
    if (ymInit(0, 199) != YM_OK)
        abort();
    int found = 0;
    for (const char *name : {"AppServer", "UpdtServer", "Other", ""}) {
        ymService_t svc;
        if (ymFindService(name, &svc) == YM_OK) {
            if (strnlen(svc.host, sizeof svc.host) == sizeof svc.host)
                abort();   // a host without its terminator
            found++;
        }
    }
    ymDestroy();
    s_last = text;
    s_lastFound = found;
    return found;
}

static void s_Record(const std::string &part)
{
    if (part.empty())
        return;
    static const int ids[4] = {YSU_MSG_BLOB, YSU_MSG_FINDCAT, YSU_MSG_NAMCOM, YSU_MSG_END_UPDATE};
    uint8_t kind = (uint8_t)part[0];
    int id = ids[kind & 3];
    size_t whole = (kind & 3) == 0 ? sizeof(ycMsgBlobPacket_t) : (kind & 3) == 3 ? sizeof(ysuWord_t) : sizeof(ysuMenuPacket_t);
    size_t len = kind & 4 ? part.size() - 1 : whole;
    // The record in a buffer of its exact length, as the unpacker hands it over.
    uint8_t *record = (uint8_t *)calloc(len ? len : 1, 1);
    memcpy(record, part.data() + 1, part.size() - 1 < len ? part.size() - 1 : len);
    if (id == YSU_MSG_BLOB)
        ysuDataRespProc(22, 0, id, record, (int)len);
    else if (id == YSU_MSG_END_UPDATE)
        ysuEndUpdtProc(22, 0, id, record, (int)len);
    else
        ysuMenuRespProc(22, 0, id, record, (int)len);
    free(record);
}

int fuzzNetdataOne(const uint8_t *data, size_t size)
{
    fzRuntime();
    if (size > (1u << 20))
        return 0;
    std::vector<std::string> parts = fzSplit(data, size, 34);
    parts.resize(2);
    int taken = s_Config(parts[0]) + s_Services(parts[1]);
    // A start and stop drop whatever an earlier input left queued and make the reassembly file.
    ysuStart();
    ysuStop();
    plFileDelete("FindCat");
    plFileDelete("NamCom");
    for (size_t i = 2; i < parts.size(); i++)
        s_Record(parts[i]);
    s_CheckMenu("FindCat");
    s_CheckMenu("NamCom");
    return taken;
}

static std::string s_Entry(uint32_t first, int32_t second, const std::string &name)
{
    std::string e;
    ybAppendU32(e, first);
    ybAppendU32(e, (uint32_t)second);
    std::string n = name.substr(0, YSU_ENTRY_NAME_LEN);
    e += n + std::string(YSU_ENTRY_NAME_LEN - n.size(), '\0');
    return e;
}

// A record part: the kind byte, then the packet header and its data.
static std::string s_Packet(uint8_t kind, const std::vector<uint32_t> &head, const std::string &bytes)
{
    std::string p(1, (char)kind);
    for (uint32_t v : head)
        ybAppendU32(p, v);
    return p + bytes;
}

std::vector<std::string> fuzzNetdataSeeds(void)
{
    std::string config = "# settings\nHOMEURL http://home.example/\nhelpurl \"http://help.example/a b\"\n"
                         "ATTRFILE attrs.dat\nSEARCHURL\nUPDATEURL http://u/ extra words\n";
    std::string services = "# name,host,port,flag\nAppServer,10.0.0.1,7000,0\nUpdtServer,updates.example,7001,1\n"
                           "Other,too,many,fields,here\n" + std::string(300, 'x') + ",h,1,2\n";
    std::string findcat, namcom;
    ybAppendU32(findcat, 7);   // version
    ybAppendU32(findcat, 2);   // categories
    findcat += s_Entry(1, 10, "Shops");
    ybAppendU32(findcat, 2);
    findcat += s_Entry(100, 1, "Corner|Shop") + s_Entry(101, 2, "Two\nLines");
    findcat += s_Entry(2, 20, std::string(64, 'N'));
    ybAppendU32(findcat, 0);
    ybAppendU32(namcom, 2);
    namcom += s_Entry(5, -1, "Alpha") + s_Entry(6, 3, "Beta");
    std::string blob(5000, 'b');
    return {
        fzJoin({config, services,
                s_Packet(0, {2, 3, 9, 1000}, blob.substr(0, 1000)),   // packets of blob 9 out of order
                s_Packet(0, {1, 3, 9, 4000}, blob.substr(0, 4000)),
                s_Packet(0, {3, 3, 9, 10}, "last piece"),
                s_Packet(0, {1, 1, 4, 5}, "alone"),
                s_Packet(1, {1, 2, 100}, findcat.substr(0, 100)),
                s_Packet(1, {2, 2, (uint32_t)findcat.size() - 100}, findcat.substr(100)),
                s_Packet(2, {1, 1, (uint32_t)namcom.size()}, namcom),
                s_Packet(3, {12345}, "")}),
        fzJoin({"HOMEURL x\n", "AppServer,h,1,0\n", s_Packet(4, {1, 1, 4}, "cut"), s_Packet(5, {1, 1, 8}, "\x01")}),
    };
}

FUZZ_ENTRY(fuzzNetdataOne, fuzzNetdataSeeds)
