// Accelerator tables: the reader of the table source and the translation of key-downs.
//
// Source lines: "table <number>" starts a table; after it each line is "<keys> <command>", the
// keys being modifiers joined by "+" in front of a key name or a quoted character ('`'). A "#"
// outside quotes starts a comment. Chords by key must match the modifiers exactly; chords by
// character ignore Shift, which the character already carries.
#include "platform/window/placcel.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <strings.h>
#include <vector>

#include "platform/window/plresource.h"

// Loads one numbered table of key chords from a text file and turns matching key-downs into
// command messages. plAccelLoadFile strips comments, splits each line into words and has s_Chord
// and s_Number fill an entry; plTranslateAccelerator later compares a message with the entries in
// file order. An entry is either a key chord or a character chord, told apart by key being
// PL_KEY_NONE. The loaders leave their failure reason in the shared s_error, and a returned table
// belongs to the caller until plAccelFree.
struct s_Entry_t {
    plKey_t key;    // PL_KEY_NONE for a character chord
    unsigned ch;    // the character of a character chord
    unsigned mods;
    uint32_t command;
};

struct plAccel_s {
    std::vector<s_Entry_t> entries;
};

static std::string s_error;

// Each quote mark flips the state, so "Ctrl+'#' 12 # note" keeps its quoted "#" and is cut at the
// second one.
static std::string s_StripComment(const std::string &line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        if (line[i] == '\'')
            quoted = !quoted;
        else if (line[i] == '#' && !quoted)
            return line.substr(0, i);
    }
    return line;
}

// Splits at white space outside quotes, so a quoted blank stays part of its chord: "Ctrl+' ' 5"
// gives two words, not three.
static std::vector<std::string> s_Words(const std::string &line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isspace((unsigned char)line[i]))
            i++;
        size_t start = i;
        bool quoted = false;
        while (i < line.size() && (quoted || !isspace((unsigned char)line[i]))) {
            if (line[i] == '\'')
                quoted = !quoted;
            i++;
        }
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A whole decimal number in 1..max.
static bool s_Number(const std::string &w, long max, long *out)
{
    // At most nine digits, leading zeros included, so atol cannot overflow even a 32-bit long.
    if (w.empty() || w.size() > 9)
        return false;
    for (char c : w)
        if (c < '0' || c > '9')
            return false;
    long v = atol(w.c_str());
    if (v < 1 || v > max)
        return false;
    *out = v;
    return true;
}

// Takes modifiers off the front until a key or character is left: "Ctrl+Shift+F5" sets two bits,
// then looks up "F5". Modifiers may come in any order. On failure *e may be partly filled and must
// not be used.
static bool s_Chord(const std::string &text, s_Entry_t *e, std::string *why)
{
    e->key = PL_KEY_NONE;
    e->ch = 0;
    e->mods = 0;
    std::string rest = text;
    for (;;) {
        // Tested before the search for "+", or the quoted character '+' would be split as a
        // modifier. Exactly one byte fits between the quotes, so a multi-byte UTF-8 character is
        // refused.
        if (rest.size() >= 3 && rest[0] == '\'' ) {
            if (rest.size() != 3 || rest[2] != '\'') {
                *why = "bad character \"" + rest + "\"";
                return false;
            }
            e->ch = (unsigned char)rest[1];
            return true;
        }
        size_t plus = rest.find('+');
        // A "+" at the very start or end separates nothing, so the whole rest goes to the key
        // lookup: "Ctrl++" leaves "+" as the key name.
        if (plus == std::string::npos || plus == 0 || plus + 1 == rest.size()) {
            e->key = plKeyFromName(rest.c_str());
            if (e->key == PL_KEY_NONE) {
                *why = "unknown key \"" + rest + "\"";
                return false;
            }
            return true;
        }
        std::string mod = rest.substr(0, plus);
        if (strcasecmp(mod.c_str(), "Ctrl") == 0)
            e->mods |= PL_MOD_CTRL;
        else if (strcasecmp(mod.c_str(), "Alt") == 0)
            e->mods |= PL_MOD_ALT;
        else if (strcasecmp(mod.c_str(), "Shift") == 0)
            e->mods |= PL_MOD_SHIFT;
        else {
            *why = "unknown modifier \"" + mod + "\"";
            return false;
        }
        rest = rest.substr(plus + 1);
    }
}

// Returns a new table, or null with the reason in s_error. A table line without entries below it
// still gives a valid, empty table.
plAccel_t *plAccelLoadFile(const std::string &path, int tableId)
{
    std::ifstream in(path);
    if (path.empty() || !in) {
        s_error = "cannot open accelerator file \"" + path + "\"";
        return nullptr;
    }
    plAccel_t *table = nullptr;
    bool inTable = false;
    std::string line;
    for (int lineNo = 1; std::getline(in, line); lineNo++) {
        std::vector<std::string> w = s_Words(s_StripComment(line));
        if (w.empty())
            continue;
        std::string where = path + ":" + std::to_string(lineNo) + ": ";
        if (strcasecmp(w[0].c_str(), "table") == 0) {
            long id;
            if (w.size() != 2 || !s_Number(w[1], 0x7fffffff, &id)) {
                s_error = where + "bad table line";
                delete table;
                return nullptr;
            }
            if (table && inTable)
                break;   // our table is complete
            inTable = id == tableId;
            if (inTable) {
                if (table) {
                    s_error = where + "table " + w[1] + " appears twice";
                    delete table;
                    return nullptr;
                }
                table = new plAccel_t;
            }
            continue;
        }
        // Lines before the first table and in other tables are skipped unchecked; only their
        // "table" lines have to be well formed.
        if (!inTable)
            continue;
        s_Entry_t e;
        long cmd;
        std::string why;
        if (w.size() != 2) {
            s_error = where + "expected keys and a command";
        } else if (!s_Chord(w[0], &e, &why)) {
            s_error = where + why;
        } else if (!s_Number(w[1], 0xffff, &cmd)) {
            s_error = where + "bad command \"" + w[1] + "\"";
        } else {
            e.command = (uint32_t)cmd;
            table->entries.push_back(e);
            continue;
        }
        // One bad line refuses the whole table, so a caller never gets part of it.
        delete table;
        return nullptr;
    }
    if (!table) {
        s_error = "no accelerator table " + std::to_string(tableId) + " in \"" + path + "\"";
        return nullptr;
    }
    s_error.clear();
    return table;
}

plAccel_t *plAccelLoad(int tableId)
{
    std::string path = plResourcePath("accelerators.txt");
    if (path.empty()) {
        s_error = "no resource folder";
        return nullptr;
    }
    return plAccelLoadFile(path, tableId);
}

void plAccelFree(plAccel_t *table)
{
    delete table;
}

// The pointer leads into s_error, so it holds only until the next load; copy the text to keep it.
// Empty after a successful load.
const char *plAccelLastError(void)
{
    return s_error.c_str();
}

int plAccelCount(const plAccel_t *table)
{
    return table ? (int)table->entries.size() : 0;
}

// Returns 1 once a command was sent, whatever the window made of it, and 0 when the message is
// still the caller's to handle. The first matching entry wins, so at most one command goes out per
// key-down.
int plTranslateAccelerator(plWindow_t target, const plAccel_t *table, const plMsg_t *msg)
{
    if (!table || !msg || msg->message != PL_MSG_KEYDOWN || !plWindowIsWindow(target))
        return 0;
    // Other modifier bits are masked off, as they would defeat the exact comparison below.
    unsigned mods = PL_KEYMODS(msg->lParam) & (PL_MOD_SHIFT | PL_MOD_CTRL | PL_MOD_ALT);
    unsigned ch = PL_KEYCHAR(msg->lParam);
    for (const s_Entry_t &e : table->entries) {
        // With Ctrl and Shift held, "Ctrl+F5" does not match, but "Ctrl+'?'" does, since Shift is
        // removed before the comparison. A key-down that carries no character has ch 0 and can
        // match key chords only.
        bool hit = e.key != PL_KEY_NONE
                       ? (uintptr_t)e.key == msg->wParam && e.mods == mods
                       : ch != 0 && e.ch == ch && e.mods == (mods & ~PL_MOD_SHIFT);
        if (hit) {
            plWindowSend(target, PL_MSG_COMMAND, e.command | PL_CMD_ACCELERATOR, 0);
            return 1;
        }
    }
    return 0;
}
