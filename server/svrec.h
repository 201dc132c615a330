// Message records by field number, laid out by the registered format of their id (b, s, l, f, t:
// 4 bytes; d: 8; cN, mN, eN: N; rN: a 4-byte length and N bytes), and the table of formats the
// server speaks: the layer's own and account formats (registered by ymInit), the community ids
// below 100 and the client's table from 100 up.
//
//     svFormatsInit();                       // once, before any record
//     svRec q(80, record, len);              // a received record; q.ok() when it has its size
//     std::string login = q.s(1);
//     svRec a(79);                           // all zero
//     a.set(0, memberId).sets(7, name);
//     svNetSend(conn, 79, a.data());
//
// A field outside the format, or of another kind, reads as 0 or "" and ignores writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Starts the message layer's registry when it is not running and registers every format the
// server speaks. 0, or -1 when a format is refused or registered differently.
int svFormatsInit(void);
// The registered size of an id's record, 0 when the id is not registered.
uint32_t svFormatSize(int msgId);

typedef struct {
    char letter;
    uint32_t off, width;
} svRecField_t;

struct svRec {
    explicit svRec(int msgId);
    svRec(int msgId, const uint8_t *record, int len);
    bool ok() const { return m_ok; }
    const uint8_t *data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }

    uint32_t u(int field) const;
    int32_t i(int field) const { return (int32_t)u(field); }
    float f(int field) const;
    double d(int field) const;
    std::string s(int field) const;              // text up to its first zero
    std::vector<uint8_t> r(int field) const;     // the bytes of an r field (length checked)
    // Where a field starts and how wide it is (0 and 0 outside the format).
    uint32_t offset(int field) const;
    uint32_t width(int field) const;

    svRec &set(int field, uint32_t v);
    svRec &seti(int field, int32_t v) { return set(field, (uint32_t)v); }
    svRec &setf(int field, float v);
    svRec &setd(int field, double v);
    svRec &sets(int field, const std::string &text);      // cut to the width minus one
    svRec &setr(int field, const uint8_t *bytes, size_t n);   // cut to the width
    svRec &setBytes(uint32_t offset, const uint8_t *bytes, size_t n);   // raw, bounded by the record

private:
    const svRecField_t *at(int field, const char *letters) const;
    const std::vector<svRecField_t> *m_layout = nullptr;
    bool m_ok = false;
    std::vector<uint8_t> m_bytes;
};
