// Replay of the scene-script fuzz target in the normal build: scripts with every block kind,
// includes, animated values and failing blocks, and a fixed series of mutations of them (flipped
// bytes, cuts, keywords and punctuation spliced in, repeated runs). Under ASan and LSan a read past
// a buffer or a record lost on an error path fails the test.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/scripts_fuzz.h"

static const std::vector<std::string> s_seeds = {
    std::string("INCLUDE inc.y3m\nTEXTURE stone { FILE a.ppm STAGE 1 MIPMAP }\n"
    "TEXTURE keyed { TYPE RGBATEST FILEKEY (255, 0, 255) key.tga }\n"
    "MATERIAL m { TEXTURE stone TEXTURE2 keyed SLIDE (0.5, 0) { START 10 (1, 2) LINEAR 30 (-1, 0) }\n"
    "  DIFFUSE { START 0 (0,0,0) LINEAR 1000 (1,1,1) HOLD 500 (1,0,0) } ALPHA (0.5) TWOSIDED GLOSS }\n") +
    std::string(1, '\0') +
    "PALETTE pal { TYPE RGB INDEX 0 (0, 0, 0) INDEX 255 (255, 128, 0, 9) }\n"
    "PROCTEX flame { PALETTE pal SIZE (16, 4) FIRE { RISING TRUE RISEWRAP TRUE } }\n",
    "PROCTEX ripple { PALETTE fire SIZE (64, 64) WATER { TEXTURE white } }\n"
    "TEXTURE pool { FILE pool.ppm }\nPROCTEX r2 { PALETTE fire SIZE (64, 64) WATER { TEXTURE pool } }\n"
    "MATERIAL w { TEXTURE r2 FRAME { LINEAR 1 (0.001) HOLD 2 (5) } SHINE { START 99999 (1) LINEAR 1 (2) } }",
    // An include that includes itself, until the depth cap stops it.
    std::string("INCLUDE inc.y3m\n/ comment\r\nMATERIAL a { SPECULAR (1, -2, 3) SELFILLUM (,,1) }") + std::string(1, '\0') +
    "INCLUDE inc.y3m\n",
    "PALETTE p { INDEX 3 (1, 2, 3) INDEX 300 (1) }\nOBJECT o { CLASS DOOR }\n",
    "TEXTURE t { FILE a.ppm FILE nothing.ppm }\nPARTSYS s { EMITTER { } }",
};

static const char *const s_pieces[] = {
    "{", "}", "(", ")", ",", "/", "\n", "\r", ";", " ", "-", ".", "1e38", "-0", "99999999999",
    "INCLUDE inc.y3m ", "INCLUDE model.y3m ", "TEXTURE ", "MATERIAL x { ", "PROCTEX p { ", "FIRE { ",
    "WATER { ", "PALETTE fire ", "SIZE (256, 4) ", "START ", "LINEAR ", "HOLD ", "(0.0001) ", "\x00",
};

TEST(ScriptsFuzzReplay, SeedsAndMutationsRunClean)
{
    fuzzScriptsSetUp();
    int parsed[5];
    for (size_t i = 0; i < s_seeds.size(); i++)
        parsed[i] = fuzzScriptsOne((const uint8_t *)s_seeds[i].data(), s_seeds[i].size());
    EXPECT_EQ(parsed[0] + parsed[1], 2);   // the deep paths are reached
    EXPECT_EQ(parsed[2] + parsed[3] + parsed[4], 0);
    // Keywords and punctuation spliced in; the target's own edit repeats a run into long words and
    // deep nesting.
    fzMutation_t how = {};
    how.maxEdits = 4;
    how.pieces = s_pieces;
    how.pieceCount = sizeof s_pieces / sizeof *s_pieces;
    how.own = [](std::string *in, size_t at) {
        in->insert(at, in->substr(at, 1 + fzRand() % 40));
        in->insert(at, std::string(fzRand() % 300, (*in)[at]));
    };
    int mutantsParsed = fzMutants(s_seeds, 3000, fuzzScriptsOne, &how);
    EXPECT_GT(mutantsParsed, 30);   // and some mutants still reach the stage update
}
