// Field-numbered records over the message registry, each format's layout worked out once.
#include "runtime/net/ymrecord.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "runtime/net/ymessage.h"
#include "runtime/ybyteorder.h"

// Gives access to the fields of an unpacked record by their number in the format. The first record
// of a format has its layout worked out from the format text and cached; later ones share it.
// Accessors go through at(), which checks number and letter: a mismatch reads as zero or empty and
// makes a field setter do nothing. The byte layout is the one the packer reads, so both must agree
// on the width of each letter.
typedef struct {
    bool ok;   // the fields add up to the registry's size
    std::vector<ymRecordField_t> fields;
} s_layout_t;

// Keyed by the format text, not the id: an id registered again with another format (a test's
// registry) finds its own layout. Entries stay for the run, so records may keep pointers to them.
static std::mutex s_layoutLock;
static std::map<std::string, s_layout_t, std::less<>> *s_layouts;

static const s_layout_t *s_Layout(int msgId, uint32_t *size)
{
    ymMsgFormat_t fmt;
    *size = 0;
    if (ymGetMessageFormat(msgId, &fmt) != 0)
        return nullptr;
    *size = fmt.size;
    // Held for lookup and insertion alike. The result is used after the lock is gone, which works
    // because std::map does not move its entries when others are added.
    std::lock_guard<std::mutex> g(s_layoutLock);
    if (!s_layouts)
        s_layouts = new std::map<std::string, s_layout_t, std::less<>>();
    auto found = s_layouts->find(std::string_view(fmt.format));
    if (found != s_layouts->end())
        return &found->second;
    s_layout_t l;
    uint32_t off = 0;
    for (const char *p = fmt.format; *p;) {
        char letter = *p++;
        uint32_t n = 0;
        while (*p >= '0' && *p <= '9')
            n = n * 10 + (uint32_t)(*p++ - '0');
        // Widths in the record, not in the frame, so b and s count 4. "lbc32r10" gives offsets 0,
        // 4, 8 and 40 and a size of 54. Nothing is aligned: a d after an l starts at 4, which is
        // why values are copied bytewise.
        uint32_t width = letter == 'd'                                      ? 8
                         : (letter == 'c' || letter == 'm' || letter == 'e') ? n
                         : letter == 'r'                                     ? 4 + n
                                                                             : 4;
        l.fields.push_back(ymRecordField_t{letter, off, width});
        off += width;
    }
    l.ok = off == fmt.size;
    return &s_layouts->emplace(fmt.format, std::move(l)).first->second;
}

// Starts a zeroed record for filling in. An unregistered id, or a format whose widths do not add
// up, gives no bytes and m_ok false.
ymRecord::ymRecord(int msgId) : m_id(msgId)
{
    uint32_t size;
    const s_layout_t *l = s_Layout(msgId, &size);
    m_ok = l && l->ok;
    if (l)
        m_layout = &l->fields;
    m_bytes.assign(m_ok ? size : 0, 0);
}

ymRecord::ymRecord(int msgId, const uint8_t *record, int len) : m_id(msgId)
{
    uint32_t size;
    const s_layout_t *l = s_Layout(msgId, &size);
    if (l)
        m_layout = &l->fields;
    if (record && len > 0)
        m_bytes.assign(record, record + len);
    // The length must match the registered size exactly. Bytes of a wrong length are kept, but
    // at() then refuses every field. A null record passes only for a message of size 0.
    m_ok = l && l->ok && (record || len == 0) && len >= 0 && (uint32_t)len == size;
}

ymRecord::ymRecord(int msgId, const std::vector<uint8_t> &record)
    : ymRecord(msgId, record.data(), record.size() > INT32_MAX ? -1 : (int)record.size())
{
}

const ymRecordField_t *ymRecord::at(int field, const char *letters) const
{
    if (!m_ok || !m_layout || field < 0 || field >= (int)m_layout->size() ||
        !strchr(letters, (*m_layout)[(size_t)field].letter))
        return nullptr;
    return &(*m_layout)[(size_t)field];
}

uint32_t ymRecord::offset(int field) const
{
    const ymRecordField_t *fl = at(field, "bslftdcmer");
    return fl ? fl->off : 0;
}

uint32_t ymRecord::width(int field) const
{
    const ymRecordField_t *fl = at(field, "bslftdcmer");
    return fl ? fl->width : 0;
}

// Reads the whole 4-byte slot, also for b and s. Those were zero-extended on receipt, so a signed
// value needs a cast to its narrow type.
uint32_t ymRecord::u(int field) const
{
    const ymRecordField_t *fl = at(field, "bslft");
    return fl ? ybGetU32(m_bytes.data() + fl->off) : 0;
}

float ymRecord::f(int field) const
{
    uint32_t v = u(field);
    float out;
    memcpy(&out, &v, 4);
    return out;
}

double ymRecord::d(int field) const
{
    const ymRecordField_t *fl = at(field, "d");
    if (!fl)
        return 0;
    // Joins two little-endian words, low half first, as setd writes them.
    uint64_t v = (uint64_t)ybGetU32(m_bytes.data() + fl->off) | (uint64_t)ybGetU32(m_bytes.data() + fl->off + 4) << 32;
    double out;
    memcpy(&out, &v, 8);
    return out;
}

std::string ymRecord::s(int field) const
{
    const ymRecordField_t *fl = at(field, "cme");
    if (!fl)
        return "";
    const char *p = (const char *)m_bytes.data() + fl->off;
    // A field filled to its end without a NUL gives its full width and no more.
    return std::string(p, strnlen(p, fl->width));
}

std::vector<uint8_t> ymRecord::r(int field) const
{
    const ymRecordField_t *fl = at(field, "r");
    if (!fl)
        return {};
    uint32_t len = ybGetU32(m_bytes.data() + fl->off);
    // A length beyond the field's room gives an empty result, not a cut one.
    if (len > fl->width - 4)
        return {};
    return std::vector<uint8_t>(m_bytes.begin() + fl->off + 4, m_bytes.begin() + fl->off + 4 + len);
}

ymRecord &ymRecord::set(int field, uint32_t v)
{
    if (const ymRecordField_t *fl = at(field, "bslft"))
        ybPutU32(m_bytes.data() + fl->off, v);
    return *this;
}

ymRecord &ymRecord::setf(int field, float v)
{
    uint32_t w;
    memcpy(&w, &v, 4);
    return set(field, w);
}

ymRecord &ymRecord::setd(int field, double v)
{
    if (const ymRecordField_t *fl = at(field, "d")) {
        uint64_t w;
        memcpy(&w, &v, 8);
        ybPutU32(m_bytes.data() + fl->off, (uint32_t)w);
        ybPutU32(m_bytes.data() + fl->off + 4, (uint32_t)(w >> 32));
    }
    return *this;
}

ymRecord &ymRecord::sets(int field, const std::string &text)
{
    if (const ymRecordField_t *fl = at(field, "cme")) {
        // Clearing first keeps the end of an older, longer text out of the record. The copy stops
        // one short of the width, so "abcdef" in c4 becomes "abc" and its NUL.
        memset(m_bytes.data() + fl->off, 0, fl->width);
        if (fl->width > 0)
            memcpy(m_bytes.data() + fl->off, text.data(), std::min<size_t>(text.size(), fl->width - 1));
    }
    return *this;
}

ymRecord &ymRecord::setr(int field, const uint8_t *bytes, size_t n)
{
    if (const ymRecordField_t *fl = at(field, "r")) {
        // Input beyond the room is dropped, and the stored length is what was kept: 14 bytes into
        // r10 store 10.
        uint32_t len = (uint32_t)std::min<size_t>(n, fl->width - 4);
        memset(m_bytes.data() + fl->off, 0, fl->width);
        ybPutU32(m_bytes.data() + fl->off, len);
        if (len)
            memcpy(m_bytes.data() + fl->off + 4, bytes, len);
    }
    return *this;
}

ymRecord &ymRecord::setBytes(uint32_t offset, const uint8_t *bytes, size_t n)
{
    // Checked before the subtraction, which would wrap for a larger offset. Field borders do not
    // count here, only the end of the record: 10 bytes at offset 36 of a 40-byte record write 4.
    if (offset <= m_bytes.size()) {
        n = std::min<size_t>(n, m_bytes.size() - offset);
        if (n)
            memcpy(m_bytes.data() + offset, bytes, n);
    }
    return *this;
}
