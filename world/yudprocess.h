// Update-data processor: applies one finished update file of the site update. The file is a run of
// u16 control codes, each with its payload: texture, logo and object-definition blocks become files
// below the program folder's "Updates" folder (where the file manager finds them before the pack
// files), references become attribute records (saved at the end), deletions rewrite actor-instance
// files hidden and without collision.
//
// Names from the stream never leave the updates folder: '\' and '/' both split them, and an
// absolute name, a drive prefix, or a part that is empty, "." or "..", holds ':' or a control
// character or is longer than 255 bytes is refused with a log line and its block skipped. Folders
// and files are made relative to a handle on the updates folder without following symbolic links,
// folders and files matched without regard to case, files written to a temp file and renamed.
//
// Installed at start-up as the site update's processing hook: ysuSetProcessHook(yudProcess).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

typedef enum {
    YUD_CODE_ZERO = 0,
    YUD_MATERIAL_REF = 1,
    YUD_URL_REF = 2,
    YUD_MATERIAL = 3,
    YUD_TEXTURE = 4,
    YUD_LOGO = 5,
    YUD_PRIMITIVE_CORE = 6,
    YUD_PRIMITIVE_AUX = 7,
    YUD_DESC_REF = 8,
    YUD_ACTUAL_URL_REF = 9,
    YUD_OBJECT_DEF = 10,
    YUD_TEXTURE_REF = 11,
    YUD_DELETE_OBJECT = 12,
    YUD_CODE_COUNT = 13,
} yudControlCode_t;

#define YUD_MAX_ULONG_TEXT 10240   // longest ULONG text taken
#define YUD_BLOCK_PIECE 16384      // blocks are copied in pieces of this size

// Processes the stream from its position to its end, on the site-update thread. 1 when every
// code was handled and every block written; 0 when a code failed (the attribute table is still
// saved). A malformed stream (a code 0 or over 12, a block or text running past the end) sets an
// error mark that stays for the life of the program: every later call skips its stream and gives 0.
int yudProcess(FILE *stream);
// The code's name ("TEXTURE", ...), or "UNKNOWN_CODE".
const char *yudCodeName(unsigned code);
// 1 the first time, then 0 (for the start-up update check).
int yudTestAndClearFlag(void);
// Moves out the names that processing wrote, rewrote or gave attributes to (object definitions,
// deleted actors, references) since the last call, in stream order; the scene manager loads the
// tracts they belong to again, so that a site update shows in the running client. Any thread.
void yudTakeChangedNames(std::vector<std::string> *out);
// For tests: clears the error mark, the changed names and sets the one-shot mark again.
void yudReset(void);
