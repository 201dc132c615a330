// Fuzz target of the server's message handling: the framing, the key exchange and every handler
// of the three services, fed through a real socket pair into the server's own loop, with the demo
// members in a scratch data folder. Built for libFuzzer with clang (YARO_FUZZ=ON), and as a replay
// test in the normal build.
#include "tests/server/svmessages_fuzz.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/net/plnet.h"
#include "platform/net/plserve.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ympacket.h"
#include "runtime/ybyteorder.h"
#include "runtime/ythread.h"
#include "server/svadmin.h"
#include "server/svnet.h"
#include "server/svpass.h"
#include "server/svrec.h"
#include "server/svserver.h"
#include "server/svservices.h"

static const int s_appIds[] = {10, 11, 15, 16, 17, 18, 21, 30, 31, 32, 33, 34, 36, 40, 42, 54, 56, 58, 60, 62, 64,
                               66, 68, 70, 72, 74, 76, 78, 80, 96, 97, 107, 108, 109, 111, 113, 115, 120, 126, 128,
                               134, 136, 138, 140, 149, 169, 171};
static const int s_chatIds[] = {13, 14, 18, 21, 24, 27, 96, 97};
static const int s_updtIds[] = {149, 154, 156, 96, 97, 13};

static bool s_Started(void)
{
    static int state = 0;
    if (state)
        return state == 1;
    state = 2;
    ytInit();
    if (!ymIsInitialised())
        ymInit(4, 199);
    svPassSetCheap(true);
    std::string dir = (std::filesystem::temp_directory_path() /
                       ("svfuzz-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
                          .string();
    std::string why;
    if (svPassInit() != 0 || svAdminInit(dir, "", &why) != 0 || svAdminDemo(dir, &why) != 0)
        return false;
    atexit(svPassDestroy);   // the workers are joined before the program's objects go
    svServerOptions_t o;
    o.bindAddr = plNetAddr(127, 0, 0, 1);
    o.appPort = o.chatPort = o.updtPort = 0;
    o.dataDir = dir;
    if (svServerStart(o, &why) != 0)
        return false;
    state = 1;
    return true;
}

typedef struct {
    plSocket_t sock;
    std::string in;
    ymCipherKey_t *key;
    int frames;
} s_peer_t;

// Reads what the server sent, counting whole frames once keyed; the first frame may be the key
// exchange's answer, which keys the rest. -1 once the server has closed.
static int s_Read(s_peer_t *p)
{
    uint8_t buf[16384];
    for (;;) {
        int n = plServeRecv(p->sock, buf, sizeof buf);
        if (n == PL_SERVE_AGAIN)
            break;
        if (n <= 0)
            return -1;
        p->in.append((const char *)buf, (size_t)n);
    }
    while (p->in.size() >= 8) {
        uint8_t head[8];
        memcpy(head, p->in.data(), 8);
        int rc = p->key ? ymCipherKeyDecrypt(p->key, head, head, 8) : ymCipherDecryptFrame(YM_CIPHER_3DES, head, head, 8);
        if (rc != 0)
            return -1;
        size_t len = (size_t)(head[2] << 8 | head[3]) + 11;
        if (p->in.size() < len)
            break;
        std::string f = p->in.substr(0, len);
        p->in.erase(0, len);
        if (!p->key) {
            ymCipherDecryptFrame(YM_CIPHER_3DES, &f[0], &f[0], (int)len);
            void *rec = nullptr;
            int recLen = 0;
            if (s_ympkUnPackData(97, (const uint8_t *)f.data() + YMPK_HEADER_LEN, (int)len - 11, &rec, &recLen) == 0 &&
                recLen == 104)
                p->key = ymCipherKeyNew(YM_CIPHER_BLOWFISH, (const uint8_t *)rec + 40, YM_KEYBLOCK_LEN);
            free(rec);
            if (!p->key)
                return -1;
            continue;
        }
        p->frames++;
    }
    return 0;
}

// Turns of the loop until a few in a row bring nothing (or the connection is gone), reading as it
// goes. Answers that wait on the hashing workers may come in a later input's turns.
static void s_Settle(s_peer_t *p, int turns)
{
    int quiet = 0;
    for (int i = 0; i < turns && quiet < 4; i++) {
        size_t before = p->in.size();
        int frames = p->frames;
        svNetStep(0);
        if (s_Read(p) < 0)
            return;
        quiet = p->in.size() == before && p->frames == frames ? quiet + 1 : 0;
    }
}

static void s_Send(s_peer_t *p, const uint8_t *bytes, size_t len)
{
    size_t at = 0;
    for (int guard = 0; at < len && guard < 10000; guard++) {
        int n = plServeSend(p->sock, bytes + at, len - at);
        if (n < 0)
            return;
        at += (size_t)n;
        if (at < len) {
            svNetStep(0);
            if (s_Read(p) < 0)
                return;
        }
    }
}

static void s_SendRecord(s_peer_t *p, int msgId, const uint8_t *record)
{
    uint8_t *frame = nullptr;
    int len = 0;
    if (ympkPackMessageKey(0, p->key, msgId, record, &frame, &len, 0) == 0)
        s_Send(p, frame, (size_t)len);
    free(frame);
}

// A keyed connection of the service over a socket pair; false when it did not key.
static bool s_Open(s_peer_t *p, const svService_t *svc, bool exchange)
{
    plSocket_t pair[2];
    p->sock = PL_SOCKET_NONE;
    p->key = nullptr;
    p->frames = 0;
    if (plNetSocketPair(pair) != 0)
        return false;
    p->sock = pair[1];
    plNetSetNonBlocking(pair[1]);
    if (!svNetAdopt(svc, pair[0]))
        return false;
    if (!exchange)
        return true;
    uint8_t kx[104] = {0};
    kx[0] = 24;
    memcpy(kx + 8, "127.0.0.1", 9);
    uint8_t *frame = nullptr;
    int len = 0;
    if (ympkPackMessage(0, YM_CIPHER_3DES, 97, kx, &frame, &len, 0) == 0)
        s_Send(p, frame, (size_t)len);
    free(frame);
    for (int i = 0; i < 200 && !p->key; i++) {
        svNetStep(1);
        if (s_Read(p) < 0)
            break;
    }
    return p->key != nullptr;
}

static void s_Close(s_peer_t *p)
{
    plNetClose(p->sock);
    ymCipherKeyFree(p->key);
    p->sock = PL_SOCKET_NONE;
    p->key = nullptr;
    for (int i = 0; i < 3; i++)
        svNetStep(0);
}

int svFuzzMessagesOne(const uint8_t *data, size_t size)
{
    if (!s_Started() || size < 1)
        return 0;
    uint8_t mode = data[0];
    int service = mode & 3;
    const svService_t *svc = service == 1 ? &svChatService : service == 2 ? &svUpdtService : &svAppService;
    const int *ids = service == 1 ? s_chatIds : service == 2 ? s_updtIds : s_appIds;
    size_t idCount = service == 1 ? sizeof s_chatIds / sizeof(int) : service == 2 ? sizeof s_updtIds / sizeof(int)
                                                                                 : sizeof s_appIds / sizeof(int);
    // The login is made on an App Server connection of its own, which stays for the input: a chat
    // join then finds Ann logged in.
    s_peer_t app = {PL_SOCKET_NONE, {}, nullptr, 0};
    if ((mode & 4) && s_Open(&app, &svAppService, true)) {
        svRec login(80);
        login.sets(1, "ann").sets(2, "annpw");
        s_SendRecord(&app, 80, login.data());
        for (int i = 0; i < 500 && app.frames == 0; i++) {
            svNetStep(1);
            if (s_Read(&app) < 0)
                break;
        }
    }
    s_peer_t p = {PL_SOCKET_NONE, {}, nullptr, 0};
    s_peer_t *to = service == 0 && app.key ? &app : &p;
    if (to == &p && !s_Open(&p, svc, !(mode & 16)) && !(mode & 16)) {
        s_Close(&p);
        s_Close(&app);
        return 0;
    }
    if ((mode & 16) || (mode & 8)) {
        s_Send(to, data + 1, size - 1);
    } else {
        size_t at = 1;
        std::vector<uint8_t> record;
        while (at + 2 <= size) {
            int msgId = ids[data[at] % idCount];
            size_t n = data[at + 1];
            at += 2;
            if (n > size - at)
                n = size - at;
            uint32_t full = svFormatSize(msgId);
            record.assign(full, 0);
            memcpy(record.data(), data + at, n < full ? n : full);
            at += n;
            s_SendRecord(to, msgId, record.data());
        }
    }
    s_Settle(to, 200);
    int frames = to->frames;
    s_Close(&p);
    s_Close(&app);
    return frames;
}

// Records of the seeds: the id's position in the service's list, the length and the bytes.
static void s_Add(std::string &seed, const int *ids, size_t count, int msgId, const svRec &r)
{
    size_t k = 0;
    while (k < count && ids[k] != msgId)
        k++;
    size_t n = r.size() < 255 ? r.size() : 255;
    // Trailing zeros need not travel.
    while (n > 0 && r.data()[n - 1] == 0)
        n--;
    seed += (char)k;
    seed += (char)n;
    seed.append((const char *)r.data(), n);
}

std::vector<std::string> svFuzzMessagesSeeds(void)
{
    if (!s_Started())
        return {};
    const size_t app = sizeof s_appIds / sizeof(int), chat = sizeof s_chatIds / sizeof(int);
    std::vector<std::string> seeds;
    std::string s(1, (char)4);   // App Server, logged in as Ann
    s_Add(s, s_appIds, app, 16, svRec(16).set(0, 1001).set(1, 2001).sets(2, "Ann"));
    s_Add(s, s_appIds, app, 33, svRec(33).sets(2, "Cy").sets(7, "held"));
    s_Add(s, s_appIds, app, 17, svRec(17).sets(0, "Cy").set(2, 1));
    s_Add(s, s_appIds, app, 113, svRec(113).set(3, 0xc00252c0u).sets(6, "Pier"));
    s_Add(s, s_appIds, app, 128, svRec(128).set(1, 0xc0025240u).sets(5, "http://x.example.org/"));
    s_Add(s, s_appIds, app, 136, svRec(136).set(3, 0xc0025240u));
    s_Add(s, s_appIds, app, 72, svRec(72));
    s_Add(s, s_appIds, app, 169, svRec(169).sets(0, "x.example.org"));
    seeds.push_back(s);
    s.assign(1, (char)0);   // App Server without a login
    s_Add(s, s_appIds, app, 80, svRec(80).sets(1, "bob").sets(2, "wrong"));
    s_Add(s, s_appIds, app, 76, svRec(76).sets(0, "newbie").sets(8, "Newbie"));
    s_Add(s, s_appIds, app, 40, svRec(40));
    seeds.push_back(s);
    s.assign(1, (char)5);   // chat, Ann logged in at the App Server
    s_Add(s, s_chatIds, chat, 13, svRec(13).sets(0, "30000").sets(1, "Ann").set(2, 255).set(5, 1001).set(6, 2001));
    s_Add(s, s_chatIds, chat, 27, svRec(27).sets(2, "hello"));
    s_Add(s, s_chatIds, chat, 14, svRec(14).set(0, 3).sets(4, "topic"));
    seeds.push_back(s);
    s.assign(1, (char)2);   // Update Server
    s_Add(s, s_updtIds, sizeof s_updtIds / sizeof(int), 149, svRec(149).set(0, 0xc0000000u).set(1, 1).set(2, 4));
    s_Add(s, s_updtIds, sizeof s_updtIds / sizeof(int), 154, svRec(154));
    s_Add(s, s_updtIds, sizeof s_updtIds / sizeof(int), 156, svRec(156));
    seeds.push_back(s);
    seeds.push_back(std::string(1, (char)16) + std::string(40, '\x55'));   // garbage before a key
    seeds.push_back(std::string(1, (char)8) + std::string("\x55\x11\xff\xff", 4) + std::string(60, 'x'));
    return seeds;
}

#ifdef YARO_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    svFuzzMessagesOne(data, size);
    return 0;
}

// The seeds go into the corpus folder YARO_FUZZ_SEEDS names, once.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *dir = getenv("YARO_FUZZ_SEEDS");
    if (!dir)
        return 0;
    int k = 0;
    for (const std::string &seed : svFuzzMessagesSeeds()) {
        std::string path = std::string(dir) + "/seed-" + std::to_string(k++);
        if (FILE *f = fopen(path.c_str(), "wb")) {
            fwrite(seed.data(), 1, seed.size(), f);
            fclose(f);
        }
    }
    return 0;
}
#endif
