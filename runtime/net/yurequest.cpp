// Member-account requests and their replies. Request records are built field by field in the
// layout of their formats; replies are copied by the message thread into one slot per reply id.
// A reply counts only when it comes from the App Server's socket while its request is waiting;
// anything else is logged and dropped. Passwords and records are never logged.
#include "runtime/net/yurequest.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/kernel/plclock.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymsocket.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"

// Reply ids are the odd numbers 53 to 79, and each request uses the even id one above its reply,
// so request 80 is answered by 79. Every operation below builds a yuRec, passes it to
// s_SendReqMessage and blocks there until yu_s_ResponseMessages has filled the slot of that reply
// id or the time is up. yuInit must have run first, because it creates the events and installs the
// handler.
#define YU_FIRST_REPLY 53
#define YU_LAST_REPLY 79
#define YU_REPLIES ((YU_LAST_REPLY - YU_FIRST_REPLY) / 2 + 1)
// Reply 71 needs 8 + 5 x 304 = 1528 bytes, which fits. Callers give s_SendReqMessage a buffer of
// this size, so raising a record size means checking this value too.
#define YU_REPLY_MAX 1536   // the largest reply record (71: 8 + 5 x 304)

// Lock order is call, then data. call is held for the whole exchange, so two threads making the
// same request take turns, while requests with different ids can be out together. data is held
// only briefly, so the message thread is not kept waiting while a caller sleeps on the event.
typedef struct {
    std::mutex call;            // one request of this reply id at a time
    std::mutex data;            // reply bytes, between the message thread and the caller
    std::atomic<int> waiting;   // a request is out and its reply not yet taken
    std::atomic<int> arrived;
    ytEvent_t event;
    uint8_t reply[YU_REPLY_MAX];
    int length;
} yuSlot_t;

static yuSlot_t s_slots[YU_REPLIES];
static std::mutex s_initLock;
static int s_started;

// Maps an odd reply id to its index: 53 gives 0, 71 gives 9, 79 gives 13. Even ids and ids out of
// range give null, which callers must check when the id comes from outside.
static yuSlot_t *s_Slot(int replyId)
{
    if (replyId < YU_FIRST_REPLY || replyId > YU_LAST_REPLY || (replyId & 1) == 0)
        return nullptr;
    return &s_slots[(replyId - YU_FIRST_REPLY) / 2];
}

// ---- record writing and reading, field by field ----

struct yuRec {
    std::vector<uint8_t> b;
    // The writers append in call order and return the record for chaining, so the order of the
    // calls is the wire layout. Moving or resizing one field shifts all that follow.
    yuRec &u32(uint32_t v)
    {
        ybAppendU32(b, v);
        return *this;
    }
    // A text cut to its field (at most size - 1 characters), zero-filled.
    yuRec &text(const char *s, size_t size)
    {
        size_t at = b.size();
        // The resize fills the whole field with zeros first, so a null text becomes an empty field
        // of full width, and the cut at size - 1 always leaves a terminating zero.
        b.resize(at + size, 0);
        if (s)
            memcpy(b.data() + at, s, strnlen(s, size - 1));
        return *this;
    }
    // Takes 304 bytes: 16 for the four words, then 128 + 32 + 64 + 64. s_ReadPersonality reads the
    // same layout, and yuGetPersonalities uses 304 as its stride, so the three must change
    // together.
    yuRec &personality(const ycPersonality_t *p)
    {
        u32(p->profile).u32(p->word2).u32(p->avatar).u32(p->word4);
        return text(p->description, 128).text(p->name, 32).text(p->interests, 64).text(p->email, 64);
    }
    // Takes 448 bytes: 400 of texts, 20 for the five words and 28 for the last three texts.
    // s_ReadAccount must mirror the order and the widths exactly.
    yuRec &account(const ycAccountInfo_t *a)
    {
        text(a->company, 64).text(a->firstName, 32).text(a->middleInitial, 4).text(a->lastName, 32);
        text(a->street1, 32).text(a->street2, 32).text(a->city, 32).text(a->state, 16).text(a->zip, 12);
        text(a->region2, 16).text(a->country, 32).text(a->phone, 32).text(a->email, 64);
        u32(a->word1).u32(a->cardType).u32(a->word3).u32(a->word4).u32(a->word5);
        return text(a->cardNumber, 8).text(a->cardExpiry, 8).text(a->spare, 12);
    }
};

// Copies one fixed-width field and returns the position of the next one. The last byte is forced
// to zero because the sender may have filled the whole field; out must have room for size bytes.
static const uint8_t *s_GetText(const uint8_t *p, char *out, size_t size)
{
    memcpy(out, p, size);
    out[size - 1] = 0;
    return p + size;
}

static void s_ReadPersonality(const uint8_t *p, ycPersonality_t *out)
{
    out->profile = ybGetU32(p);
    out->word2 = ybGetU32(p + 4);
    out->avatar = ybGetU32(p + 8);
    out->word4 = ybGetU32(p + 12);
    p = s_GetText(p + 16, out->description, 128);
    p = s_GetText(p, out->name, 32);
    p = s_GetText(p, out->interests, 64);
    s_GetText(p, out->email, 64);
}

static void s_ReadAccount(const uint8_t *p, ycAccountInfo_t *a)
{
    p = s_GetText(p, a->company, 64);
    p = s_GetText(p, a->firstName, 32);
    p = s_GetText(p, a->middleInitial, 4);
    p = s_GetText(p, a->lastName, 32);
    p = s_GetText(p, a->street1, 32);
    p = s_GetText(p, a->street2, 32);
    p = s_GetText(p, a->city, 32);
    p = s_GetText(p, a->state, 16);
    p = s_GetText(p, a->zip, 12);
    p = s_GetText(p, a->region2, 16);
    p = s_GetText(p, a->country, 32);
    p = s_GetText(p, a->phone, 32);
    p = s_GetText(p, a->email, 64);
    a->word1 = ybGetU32(p);
    a->cardType = ybGetU32(p + 4);
    a->word3 = ybGetU32(p + 8);
    a->word4 = ybGetU32(p + 12);
    a->word5 = ybGetU32(p + 16);
    p = s_GetText(p + 20, a->cardNumber, 8);
    p = s_GetText(p, a->cardExpiry, 8);
    s_GetText(p, a->spare, 12);
}

// ---- replies ----

static int yu_s_ResponseMessages(int msgId, void *record)
{
    yuSlot_t *slot = s_Slot(msgId);
    if (!slot) {
        ylLogWrite(1, "yu_s_ResponseMessages: Bad Message Trapped!! %d", msgId);
        return 0;
    }
    // Only the App Server's socket answers account requests.
    int channel = -1;
    int32_t word = -1;
    ymChannel_t app;
    // The source socket is compared with the one the channel holds now, by the low 16 bits only. A
    // reply from a socket whose low bits differ from the current one is dropped.
    if (ymskCurrentSource(&channel, &word) != 0 || channel != YU_CHANNEL || ymGetChannel(YU_CHANNEL, &app) != 0 ||
        app.type != YM_CHANNEL_CONNECTED || (app.socketWord & 0xffff) != (word & 0xffff)) {
        ylLogWrite(1, "yu_s_ResponseMessages: reply %d from channel %d socket %d dropped", msgId, channel, (int)word);
        return 0;
    }
    ymMsgFormat_t fmt;
    // The copy below takes its length from the message format, not from the sender, so this test
    // is what keeps it inside the slot's buffer.
    if (ymGetMessageFormat(msgId, &fmt) != 0 || fmt.size > YU_REPLY_MAX)
        return 0;
    std::lock_guard<std::mutex> g(slot->data);
    // The first reply wins: until the caller has taken it, a second one is dropped and can't
    // overwrite it. A reply that comes after its request timed out finds waiting at 0 and is
    // dropped too.
    if (!slot->waiting.load() || slot->arrived.load()) {
        ylLogWrite(1, "yu_s_ResponseMessages: unexpected reply %d dropped", msgId);
        return 0;
    }
    memcpy(slot->reply, record, fmt.size);
    slot->length = (int)fmt.size;
    // Set only after the bytes and the length are in place, since s_WaitForResponse reads this
    // flag without the data lock. The event comes last, so a woken waiter finds the flag set.
    slot->arrived.store(1);
    ytSetEvent(slot->event);
    return 0;
}

// May be called again: existing events are kept and only the flags are cleared. Each slot is made
// ready before its handler is installed, because a reply may be dispatched from then on.
int yuInit(void)
{
    std::lock_guard<std::mutex> g(s_initLock);
    for (int id = YU_FIRST_REPLY; id <= YU_LAST_REPLY; id += 2) {
        yuSlot_t *slot = s_Slot(id);
        if (!slot->event)
            slot->event = ytCreateEvent();
        slot->waiting.store(0);
        slot->arrived.store(0);
        ymSetMessageCB(id, yu_s_ResponseMessages);
    }
    s_started = 1;
    return 0;
}

// Only takes the handlers out; the events stay for a later yuInit. A request still waiting at that
// point gets no reply through them and runs into its timeout.
void yuDestroy(void)
{
    std::lock_guard<std::mutex> g(s_initLock);
    for (int id = YU_FIRST_REPLY; id <= YU_LAST_REPLY; id += 2)
        ymSetMessageCB(id, nullptr);
    s_started = 0;
}

// Waits until the reply arrives or the clock reaches the deadline: 0, or -1.
static int s_WaitForResponse(yuSlot_t *slot, int seconds)
{
    uint32_t start = plClockTickMs();
    uint32_t span = (uint32_t)seconds * 1000u;
    for (;;) {
        if (slot->arrived.load())
            return 0;
        // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFF00 to
        // 0x00000100 gives 512. The loop looks at the flag again after each wake, so an early wake
        // only shortens the remaining wait.
        uint32_t spent = plClockTickMs() - start;
        if (spent >= span)
            return -1;
        ytWaitEvent(slot->event, (int32_t)(span - spent));
    }
}

// Sends a request and waits for its reply; the reply is copied to out (the reply's record size).
static int s_SendReqMessage(int requestId, const yuRec &rec, uint8_t *out, int seconds)
{
    yuSlot_t *slot = s_Slot(requestId - 1);
    if (!slot || !slot->event)
        return -1;
    std::lock_guard<std::mutex> call(slot->call);
    {
        std::lock_guard<std::mutex> g(slot->data);
        // Clears what an earlier request may have left. Without it an old flag or a leftover
        // signal would end the new wait at once with old bytes.
        slot->arrived.store(0);
        ytResetEvent(slot->event);
        slot->waiting.store(1);   // before the request leaves, so an early reply is kept
    }
    int rc = ymSendChannel(YU_CHANNEL, 0, 0, requestId, rec.b.data());
    if (rc != 0) {
        slot->waiting.store(0);
        ylLogWrite(9, "s_SendReqMessage: Send Channel Failed %d", rc);
        return rc;
    }
    uint32_t start = plClockTickMs();
    int w = s_WaitForResponse(slot, seconds);
    std::lock_guard<std::mutex> g(slot->data);
    slot->waiting.store(0);
    // The flag is read again under the lock because the reply can land between the deadline and
    // this point. Such a reply still counts as success.
    if (w != 0 && !slot->arrived.load()) {
        ylLogWrite(9, "\t\tResponse timed out for ID: %d\n", requestId);
        return YU_TIMEOUT;
    }
    // A slow server shows in the log.
    ylLogWrite(YL_DEBUG, "s_SendReqMessage: reply to %d after %u ms", requestId, (unsigned)(plClockTickMs() - start));
    slot->arrived.store(0);
    memcpy(out, slot->reply, (size_t)slot->length);
    return 0;
}

static int s_Empty(const char *s)
{
    return !s || !*s;
}

static int s_CheckEmailAddress(const char *text)
{
    if (!text)
        return 0;
    size_t n = strlen(text);
    const char *lastAt = strrchr(text, '@');
    const char *lastDot = strrchr(text, '.');
    int atInside = 0, dotInside = 0;
    for (size_t i = 0; i < n; i++) {
        if (text[i] == '@' && i > 0)
            atInside = 1;
        if (text[i] == '.' && i + 1 < n)
            dotInside = 1;
    }
    return atInside && dotInside && !(lastAt && lastDot == lastAt + 1);
}

// ---- operations ----

int yuLogin(uint32_t *memberId, const char *userName, const char *password, uint32_t *personalityId,
            uint32_t *accountNumber, uint32_t further, ycPersonality_t *personality, uint32_t *flags)
{
    if (!personality || !memberId || !personalityId || !accountNumber)
        return -1;
    yuRec rec;
    rec.u32(*memberId).text(userName, 32).text(password, 32).u32(*personalityId).u32(further);
    uint8_t reply[YU_REPLY_MAX];
    int rc = s_SendReqMessage(80, rec, reply, YU_WAIT_S);
    memset(rec.b.data(), 0, rec.b.size());
    if (rc == YU_TIMEOUT)
        rc = YU_LOGIN_TIMEOUT;
    if (rc == 0)
        rc = (int)ybGetU32(reply + 12);
    // Two results count as success, 0 and YU_LOGIN_OK2, and the caller gets back which one it was.
    // Send errors and timeouts take the same clearing path as a refusal.
    if (rc != 0 && rc != YU_LOGIN_OK2) {
        *memberId = 0;
        *personalityId = 0;
        *accountNumber = 0;
        memset(personality, 0, sizeof *personality);
        return rc;
    }
    *memberId = ybGetU32(reply);
    *personalityId = ybGetU32(reply + 4);
    *accountNumber = ybGetU32(reply + 8);
    if (flags)
        *flags = ybGetU32(reply + 24);
    s_ReadPersonality(reply + 28, personality);
    return rc;
}

// The result is the second word of this reply, not the first, which is why s_Simple can't be used
// here.
int yuLogout(uint32_t memberId, uint32_t personalityId)
{
    yuRec rec;
    rec.u32(memberId).u32(personalityId);
    uint8_t reply[YU_REPLY_MAX];
    int rc = s_SendReqMessage(78, rec, reply, YU_WAIT_S);
    return rc ? rc : (int)ybGetU32(reply + 4);
}

// Requests whose reply is one result word.
static int s_Simple(int requestId, yuRec &rec, int seconds)
{
    uint8_t reply[YU_REPLY_MAX];
    int rc = s_SendReqMessage(requestId, rec, reply, seconds);
    memset(rec.b.data(), 0, rec.b.size());   // may hold passwords or card texts
    return rc ? rc : (int)ybGetU32(reply);
}

int yuVerifySecurityPassword(uint32_t memberId, uint32_t personalityId, const char *securityPassword)
{
    if (s_Empty(securityPassword))
        return -1;
    yuRec rec;
    rec.u32(memberId).u32(personalityId).text(securityPassword, 32);
    return s_Simple(66, rec, YU_WAIT_S);
}

int yuChangeSecurityPassword(uint32_t memberId, uint32_t personalityId, const char *oldPassword, const char *newPassword)
{
    if (s_Empty(oldPassword) || s_Empty(newPassword))
        return -1;
    yuRec rec;
    rec.u32(memberId).u32(personalityId).text(oldPassword, 32).text(newPassword, 32);
    return s_Simple(64, rec, YU_WAIT_S);
}

// A null newPassword is allowed and goes out as an empty field; password may then be empty as
// well. With a newPassword given, both texts must be non-empty.
int yuChangePassword(uint32_t memberId, uint32_t personalityId, const char *password, const char *newPassword)
{
    if (!password)
        return -1;
    if (newPassword && (!*password || !*newPassword))
        return -1;
    yuRec rec;
    rec.u32(memberId).u32(personalityId).text(password, 32).text(newPassword ? newPassword : "", 32);
    return s_Simple(68, rec, YU_WAIT_S);
}

// The fields are checked before anything is sent. password and sourceTag are not checked, and null
// goes out as zeros. After a completed exchange memberId is written whatever the result is, so the
// return value has to be looked at first.
int yuRegister(uint32_t *memberId, const char *userName, const char *password, const ycAccountInfo_t *account,
               const ycPersonality_t *personality, char *firstName, char *secondName, const char *sourceTag)
{
    if (s_Empty(userName))
        return YU_EMPTY_FIELD;
    if (!personality)
        return -1;
    if (!personality->name[0])
        return YU_EMPTY_FIELD;
    if (!account)
        return -1;
    if (!s_CheckEmailAddress(account->email))
        return YU_BAD_EMAIL;
    yuRec rec;
    rec.text(userName, 32).text(password, 32).text(sourceTag, 12).personality(personality).account(account);
    uint8_t reply[YU_REPLY_MAX];
    int rc = s_SendReqMessage(76, rec, reply, YU_WAIT_S);
    memset(rec.b.data(), 0, rec.b.size());
    if (rc != 0)
        return rc;
    if (memberId)
        *memberId = ybGetU32(reply);
    int result = (int)ybGetU32(reply + 4);
    char a[32], b[32];
    s_GetText(reply + 8, a, 32);
    s_GetText(reply + 40, b, 32);
    // The text at offset 40 goes to firstName for -34 and -35, the one at offset 8 to secondName
    // for -36 and -35, so -35 fills both. Each buffer needs 32 bytes and keeps its content for
    // other results.
    if ((result == -34 || result == -35) && firstName)
        memcpy(firstName, b, 32);
    if ((result == -36 || result == -35) && secondName)
        memcpy(secondName, a, 32);
    return result;
}

int yuSwitchPersonality(uint32_t memberId, uint32_t currentId, uint32_t newId, ycPersonality_t *personality)
{
    yuRec rec;
    rec.u32(memberId).u32(currentId).u32(newId);
    uint8_t reply[YU_REPLY_MAX];
    int rc = s_SendReqMessage(74, rec, reply, YU_WAIT_S);
    if (rc != 0)
        return rc;
    int result = (int)ybGetU32(reply);
    // In this reply 32 is the result that carries the new personality, and it is turned into 0 for
    // the caller. Other values are passed on as they are, with personality untouched.
    if (result != 32)
        return result;
    if (personality)
        s_ReadPersonality(reply + 4, personality);
    return 0;
}

int yuGetPersonalities(uint32_t memberId, uint32_t personalityId, uint32_t *count, ycPersonality_t *list)
{
    yuRec rec;
    rec.u32(memberId).u32(personalityId);
    uint8_t reply[YU_REPLY_MAX];
    int rc = s_SendReqMessage(72, rec, reply, YU_WAIT_S);
    if (rc != 0)
        return rc;
    uint32_t n = ybGetU32(reply);
    if (count)
        *count = n;
    // The limit of 5 is what the reply record has room for: entry 4 starts at 8 + 304 x 4 = 1224
    // and ends at 1528. list may be null when only the count is wanted.
    for (uint32_t i = 0; list && i < n && i < 5; i++)
        s_ReadPersonality(reply + 8 + 304 * i, &list[i]);
    return (int)ybGetU32(reply + 4);
}

int yuCreatePersonality(uint32_t memberId, uint32_t personalityId, uint32_t flags, ycPersonality_t personality,
                        char *nameOut)
{
    yuRec rec;
    rec.u32(memberId).u32(personalityId).u32(flags).personality(&personality);
    uint8_t reply[YU_REPLY_MAX];
    int rc = s_SendReqMessage(70, rec, reply, YU_WAIT_S);
    if (rc != 0)
        return rc;
    int result = (int)ybGetU32(reply);
    // Only result -36 brings a name back; nameOut then needs 32 bytes and otherwise keeps its
    // content.
    if (result == -36 && nameOut)
        s_GetText(reply + 4, nameOut, 32);
    return result;
}

int yuDeletePersonality(uint32_t memberId, uint32_t currentId, uint32_t deleteId)
{
    yuRec rec;
    rec.u32(memberId).u32(currentId).u32(deleteId);
    return s_Simple(62, rec, YU_WAIT_S);
}

int yuGetAccountInfo(uint32_t memberId, uint32_t personalityId, ycAccountInfo_t *account)
{
    yuRec rec;
    rec.u32(memberId).u32(personalityId);
    uint8_t reply[YU_REPLY_MAX];
    int rc = s_SendReqMessage(60, rec, reply, YU_WAIT_S);
    if (rc != 0)
        return rc;
    int result = (int)ybGetU32(reply);
    if (result == 0 && account)
        s_ReadAccount(reply + 4, account);
    return result;
}

int yuSetAccountInfo(uint32_t memberId, uint32_t personalityId, const char *password, const ycAccountInfo_t *account)
{
    if (!account)
        return -1;
    yuRec rec;
    // The empty text holds a 32-byte place in the format, so the account starts at offset 72.
    // Leaving it out would shift every account field.
    rec.u32(memberId).u32(personalityId).text(password, 32).text("", 32).account(account);
    return s_Simple(58, rec, YU_WAIT_S);
}

int yuUpgradeAccount(uint32_t memberId, uint32_t personalityId, const char *card1, const char *card2,
                     const char *card3, const char *card4, const ycAccountInfo_t *account)
{
    if (!account)
        return -1;
    // card2 is left out of this list on purpose of the check: it may be empty or null and then
    // goes out as zeros. Company, middle initial and second street line may be empty as well.
    const char *required[] = {card1, card3, card4, account->firstName, account->lastName, account->street1,
                              account->city, account->state, account->zip, account->region2, account->country,
                              account->phone, account->email};
    for (const char *f : required)
        if (s_Empty(f))
            return YU_EMPTY_FIELD;
    yuRec rec;
    rec.u32(memberId).u32(personalityId).text(card1, 32).text(card2, 8).text(card3, 32).text(card4, 12).account(account);
    return s_Simple(56, rec, YU_LONG_WAIT_S);
}

int yuSetCreditCard(uint32_t memberId, uint32_t personalityId, const char *card1, const char *card2,
                    const char *card3, const char *card4, const ycAccountInfo_t *account)
{
    if (!account)
        return -1;
    if (s_Empty(card3) || s_Empty(card4))
        return YU_EMPTY_FIELD;
    yuRec rec;
    // The card type goes out twice, here and again inside the account block. card4 has 8 bytes in
    // this record but 12 in the one of yuUpgradeAccount; the account starts at offset 92 in both,
    // as this record has the extra word.
    rec.u32(memberId).u32(personalityId).u32(account->cardType);
    rec.text(card1, 32).text(card2, 8).text(card3, 32).text(card4, 8).account(account);
    return s_Simple(54, rec, YU_LONG_WAIT_S);
}
