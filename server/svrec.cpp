// Field-numbered records over the message registry, with each id's layout worked out once.
#include "server/svrec.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ymessage.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"

// The community formats (chat, friends, version check) as the client's modules register them.
static const ycMsgFormatEntry_t s_community[] = {
    {10, "c32c32m64lbss"},          // room list request
    {11, "c32"},                    // chat server request
    {12, "bc32c24"},                // chat server response
    {13, "c32c32bbc32ll"},          // join
    {14, "bbblm256"},               // room command
    {15, "c32"},                    // calling card request
    {16, "llc32"},                  // friend list request
    {17, "c32c32bllc24"},           // friend list change
    {18, "tlc32c32c24"},            // ping
    {19, "c32br4000"},              // file chunk (peer channels)
    {20, "c32l"},                   // file control (peer channels)
    {21, "tc32c32c24"},             // ping response
    {22, "bc32sbbc32bm64c24"},      // room info
    {23, "bc32m64bb"},              // join response
    {24, "c32llffffll"},            // member state
    {25, "c32c32b"},                // member entered
    {26, "c32"},                    // member left
    {27, "bc32m256"},               // chat text
    {28, "llc32c24"},               // friend list answer
    {29, "c32tm256"},               // held message
    {30, "c32c32c24"},              // hello
    {31, "c32c32c24l"},             // goodbye
    {32, "c32c32c24lfffffllm256l"}, // friend status
    {33, "bc32c32c24c24ltm256m256lll"},   // friend message
    {34, "c32lc32lc24c256lc32c24"}, // leader command
    {35, "blllm128c32m64m64"},      // calling card
    {36, "c32ffffffc32c24"},        // leader position
    {40, "lc16"},                   // version request
    {41, "lllc32"},                 // version answer
    {42, "c32"},                    // update URL request
    {43, "lc200"},                  // update URL answer
};

#define S_HIGHEST_ID 199

static std::mutex s_layoutLock;

static int s_Register(const ycMsgFormatEntry_t *table, int n)
{
    int faults = 0;
    for (int k = 0; k < n; k++) {
        ymMsgFormat_t have;
        if (ymGetMessageFormat(table[k].id, &have) == 0) {
            if (strcmp(have.format, table[k].format) != 0) {
                ylLogWrite(1, "svFormatsInit: message %d registered as [%s], not [%s]", table[k].id, have.format,
                           table[k].format);
                faults++;
            }
            continue;
        }
        if (ymRegisterMessage(table[k].id, table[k].format) != YM_OK)
            faults++;
    }
    return faults;
}

int svFormatsInit(void)
{
    if (!ymIsInitialised() && ymInit(0, S_HIGHEST_ID) != YM_OK)
        return -1;
    int faults = s_Register(s_community, (int)(sizeof s_community / sizeof s_community[0]));
    int n = 0;
    const ycMsgFormatEntry_t *client = ycMsgFormatTable(&n);
    faults += s_Register(client, n);
    const ycMsgFormatEntry_t *relayed = ycMsgFriendsFormatTable(&n);
    faults += s_Register(relayed, n);
    return faults ? -1 : 0;
}

uint32_t svFormatSize(int msgId)
{
    ymMsgFormat_t fmt;
    return ymGetMessageFormat(msgId, &fmt) == 0 ? fmt.size : 0;
}

// ---- layouts: one per id, made on first use and kept for the run ----

typedef struct {
    bool made, ok;
    std::vector<svRecField_t> fields;
} s_layout_t;

static s_layout_t s_layouts[S_HIGHEST_ID + 1];

static const std::vector<svRecField_t> *s_Layout(int msgId, bool *ok)
{
    *ok = false;
    if (msgId < 0 || msgId > S_HIGHEST_ID)
        return nullptr;
    std::lock_guard<std::mutex> g(s_layoutLock);
    s_layout_t &l = s_layouts[msgId];
    if (!l.made) {
        ymMsgFormat_t fmt;
        l.made = true;
        if (ymGetMessageFormat(msgId, &fmt) == 0) {
            uint32_t off = 0;
            for (const char *p = fmt.format; *p;) {
                char letter = *p++;
                uint32_t n = 0;
                while (*p >= '0' && *p <= '9')
                    n = n * 10 + (uint32_t)(*p++ - '0');
                uint32_t width = letter == 'd'                                      ? 8
                                 : (letter == 'c' || letter == 'm' || letter == 'e') ? n
                                 : letter == 'r'                                     ? 4 + n
                                                                                     : 4;
                l.fields.push_back(svRecField_t{letter, off, width});
                off += width;
            }
            l.ok = off == fmt.size;
        }
    }
    *ok = l.ok;
    return &l.fields;
}

svRec::svRec(int msgId)
{
    m_layout = s_Layout(msgId, &m_ok);
    m_bytes.assign(m_ok ? svFormatSize(msgId) : 0, 0);
}

svRec::svRec(int msgId, const uint8_t *record, int len)
{
    m_layout = s_Layout(msgId, &m_ok);
    if (!record || len < 0 || (uint32_t)len != svFormatSize(msgId))
        m_ok = false;
    if (m_ok)
        m_bytes.assign(record, record + len);
}

const svRecField_t *svRec::at(int field, const char *letters) const
{
    if (!m_ok || !m_layout || field < 0 || field >= (int)m_layout->size() ||
        !strchr(letters, (*m_layout)[(size_t)field].letter))
        return nullptr;
    return &(*m_layout)[(size_t)field];
}

uint32_t svRec::offset(int field) const
{
    const svRecField_t *fl = at(field, "bslftdcmer");
    return fl ? fl->off : 0;
}

uint32_t svRec::width(int field) const
{
    const svRecField_t *fl = at(field, "bslftdcmer");
    return fl ? fl->width : 0;
}

uint32_t svRec::u(int field) const
{
    const svRecField_t *fl = at(field, "bslft");
    return fl ? ybGetU32(m_bytes.data() + fl->off) : 0;
}

float svRec::f(int field) const
{
    uint32_t v = u(field);
    float out;
    memcpy(&out, &v, 4);
    return out;
}

double svRec::d(int field) const
{
    const svRecField_t *fl = at(field, "d");
    if (!fl)
        return 0;
    uint64_t v = (uint64_t)ybGetU32(m_bytes.data() + fl->off) | (uint64_t)ybGetU32(m_bytes.data() + fl->off + 4) << 32;
    double out;
    memcpy(&out, &v, 8);
    return out;
}

std::string svRec::s(int field) const
{
    const svRecField_t *fl = at(field, "cme");
    if (!fl)
        return "";
    const char *p = (const char *)m_bytes.data() + fl->off;
    return std::string(p, strnlen(p, fl->width));
}

std::vector<uint8_t> svRec::r(int field) const
{
    const svRecField_t *fl = at(field, "r");
    if (!fl)
        return {};
    uint32_t len = ybGetU32(m_bytes.data() + fl->off);
    if (len > fl->width - 4)
        return {};
    return std::vector<uint8_t>(m_bytes.begin() + fl->off + 4, m_bytes.begin() + fl->off + 4 + len);
}

svRec &svRec::set(int field, uint32_t v)
{
    if (const svRecField_t *fl = at(field, "bslft"))
        ybPutU32(m_bytes.data() + fl->off, v);
    return *this;
}

svRec &svRec::setf(int field, float v)
{
    uint32_t w;
    memcpy(&w, &v, 4);
    return set(field, w);
}

svRec &svRec::setd(int field, double v)
{
    if (const svRecField_t *fl = at(field, "d")) {
        uint64_t w;
        memcpy(&w, &v, 8);
        ybPutU32(m_bytes.data() + fl->off, (uint32_t)w);
        ybPutU32(m_bytes.data() + fl->off + 4, (uint32_t)(w >> 32));
    }
    return *this;
}

svRec &svRec::sets(int field, const std::string &text)
{
    if (const svRecField_t *fl = at(field, "cme")) {
        memset(m_bytes.data() + fl->off, 0, fl->width);
        if (fl->width > 0)
            memcpy(m_bytes.data() + fl->off, text.data(), std::min<size_t>(text.size(), fl->width - 1));
    }
    return *this;
}

svRec &svRec::setr(int field, const uint8_t *bytes, size_t n)
{
    if (const svRecField_t *fl = at(field, "r")) {
        uint32_t len = (uint32_t)std::min<size_t>(n, fl->width - 4);
        memset(m_bytes.data() + fl->off, 0, fl->width);
        ybPutU32(m_bytes.data() + fl->off, len);
        if (len)
            memcpy(m_bytes.data() + fl->off + 4, bytes, len);
    }
    return *this;
}

svRec &svRec::setBytes(uint32_t offset, const uint8_t *bytes, size_t n)
{
    if (offset <= m_bytes.size()) {
        n = std::min<size_t>(n, m_bytes.size() - offset);
        if (n)
            memcpy(m_bytes.data() + offset, bytes, n);
    }
    return *this;
}
