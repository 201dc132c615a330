// Message records by field number, laid out by the registered format of their id: b, s, l, f, t
// 4 bytes; d 8; cN, mN, eN N bytes; rN a 4-byte length and N bytes. Fields count from 0. A field
// outside the format, or of another kind, or a record whose size does not match its format, reads
// as 0 or "" and ignores writes. The layout of each format is worked out once and kept.
//
//     ymRecord q(80, record, len);           // a received record; q.ok() when it has its size
//     std::string login = q.s(1);
//     ymRecord a(79);                        // all zero
//     a.set(0, memberId).sets(7, name);
//     ymSendChannel(channel, socketWord, 0, 79, a.data());
#pragma once
#include <cstdint>
#include <string>
#include <vector>

typedef struct {
    char letter;
    uint32_t off, width;
} ymRecordField_t;

class ymRecord {
public:
    explicit ymRecord(int msgId);                                   // all fields zero
    ymRecord(int msgId, const uint8_t *record, int len);            // a record as received
    ymRecord(int msgId, const std::vector<uint8_t> &record);
    bool ok() const { return m_ok; }
    int id() const { return m_id; }
    int fields() const { return m_layout ? (int)m_layout->size() : 0; }
    // The bytes: a new record's, or a received one's as they came (even when not ok()).
    const std::vector<uint8_t> &bytes() const { return m_bytes; }
    const uint8_t *data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }

    uint32_t u(int field) const;
    int32_t i(int field) const { return (int32_t)u(field); }
    float f(int field) const;
    double d(int field) const;
    std::string s(int field) const;               // text up to its first zero
    std::vector<uint8_t> r(int field) const;      // the bytes of an r field (length checked)
    // Where a field starts and how wide it is (0 and 0 outside the format).
    uint32_t offset(int field) const;
    uint32_t width(int field) const;

    ymRecord &set(int field, uint32_t v);
    ymRecord &seti(int field, int32_t v) { return set(field, (uint32_t)v); }
    ymRecord &setf(int field, float v);
    ymRecord &setd(int field, double v);
    ymRecord &sets(int field, const std::string &text);               // cut to the width minus one
    ymRecord &setr(int field, const uint8_t *bytes, size_t n);        // cut to the width
    ymRecord &setr(int field, const std::vector<uint8_t> &bytes) { return setr(field, bytes.data(), bytes.size()); }
    ymRecord &setBytes(uint32_t offset, const uint8_t *bytes, size_t n);   // raw, bounded by the record

private:
    const ymRecordField_t *at(int field, const char *letters) const;
    int m_id;
    bool m_ok = false;
    const std::vector<ymRecordField_t> *m_layout = nullptr;
    std::vector<uint8_t> m_bytes;
};
