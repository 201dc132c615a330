// The message records the loopback servers speak: the formats of the community message ids below
// 100 (chat, friends, version check) as the client modules must register them, kept in one table
// that those modules can check their own registrations against, and a record helper that reads and
// writes the fields of any registered format by field number.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/net/ycmsgformats.h"
#include "tests/peers/ypmsgserver.h"

// Chat 10 to 14, 18, 21 to 27; friends 15 to 17, 19, 20, 28 to 36; version check 40 to 43.
const ycMsgFormatEntry_t *ypCommunityFormatTable(int *count);

// Registers the community table and the client's table (ycMsgFormatTable) with the message layer.
// An id already registered is compared instead: returns the number of ids whose registered format
// differs from the table (0 when every format matches).
int ypRegisterFormats(void);

// One record laid out as the registered format of its id: b, s, l, f, t 4 bytes; d 8; cN, mN,
// eN N bytes; rN a 4-byte length and N bytes. Fields count from 0. A field outside the format, or a
// record whose size does not match it, reads as 0 or "" and ignores writes.
class ypRec {
public:
    explicit ypRec(int msgId);                       // all fields zero
    ypRec(int msgId, const ypBytes &record);         // a record as received
    bool ok() const { return m_ok; }
    int id() const { return m_id; }
    const ypBytes &bytes() const { return m_bytes; }
    int fields() const { return (int)m_fields.size(); }

    uint32_t u(int field) const;
    int32_t i(int field) const { return (int32_t)u(field); }
    float f(int field) const;
    double d(int field) const;
    std::string s(int field) const;       // text up to its first zero
    ypBytes r(int field) const;           // the bytes of an r field (length checked)

    ypRec &set(int field, uint32_t v);
    ypRec &seti(int field, int32_t v) { return set(field, (uint32_t)v); }
    ypRec &setf(int field, float v);
    ypRec &setd(int field, double v);
    ypRec &sets(int field, const std::string &text);   // cut to the width minus one
    ypRec &setr(int field, const ypBytes &data);       // cut to the width

private:
    struct Field {
        char letter;
        uint32_t off, width;
    };
    const Field *at(int field, const char *letters) const;
    void layout();
    int m_id;
    bool m_ok = false;
    std::vector<Field> m_fields;
    ypBytes m_bytes;
};
