// Replay of the frame-parser fuzz target in the normal build: well-formed frames of every test
// format under each cipher, text lines, and a fixed series of mutations of them (bit flips, cut
// ends, changed header fields, spliced frames). Under ASan any read past a buffer fails the test.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/net/ymcipher.h"
#include "runtime/net/ympacket.h"
#include "tests/fuzz/frames_fuzz.h"
#include "tests/fuzz/fuzz_support.h"

typedef std::vector<uint8_t> Bytes;

static Bytes s_Frame(int id, const Bytes &record, int cipher)
{
    uint8_t *f = nullptr;
    int n = 0;
    if (ympkPackMessage(fzRand() & 3, cipher, id, record.data(), &f, &n, fzRand() & 0xff) != 0)
        return Bytes();
    Bytes out(f, f + n);
    free(f);
    return out;
}

// Mode byte of an input: low two bits pick plain, code 8 or code 4 (3: unpacker and text lines);
// bit 7 feeds enciphered inputs as they are instead of enciphering them first.
static std::vector<Bytes> s_Seeds(void)
{
    fuzzFramesSetUp();
    std::vector<Bytes> seeds;
    struct {
        int id;
        size_t size;
    } ids[] = {{100, 4}, {101, 4 * 5 + 8 + 8 + 3 + 0 + 5 + 16 + 44}, {102, 1 + 2 + 4}, {120, 4 + 32 + 12}, {97, 104}, {96, 8}};
    const int ciphers[3] = {YM_CIPHER_MEMCOPY, YM_CIPHER_3DES, YM_CIPHER_BLOWFISH};
    for (int c = 0; c < 3; c++) {
        Bytes stream;
        for (auto &m : ids) {
            Bytes rec(m.size);
            for (auto &b : rec)
                b = (uint8_t)(fzRand() % 3 == 0 ? 0 : 'a' + fzRand() % 26);
            if (m.id == 101)
                rec[rec.size() - 44] = 30;   // r40 length word
            Bytes f = s_Frame(m.id, rec, ciphers[c]);
            EXPECT_FALSE(f.empty()) << m.id;
            Bytes one = {(uint8_t)(c | 0x80)};   // already enciphered: fed as they are
            one.insert(one.end(), f.begin(), f.end());
            seeds.push_back(one);
            if (c != 0) {   // the same record plain, for the target to encipher
                Bytes plain = s_Frame(m.id, rec, YM_CIPHER_MEMCOPY);
                plain.insert(plain.begin(), (uint8_t)c);
                seeds.push_back(plain);
            }
            stream.insert(stream.end(), f.begin(), f.end());
        }
        stream.insert(stream.begin(), (uint8_t)(c | 0x80));
        seeds.push_back(stream);
    }
    const char *text = "\x03line one\r\nline two\n\rthree\0four";
    seeds.push_back(Bytes(text, text + 31));
    return seeds;
}

TEST(FramesFuzzReplay, SeedsAndMutationsRunClean)
{
    std::vector<std::string> seeds;
    for (const Bytes &b : s_Seeds())
        seeds.emplace_back(b.begin(), b.end());
    ASSERT_GT(seeds.size(), 10u);
    for (auto &s : seeds)
        fuzzFramesOne((const uint8_t *)s.data(), s.size());
    // Past the mode byte; the target's own edit sets a header field of a frame at the start, picks
    // another mode or clears a byte.
    fzMutation_t how = {};
    how.fixed = 1;
    how.maxEdits = 4;
    how.own = [](std::string *in, size_t at) {
        switch (fzRand() % 3) {
        case 0:
            if (in->size() > 9)
                (*in)[1 + 2 + fzRand() % 6] = (char)fzRand();
            break;
        case 1:
            (*in)[0] = (char)fzRand();
            break;
        default:
            (*in)[at] = 0;
            break;
        }
    };
    fzMutants(seeds, 4000, fuzzFramesOne, &how);
}
