// Community message formats and the field-numbered record helper.
#include "tests/peers/ypmsgformats.h"

#include <algorithm>
#include <cstring>

#include "runtime/net/ymessage.h"
#include "runtime/ybyteorder.h"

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

const ycMsgFormatEntry_t *ypCommunityFormatTable(int *count)
{
    if (count)
        *count = (int)(sizeof(s_community) / sizeof(s_community[0]));
    return s_community;
}

static int s_RegisterOrCompare(const ycMsgFormatEntry_t *table, int n)
{
    int differ = 0;
    for (int k = 0; k < n; k++) {
        ymMsgFormat_t have;
        if (ymGetMessageFormat(table[k].id, &have) == 0) {
            if (strcmp(have.format, table[k].format) != 0)
                differ++;
            continue;
        }
        if (ymRegisterMessage(table[k].id, table[k].format) != YM_OK)
            differ++;
    }
    return differ;
}

int ypRegisterFormats(void)
{
    int n = 0;
    const ycMsgFormatEntry_t *community = ypCommunityFormatTable(&n);
    int differ = s_RegisterOrCompare(community, n);
    const ycMsgFormatEntry_t *client = ycMsgFormatTable(&n);
    return differ + s_RegisterOrCompare(client, n);
}

// ---- records ----

void ypRec::layout()
{
    ymMsgFormat_t fmt;
    if (ymGetMessageFormat(m_id, &fmt) != 0)
        return;
    uint32_t off = 0;
    for (const char *p = fmt.format; *p;) {
        char letter = *p++;
        uint32_t n = 0;
        while (*p >= '0' && *p <= '9')
            n = n * 10 + (uint32_t)(*p++ - '0');
        uint32_t width = letter == 'd' ? 8 : (letter == 'c' || letter == 'm' || letter == 'e') ? n
                                         : letter == 'r'                                     ? 4 + n
                                                                                             : 4;
        m_fields.push_back(Field{letter, off, width});
        off += width;
    }
    m_ok = off == fmt.size;
}

ypRec::ypRec(int msgId) : m_id(msgId)
{
    layout();
    m_bytes.assign(m_ok && !m_fields.empty() ? m_fields.back().off + m_fields.back().width : 0, 0);
}

ypRec::ypRec(int msgId, const ypBytes &record) : m_id(msgId)
{
    layout();
    uint32_t size = m_fields.empty() ? 0 : m_fields.back().off + m_fields.back().width;
    if (record.size() != size)
        m_ok = false;
    m_bytes = record;
}

const ypRec::Field *ypRec::at(int field, const char *letters) const
{
    if (!m_ok || field < 0 || field >= (int)m_fields.size() || !strchr(letters, m_fields[(size_t)field].letter))
        return nullptr;
    return &m_fields[(size_t)field];
}

uint32_t ypRec::u(int field) const
{
    const Field *fl = at(field, "bslft");
    return fl ? ybGetU32(m_bytes.data() + fl->off) : 0;
}

float ypRec::f(int field) const
{
    uint32_t v = u(field);
    float out;
    memcpy(&out, &v, 4);
    return out;
}

double ypRec::d(int field) const
{
    const Field *fl = at(field, "d");
    if (!fl)
        return 0;
    uint64_t v = (uint64_t)ybGetU32(m_bytes.data() + fl->off) | (uint64_t)ybGetU32(m_bytes.data() + fl->off + 4) << 32;
    double out;
    memcpy(&out, &v, 8);
    return out;
}

std::string ypRec::s(int field) const
{
    const Field *fl = at(field, "cme");
    if (!fl)
        return "";
    const char *p = (const char *)m_bytes.data() + fl->off;
    return std::string(p, strnlen(p, fl->width));
}

ypBytes ypRec::r(int field) const
{
    const Field *fl = at(field, "r");
    if (!fl)
        return {};
    uint32_t len = ybGetU32(m_bytes.data() + fl->off);
    if (len > fl->width - 4)
        return {};
    return ypBytes(m_bytes.begin() + fl->off + 4, m_bytes.begin() + fl->off + 4 + len);
}

ypRec &ypRec::set(int field, uint32_t v)
{
    if (const Field *fl = at(field, "bslft"))
        ybPutU32(m_bytes.data() + fl->off, v);
    return *this;
}

ypRec &ypRec::setf(int field, float v)
{
    uint32_t w;
    memcpy(&w, &v, 4);
    return set(field, w);
}

ypRec &ypRec::setd(int field, double v)
{
    if (const Field *fl = at(field, "d")) {
        uint64_t w;
        memcpy(&w, &v, 8);
        ybPutU32(m_bytes.data() + fl->off, (uint32_t)w);
        ybPutU32(m_bytes.data() + fl->off + 4, (uint32_t)(w >> 32));
    }
    return *this;
}

ypRec &ypRec::sets(int field, const std::string &text)
{
    if (const Field *fl = at(field, "cme")) {
        memset(m_bytes.data() + fl->off, 0, fl->width);
        if (fl->width > 0)
            memcpy(m_bytes.data() + fl->off, text.data(), std::min<size_t>(text.size(), fl->width - 1));
    }
    return *this;
}

ypRec &ypRec::setr(int field, const ypBytes &data)
{
    if (const Field *fl = at(field, "r")) {
        uint32_t len = (uint32_t)std::min<size_t>(data.size(), fl->width - 4);
        memset(m_bytes.data() + fl->off, 0, fl->width);
        ybPutU32(m_bytes.data() + fl->off, len);
        if (len)
            memcpy(m_bytes.data() + fl->off + 4, data.data(), len);
    }
    return *this;
}
