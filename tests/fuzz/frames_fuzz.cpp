// Fuzz target of the frame parser and the unpacker: any byte string fed to the receive side of a
// socket, plain or enciphered, and to the text-line reader. Built for libFuzzer with clang, and as
// a plain replay test (frames_replay.cpp) in the normal build.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ympacket.h"
#include "runtime/ythread.h"
#include "tests/fuzz/frames_fuzz.h"

// Reads the whole record of an id so that a record shorter than its format shows up under ASan.
static void s_Touch(int id, const void *record)
{
    volatile uint8_t sum = 0;
    ymMsgFormat_t f;
    if (ymGetMessageFormat(id, &f) == 0)
        for (uint32_t i = 0; i < f.size; i++)
            sum = (uint8_t)(sum + ((const uint8_t *)record)[i]);
}

static int s_Callback(int id, void *record)
{
    s_Touch(id, record);
    return 0;
}

static int s_KeyExchange(int, int32_t, void *record)
{
    s_Touch(YM_MSG_KEY_EXCHANGE, record);
    return 0;
}

static int s_PeerClosed(int, int32_t, void *record)
{
    s_Touch(YM_MSG_CLOSE, record);
    return 0;
}

void fuzzFramesSetUp(void)
{
    static int done;
    if (done)
        return;
    done = 1;
    ytInit();
    uint8_t block[YM_KEYBLOCK_LEN];
    ymCipherGetKeyBlock(YM_KEYBLOCK_A, block);
    ymCipherSetKey(YM_CIPHER_3DES, block, YM_KEYBLOCK_LEN);
    ymCipherGetKeyBlock(YM_KEYBLOCK_B, block);
    ymCipherSetKey(YM_CIPHER_BLOWFISH, block, YM_KEYBLOCK_LEN);
    ymInit(60, 199);
    // Every letter, texts of size 0, e fields with and without a partial block, r last.
    ymRegisterMessage(100, "l");
    ymRegisterMessage(101, "bsltfdc8m3c0e5e16r40");
    ymRegisterMessage(102, "c1c2r0");
    ymRegisterMessage(120, "lc32r8");
    ymSetMessageCB(120, s_Callback);
    ympkSetSocketHandlers(s_KeyExchange, s_PeerClosed);
}

// Drops whatever the input queued.
static void s_Drain(void)
{
    for (int q = 0; q < YM_RECEIVE_QUEUES; q++) {
        int ch, id, len;
        int32_t sock;
        void *rec;
        while (ymGetNextMessage(q, &ch, &sock, &id, &rec, &len) == YM_DELIVERED) {
            if (id != YM_MSG_TEXT_LINE)
                s_Touch(id, rec);
            free(rec);
        }
    }
}

int fuzzFramesOne(const uint8_t *data, size_t size)
{
    fuzzFramesSetUp();
    if (size < 1 || size > 3 * YMPK_MAX_FRAME)
        return 0;
    // First byte: how the rest is fed (low two bits: plain, code 8, code 4, or unpacker and text
    // lines; bit 7: enciphered input fed as it is). The rest lies in a buffer of its exact size.
    uint8_t mode = data[0];
    size_t n = size - 1;
    uint8_t *buf = (uint8_t *)malloc(n ? n : 1);
    if (n)
        memcpy(buf, data + 1, n);
    static const int ciphers[3] = {YM_CIPHER_MEMCOPY, YM_CIPHER_3DES, YM_CIPHER_BLOWFISH};
    switch (mode % 4) {
    case 0:
    case 1:
    case 2: {
        // The input is taken as what the peer meant to send: it is enciphered here first (its
        // whole blocks), so that the parser behind the cipher is reached too.
        int cipher = ciphers[mode % 4];
        int whole = (int)(n & ~(size_t)7);
        if (cipher != YM_CIPHER_MEMCOPY && whole > 0 && !(mode & 0x80))
            ymCipherEncrypt(cipher, buf, buf, whole);
        ympkReceivedBuffer(22, 5, cipher, buf, (int)n);
        break;
    }
    default: {
        // Straight to the unpacker, the id chosen by the next byte.
        static const int ids[7] = {100, 101, 102, 120, 96, 97, 99};
        if (n >= 1) {
            int id = ids[buf[0] % 7];
            void *rec = nullptr;
            int len = 0;
            if (s_ympkUnPackData(id, buf + 1, (int)n - 1, &rec, &len) == 0) {
                s_Touch(id, rec);
                free(rec);
            }
        }
        ympkReceivedText(3, 1, buf, (int)n);
        break;
    }
    }
    free(buf);
    s_Drain();
    return 0;
}

#ifdef YARO_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzFramesOne(data, size);
}
#endif
