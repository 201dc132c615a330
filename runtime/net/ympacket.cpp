// Frame packing and parsing. Record fields are read and written one by one, little-endian, at
// their exact widths; the unpacker never reads a byte outside the payload it was given.
#include "runtime/net/ympacket.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"

// Turns records into wire frames and received bytes back into records, both driven by the format
// text registered for the message id. Packing walks the format once, pads and enciphers the frame.
// Receiving cuts a buffer into frames, unpacks each payload and passes the record to a direct
// callback, a socket handler or a receive queue. Both ends need the same format for an id, since a
// frame carries no field types. The shared state here is the start flag and the two handlers, all
// atomic.
static std::atomic<int> s_started{0};
static std::atomic<ympkSocketHandler_t> s_keyExchange{nullptr};
static std::atomic<ympkSocketHandler_t> s_peerClosed{nullptr};

// The cipher of a socket: a code of the cipher slots, or a key of the socket's own.
typedef struct {
    // Used when key is null. The key variants set it to YM_CIPHER_MEMCOPY, so a null key there
    // means a plain socket.
    int code;
    // When set, it takes precedence over code.
    ymCipherKey_t *key;
} s_cipher_t;

static int s_Plain(const s_cipher_t &c)
{
    return !c.key && c.code == YM_CIPHER_MEMCOPY;
}

// Works in place, so n has to be a whole number of 8-byte blocks; s_Pack pads its frames to that.
static int s_Encipher(const s_cipher_t &c, uint8_t *p, int n)
{
    return c.key ? ymCipherKeyEncrypt(c.key, p, p, n) : ymCipherEncryptFrame(c.code, p, p, n);
}

static int s_Decipher(const s_cipher_t &c, uint8_t *p, int n)
{
    return c.key ? ymCipherKeyDecrypt(c.key, p, p, n) : ymCipherDecryptFrame(c.code, p, p, n);
}

void ympkReadHeader(const uint8_t *b, ymFrameHeader_t *h)
{
    h->magic[0] = b[0];
    h->magic[1] = b[1];
    h->length = (uint16_t)(b[2] << 8 | b[3]);
    h->msgId = (uint16_t)(b[4] << 8 | b[5]);
    h->route = (uint16_t)(b[6] << 8 | b[7]);
    h->priority = b[8];
}

int ympkInit(void)
{
    // The exchange tests and sets in one step, so of two simultaneous starts one gets 0 and the
    // other -1. A restart needs ympkDestroy first.
    return s_started.exchange(1) ? -1 : 0;
}

void ympkDestroy(void)
{
    s_started = 0;
}

void ympkSetSocketHandlers(ympkSocketHandler_t keyExchange, ympkSocketHandler_t peerClosed)
{
    s_keyExchange = keyExchange;
    s_peerClosed = peerClosed;
}

// Reads the decimal count after c, m, e and r (0 when there is none).
static uint32_t s_Count(const char **p)
{
    uint32_t n = 0;
    while (**p >= '0' && **p <= '9')
        n = n * 10 + (uint32_t)(*(*p)++ - '0');
    return n;
}

// e fields go through code 8 in whole blocks only: a last part shorter than a block stays as it is.
static int s_FieldCipher(uint8_t *p, uint32_t n, int enc)
{
    int whole = (int)(n & ~7u);
    // Fields under 8 bytes return before the cipher is called, so they work even when code 8 has
    // no key. With n = 20, 16 bytes are enciphered and 4 are left.
    if (whole == 0)
        return 0;
    return enc ? ymCipherEncrypt(YM_CIPHER_3DES, p, p, whole) : ymCipherDecrypt(YM_CIPHER_3DES, p, p, whole);
}

// Walks the format with two positions, because record and wire widths differ: b takes 4 bytes in
// the record and 1 in the frame. The outputs are written on success alone; each failure after the
// allocation frees the frame.
static int s_Pack(int route, const s_cipher_t &cipher, int msgId, const void *record, uint8_t **frame, int *frameLen,
                  int priority)
{
    ymMsgFormat_t fmt;
    if (!frame || !frameLen)
        return -1;
    if (ymGetMessageFormat(msgId, &fmt) != 0) {
        ylLogWrite(1, "ympkPackMessage: Sending Invalid Message ID %d!!!", msgId);
        return -1;
    }
    if (!record && fmt.size > 0)
        return -1;
    // No field takes more room in the frame than in the record, so the registered size bounds the
    // buffer. The macro leaves 2 to 9 bytes of padding: size 5 gives 16 (9 + 5 + 2), size 6 gives
    // 24 (9 + 6 + 9). calloc makes that padding zero.
    uint32_t bound = YMPK_FRAME_BOUND(fmt.size);
    uint8_t *f = (uint8_t *)calloc(1, bound);
    if (!f)
        return -4;
    const uint8_t *rec = (const uint8_t *)record;
    f[0] = YMPK_MAGIC0;
    f[1] = YMPK_MAGIC1;
    f[4] = (uint8_t)(msgId >> 8);
    f[5] = (uint8_t)msgId;
    f[6] = (uint8_t)(route >> 8);
    f[7] = (uint8_t)route;
    f[8] = (uint8_t)priority;
    uint32_t w = YMPK_HEADER_LEN, r = 0;   // write position in the frame, read position in the record
    for (const char *p = fmt.format; *p;) {
        char letter = *p++;
        switch (letter) {
        case 'b':
            // Sends the low byte of a little-endian 4-byte slot: 300 goes out as 44.
            f[w++] = rec[r];
            r += 4;
            break;
        case 's':
            f[w++] = rec[r];
            f[w++] = rec[r + 1];
            r += 4;
            break;
        case 'l':
        case 'f':
        case 't':
            memcpy(f + w, rec + r, 4);
            w += 4;
            r += 4;
            break;
        case 'd':
            memcpy(f + w, rec + r, 8);
            w += 8;
            r += 8;
            break;
        case 'c':
        case 'm': {
            uint32_t n = s_Count(&p);
            if (n > 0) {   // a text of size 0 writes nothing
                // Stops at n - 1 letters, so a text without a NUL is cut and still gets a
                // terminator. "abc" in a c32 field takes 4 bytes in the frame, while the record
                // position moves on by 32.
                size_t len = strnlen((const char *)rec + r, n - 1);
                memcpy(f + w, rec + r, len);
                w += (uint32_t)len;
                f[w++] = 0;
            }
            r += n;
            break;
        }
        case 'e': {
            uint32_t n = s_Count(&p);
            // Enciphered in the frame, so the caller's record stays unchanged. On an enciphered
            // socket these bytes are enciphered again with the whole frame.
            memcpy(f + w, rec + r, n);
            if (s_FieldCipher(f + w, n, 1) != 0) {
                ylLogWrite(1, "ympkPackMessage: cipher 8 not set for message %d", msgId);
                free(f);
                return -1;
            }
            w += n;
            r += n;
            break;
        }
        case 'r': {
            uint32_t n = s_Count(&p);
            // The record holds a 4-byte length and n bytes of room; the frame gets a 2-byte length
            // and just the used bytes. For r100 with length 10, w moves by 12 and r by 104.
            uint32_t len = ybGetU32(rec + r);
            // Without this cut the copy would read past the field and could overrun the frame.
            if (len > n) {
                ylLogWrite(1, "ympkPackMessage: Message Length exceeds max %d/%d", (int)n, (int)len);
                len = n;
            }
            ybPutU16(f + w, (uint16_t)len);
            w += 2;
            memcpy(f + w, rec + r + 4, len);
            w += len;
            r += 4 + n;
            break;
        }
        default:
            ylLogWrite(1, "YMsgPacket:s_ympkPackData unrecognized type %c", letter);
            free(f);
            return -1;
        }
    }
    // Computed from the bytes really written, since texts and r fields are often shorter than
    // their room. With 4 payload bytes w is 13, total is 16 and L is 5.
    uint32_t total = YMPK_FRAME_BOUND(w - YMPK_HEADER_LEN);
    uint32_t L = total - 11;
    if (L > 0xffff) {
        ylLogWrite(1, "ympkPackMessage: frame of message %d too long (%u bytes)", msgId, total);
        free(f);
        return -1;
    }
    f[2] = (uint8_t)(L >> 8);
    f[3] = (uint8_t)L;
    // Comes last because the header is enciphered too, so the length must already be in place. The
    // length also has to count the padding, which the receiver needs to find the next frame.
    if (!s_Plain(cipher) && s_Encipher(cipher, f, (int)total) != 0) {
        ylLogWrite(1, "ympkPackMessage: cipher %d failed for message %d", cipher.code, msgId);
        free(f);
        return -1;
    }
    *frame = f;
    *frameLen = (int)total;
    return 0;
}

int ympkPackMessage(int route, int cipherCode, int msgId, const void *record, uint8_t **frame, int *frameLen,
                    int priority)
{
    return s_Pack(route, s_cipher_t{cipherCode, nullptr}, msgId, record, frame, frameLen, priority);
}

int ympkPackMessageKey(int route, ymCipherKey_t *key, int msgId, const void *record, uint8_t **frame, int *frameLen,
                       int priority)
{
    return s_Pack(route, s_cipher_t{YM_CIPHER_MEMCOPY, key}, msgId, record, frame, frameLen, priority);
}

// Refuses a field that would end beyond the payload.
#define NEED(n)                                                                                        \
    do {                                                                                               \
        if ((uint64_t)pos + (n) > (uint64_t)payloadLen) {                                              \
            ylLogWrite(1, "s_ympkUnPackData: field %c of message %d ends beyond the payload (%d bytes)", \
                       letter, msgId, payloadLen);                                                     \
            free(rec);                                                                                 \
            return -1;                                                                                 \
        }                                                                                              \
    } while (0)

// Mirrors s_Pack: pos follows the packed payload, w the record with its 4-byte slots. Payload
// bytes left over after the last field are ignored, because padding is part of the length passed
// in.
int s_ympkUnPackData(int msgId, const uint8_t *payload, int payloadLen, void **record, int *recordLen)
{
    ymMsgFormat_t fmt;
    if (!record || !recordLen || payloadLen < 0 || (!payload && payloadLen > 0))
        return -1;
    if (ymGetMessageFormat(msgId, &fmt) != 0) {
        ylLogWrite(1, "s_ympkUnPackData: Invalid Message ID received %d!!!", msgId);
        return -1;
    }
    // At least one byte is allocated, so a message without fields still yields a record pointer.
    // The zero fill supplies the upper bytes of b and s slots: a -1 sent as s comes back as 65535,
    // not -1.
    uint8_t *rec = (uint8_t *)calloc(1, fmt.size ? fmt.size : 1);
    if (!rec)
        return -4;
    uint32_t pos = 0, w = 0;
    for (const char *p = fmt.format; *p;) {
        char letter = *p++;
        switch (letter) {
        case 'b':
            NEED(1);
            rec[w] = payload[pos++];
            w += 4;
            break;
        case 's':
            NEED(2);
            rec[w] = payload[pos];
            rec[w + 1] = payload[pos + 1];
            pos += 2;
            w += 4;
            break;
        case 'l':
        case 'f':
        case 't':
            NEED(4);
            memcpy(rec + w, payload + pos, 4);
            pos += 4;
            w += 4;
            break;
        case 'd':
            NEED(8);
            memcpy(rec + w, payload + pos, 8);
            pos += 8;
            w += 8;
            break;
        case 'c':
        case 'm': {
            uint32_t n = s_Count(&p);
            if (n > 0) {
                // The test on pos keeps the subtraction for memchr from wrapping once the payload
                // is used up.
                const uint8_t *nul = pos < (uint32_t)payloadLen
                                         ? (const uint8_t *)memchr(payload + pos, 0, (size_t)payloadLen - pos)
                                         : nullptr;
                if (!nul) {
                    ylLogWrite(1, "s_ympkUnPackData: text field of message %d has no end within the payload", msgId);
                    free(rec);
                    return -1;
                }
                uint32_t len = (uint32_t)(nul - (payload + pos));
                // A text too long for the field is cut, yet pos passes all of it, so the following
                // fields stay aligned. "abcdef" for c4 keeps "abc" and moves pos by 7.
                memcpy(rec + w, payload + pos, len < n - 1 ? len : n - 1);   // the rest stays zero
                pos += len + 1;
            }
            w += n;
            break;
        }
        case 'e': {
            uint32_t n = s_Count(&p);
            NEED(n);
            memcpy(rec + w, payload + pos, n);
            if (s_FieldCipher(rec + w, n, 0) != 0) {
                ylLogWrite(1, "s_ympkUnPackData: cipher 8 not set for message %d", msgId);
                free(rec);
                return -1;
            }
            pos += n;
            w += n;
            break;
        }
        case 'r': {
            uint32_t n = s_Count(&p);
            NEED(2);
            uint32_t len = ybGetU16(payload + pos);
            pos += 2;
            NEED(len);
            // Extra bytes are dropped but still skipped in the payload. A length of 50 for r20
            // keeps 20 bytes, moves pos by 50 after the length word and w by 24.
            uint32_t kept = len < n ? len : n;
            ybPutU32(rec + w, kept);   // the length of what the record holds
            memcpy(rec + w + 4, payload + pos, kept);
            pos += len;
            w += 4 + n;
            break;
        }
        default:
            ylLogWrite(1, "YMsgPacket:s_ympkUnPackData unrecognized type %c", letter);
            free(rec);
            return -1;
        }
    }
    *record = rec;
    *recordLen = (int)fmt.size;
    return 0;
}
#undef NEED

// Queues a record in the channel's receive queue (the item takes it); frees it when that fails.
static int s_Queue(int channel, int32_t socketWord, int msgId, void *record, int recordLen, int priority, int sorted)
{
    ymChannel_t ch;
    YQueue *q = nullptr;
    // Channel 0 uses queue 0 whatever its table entry says. Another channel outside the table
    // finds no queue, and its record is freed with -1.
    if (ymGetChannel(channel, &ch) == YM_OK || channel == 0)
        q = ymReceiveQueue(channel == 0 ? 0 : (int)ch.queue);
    YQItem *it = q ? yqNewItem() : nullptr;
    if (!it) {
        ylLogWrite(1, "YMsgPacket: message %d of channel %d not queued", msgId, channel);
        free(record);
        return q ? -4 : -1;
    }
    it->priority = priority;
    it->data = record;
    // These four words travel with the record in fixed places; whoever takes the item from the
    // queue must read them in this order.
    it->key[0] = (uint32_t)msgId;
    it->key[1] = (uint32_t)recordLen;
    it->key[2] = (uint32_t)channel;
    it->key[3] = (uint32_t)socketWord;
    // Received frames are appended and so keep their arrival order. Self posts, text lines and the
    // lost and opened notices go through the sorted insert.
    if ((sorted ? q->InsertSorted(it) : q->Append(it)) != 0) {
        ylLogWrite(1, "YMsgPacket: message %d of channel %d not queued", msgId, channel);
        // The item holds the record by now, so freeing the record separately as well would free it
        // twice.
        yqFreeItem(it);
        return -1;
    }
    return 0;
}

// Hands a received record on: the id's direct callback, the socket layer's handlers of 97 and
// 96, or the tail of the channel's receive queue.
static void s_HandOn(int channel, int32_t socketWord, int msgId, void *record, int recordLen, int priority)
{
    // Asked first, so a callback set for 96 or 97 takes those frames away from the socket layer.
    ymMessageCB_t cb = ymGetMessageCB(msgId);
    if (cb) {
        cb(msgId, record);
        free(record);
        return;
    }
    if (msgId == YM_MSG_KEY_EXCHANGE || msgId == YM_MSG_CLOSE) {
        // Loaded once, so the pointer tested is the pointer called even if the handlers are
        // replaced meanwhile.
        ympkSocketHandler_t h = msgId == YM_MSG_KEY_EXCHANGE ? s_keyExchange.load() : s_peerClosed.load();
        if (h)
            h(channel, socketWord, record);
        else
            ylLogWrite(9, "YMsgPacket: message %d of channel %d dropped: no socket layer", msgId, channel);
        free(record);
        return;
    }
    // The result can be ignored: s_Queue logs a failure and frees the record itself.
    s_Queue(channel, socketWord, msgId, record, recordLen, priority, 0);
}

// Returns how many bytes at the end still wait for the rest of their frame. The caller must keep
// them, put newly read bytes behind them and call again. After -1 the position in the stream is
// lost, and frames handed on before that stay delivered.
static int s_Received(int channel, int slot, const s_cipher_t &cipher, uint8_t *buf, int count)
{
    if (!buf || count <= 0)
        return 0;
    int plain = s_Plain(cipher);
    int p = 0;
    // Runs while at least 9 bytes, a full header, remain. With exactly 8 it stops and reports 8.
    while (p < count - 8) {
        uint8_t head[8];
        memcpy(head, buf + p, 8);
        // The first block is deciphered in a copy to learn the length. Doing it in place would
        // decipher those bytes a second time if the frame is incomplete and comes round again.
        // This relies on the first block deciphering alone just as it does within the frame.
        if (!plain && s_Decipher(cipher, head, 8) != 0) {
            ylLogWrite(1, "ympkReceivedBuffer: cipher %d failed Channel %d/%d", cipher.code, channel, slot);
            return -1;
        }
        if (head[0] != YMPK_MAGIC0 || head[1] != YMPK_MAGIC1) {
            ylLogWrite(1, "Read Buffer Out of sync!!! %d %d/%d", p, channel, slot);
            return -1;
        }
        int L = head[2] << 8 | head[3];
        // Undoes the sender's L = total - 11. Without the upper limit an L of 65535 would mean
        // waiting for 65546 bytes, more than a socket reassembles. An enciphered frame must also
        // consist of whole blocks.
        int frameLen = L + 11;
        // The length is checked before anything of the frame is read.
        if (frameLen > YMPK_MAX_FRAME || (!plain && frameLen % 8 != 0)) {
            ylLogWrite(1, "ympkReceivedBuffer: bad frame length %d at %d Channel %d/%d", frameLen, p, channel, slot);
            return -1;
        }
        // The incomplete frame is still untouched here, so it can be deciphered from the start on
        // the next call.
        if (p + frameLen > count)
            break;
        uint8_t *f = buf + p;
        if (!plain && s_Decipher(cipher, f, frameLen) != 0) {
            ylLogWrite(1, "ympkReceivedBuffer: cipher %d failed Channel %d/%d", cipher.code, channel, slot);
            return -1;
        }
        ymFrameHeader_t h;
        ympkReadHeader(f, &h);
        // Route 0 means the socket is not shared and the word is the plain slot. Route 3 on slot 5
        // gives 3 << 16 | 5 = 196613.
        int32_t socketWord = h.route ? (int32_t)((uint32_t)h.route << 16 | (uint32_t)slot) : slot;
        void *record = nullptr;
        int recordLen = 0;
        // L leaves out the last 2 bytes of the frame. The sender pads with at least 2, so the
        // packed fields still fit: 4 field bytes in a 16-byte frame have L = 5.
        int rc = s_ympkUnPackData(h.msgId, f + YMPK_HEADER_LEN, L, &record, &recordLen);
        // A payload that cannot be unpacked costs just its own frame; the length is known, so
        // parsing goes on with the next one.
        if (rc != 0)
            ylLogWrite(1, "ympkReceivedBuffer error %d from s_ympkUnPackData", rc);
        else
            s_HandOn(channel, socketWord, h.msgId, record, recordLen, h.priority);
        p += frameLen;
    }
    return p < count ? count - p : 0;
}

int ympkReceivedBuffer(int channel, int slot, int cipherCode, uint8_t *buf, int count)
{
    return s_Received(channel, slot, s_cipher_t{cipherCode, nullptr}, buf, count);
}

int ympkReceivedBufferKey(int channel, int slot, ymCipherKey_t *key, uint8_t *buf, int count)
{
    return s_Received(channel, slot, s_cipher_t{YM_CIPHER_MEMCOPY, key}, buf, count);
}

// A line ends at CR, LF or NUL, and a CR LF or LF CR pair counts as one ending. The ending stays
// in the text: "hi\r\n" becomes a 4-letter text with a record length of 5.
int ympkReceivedText(int channel, int slot, const uint8_t *buf, int count)
{
    int p = 0;
    while (buf && p < count) {
        int q = p;
        while (q < count && buf[q] != '\r' && buf[q] != '\n' && buf[q] != 0)
            q++;
        // No ending yet, so the partial line is left to the caller, who must present it again with
        // more bytes behind it.
        if (q == count)
            return count - p;
        int end = q + 1;
        if (end < count && ((buf[q] == '\r' && buf[end] == '\n') || (buf[q] == '\n' && buf[end] == '\r')))
            end++;
        int len = end - p;
        char *text = (char *)malloc((size_t)len + 1);
        if (!text)
            return -4;
        memcpy(text, buf + p, (size_t)len);
        text[len] = 0;
        ymMessageCB_t cb = ymGetMessageCB(YM_MSG_TEXT_LINE);
        if (cb) {
            cb(YM_MSG_TEXT_LINE, text);
            free(text);
        } else {
            s_Queue(channel, slot, YM_MSG_TEXT_LINE, text, len + 1, 1, 1);
        }
        p = end;
    }
    return 0;
}

// The record is copied in its unpacked form, without a frame, so the caller keeps its own. The
// registry supplies just the size, and no direct callback is looked up: the message goes straight
// to the queue.
int ympkSendSelf(int msgId, const void *record, int priority)
{
    ymMsgFormat_t fmt;
    if (ymGetMessageFormat(msgId, &fmt) != 0) {
        ylLogWrite(1, "ympkSendSelf: Invalid Message ID to send %d!!!", msgId);
        return -1;
    }
    if (!record && fmt.size > 0)
        return -1;
    void *copy = malloc(fmt.size ? fmt.size : 1);
    if (!copy)
        return -4;
    if (fmt.size)
        memcpy(copy, record, fmt.size);
    return s_Queue(0, 0, msgId, copy, (int)fmt.size, priority, 1);
}

int s_ympkPostLost(int channel, int32_t socketWord)
{
    uint8_t *rec = (uint8_t *)malloc(8);
    if (!rec)
        return -4;
    // Two 4-byte slots, the layout of "ll": the channel, then the socket word.
    ybPutU32(rec, (uint32_t)channel);
    ybPutU32(rec + 4, (uint32_t)socketWord);
    return s_Queue(channel, socketWord, YM_MSG_LOST, rec, 8, 0, 1);
}

int s_ympkPostOpened(int channel, int32_t socketWord, const char *text)
{
    // 40 bytes are the layout of "llc32", 4 + 4 + 32.
    uint8_t *rec = (uint8_t *)calloc(1, 40);
    if (!rec)
        return -4;
    ybPutU32(rec, (uint32_t)channel);
    ybPutU32(rec + 4, (uint32_t)socketWord);
    // At most 31 letters are copied, so the last byte keeps the zero from calloc. A null text
    // leaves the field empty.
    if (text)
        memcpy(rec + 8, text, strnlen(text, 31));
    return s_Queue(channel, socketWord, YM_MSG_OPENED, rec, 40, 0, 1);
}
