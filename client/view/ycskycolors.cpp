// Sky colour sets (see ycskycolors.h).
#include "client/view/ycskycolors.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/shell/ycfilewrite.h"
#include "runtime/yfile.h"

// Keeps the named sky colour sets in one in-memory list and converts them to and from text, one
// line per set: the name, a comma and the values. Loaded lines and sets added from separate
// colours pass through the same line parser, so the list holds only sets that fit the field
// limits. Loading appends, so ycSkySetsClear must come first when the list is to be replaced.
// Names are not kept unique: find and remove take the first match.
static std::vector<ycSkyColorSet_t> s_sets;

static int s_IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Copies [from, to) into a field of max characters; 0 when it does not fit or is empty.
static int s_Field(const char *from, const char *to, char *out, size_t max)
{
    size_t n = (size_t)(to - from);
    if (n == 0 || n > max)
        return 0;
    memcpy(out, from, n);
    out[n] = 0;
    return 1;
}

static size_t s_FieldMax(int index)
{
    return index < YC_SKY_FOG_START ? YC_SKY_COLOR_MAX : YC_SKY_DIST_MAX;
}

int ycSkySetParseLine(const char *line, ycSkyColorSet_t *set)
{
    // Parsing fills a local set, so the caller's one stays untouched when a value is missing or
    // too long.
    ycSkyColorSet_t s = {};
    const char *comma = strchr(line, ',');
    if (!comma || !s_Field(line, comma, s.name, YC_SKY_NAME_MAX))
        return 0;
    const char *p = comma + 1;
    for (int i = 0; i < YC_SKY_VALUES; i++) {
        while (*p && s_IsBlank(*p))
            p++;
        const char *start = p;
        while (*p && !s_IsBlank(*p))
            p++;
        if (!s_Field(start, p, s.value[i], s_FieldMax(i)))
            return 0;
    }
    *set = s;
    return 1;
}

// Unlike a set line, this text has commas between the values and blanks are not skipped; the last
// value takes the rest of the text. On failure the values already copied stay in the array.
int ycSkyParseLastColors(const char *text, char values[YC_SKY_VALUES][YC_SKY_DIST_MAX + 1])
{
    const char *p = text;
    for (int i = 0; i < YC_SKY_VALUES; i++) {
        const char *end = strchr(p, ',');
        if (i == YC_SKY_VALUES - 1)
            end = p + strlen(p);
        if (!end || !s_Field(p, end, values[i], s_FieldMax(i)))
            return 0;
        p = end + 1;
    }
    return 1;
}

int ycSkySetCount(void)
{
    return (int)s_sets.size();
}

const ycSkyColorSet_t *ycSkySetAt(int index)
{
    return index >= 0 && index < (int)s_sets.size() ? &s_sets[(size_t)index] : nullptr;
}

const ycSkyColorSet_t *ycSkySetFind(const char *name)
{
    for (const auto &s : s_sets)
        if (!strcmp(s.name, name))
            return &s;
    return nullptr;
}

void ycSkySetsLoadText(const char *text, size_t len)
{
    size_t at = 0;
    while (at < len && s_sets.size() < YC_SKY_MAX_SETS) {
        size_t end = at;
        // A zero byte ends a line too, so the terminator that ycSkySetsSave writes yields only an
        // empty line, which the parser refuses.
        while (end < len && text[end] != '\n' && text[end] != 0)
            end++;
        std::string line(text + at, end - at);
        ycSkyColorSet_t set;
        if (ycSkySetParseLine(line.c_str(), &set))
            s_sets.push_back(set);
        at = end + 1;
    }
}

void ycSkySetsLoad(const char *fileName)
{
    yfFile_t *f = yfFileIOOpen(fileName, YF_MODE_READ);
    if (!f)
        return;
    int64_t size = yfFileGetSize(f);
    // Empty files and those of 1 MiB or more are skipped without a report.
    if (size > 0 && size < (1 << 20)) {
        std::vector<char> text((size_t)size);
        long n = yfFileIORead(f, text.data(), text.size());
        if (n > 0)
            ycSkySetsLoadText(text.data(), (size_t)n);
    }
    yfFileClose(f);
}

size_t ycSkySetsFormat(char *out, size_t size)
{
    std::string text;
    for (const auto &s : s_sets) {
        text += s.name;
        text += ",";
        for (const auto &v : s.value) {
            text += " ";
            text += v;
        }
        text += "\n";
    }
    // With a null out this only measures; the result is the full length without the zero byte,
    // even when the copy was cut.
    if (out && size)
        snprintf(out, size, "%s", text.c_str());
    return text.size();
}

int ycSkySetsSave(const char *fileName)
{
    std::vector<char> text(ycSkySetsFormat(nullptr, 0) + 1);
    ycSkySetsFormat(text.data(), text.size());
    // The text is followed by its terminating zero byte, as readers of the file expect.
    return ycFileWriteReplace(fileName, (const uint8_t *)text.data(), text.size()) == 0 ? 0 : -1;
}

int ycSkySetAdd(const char *name, const char *const colors[6])
{
    if (!name || !name[0])
        return -1;
    if (s_sets.size() >= YC_SKY_MAX_SETS)
        return -2;
    std::string line = std::string(name) + ",";
    for (int i = 0; i < 6; i++)
        line += std::string(" ") + colors[i];
    // Colours 3 to 5 go in a second time, so the values run c0 c1 c2 c3 c4 c5 c3 c4 c5 and then
    // three zeros.
    for (int i = 3; i < 6; i++)
        line += std::string(" ") + colors[i];
    line += " 0 0 0";
    ycSkyColorSet_t set;
    // The name comparison refuses a name with a comma: "a,b" would be parsed back as "a".
    if (!ycSkySetParseLine(line.c_str(), &set) || strcmp(set.name, name) != 0)
        return -1;
    s_sets.push_back(set);
    return 0;
}

int ycSkySetRemove(const char *name)
{
    for (auto it = s_sets.begin(); it != s_sets.end(); ++it)
        if (!strcmp(it->name, name)) {
            s_sets.erase(it);
            return 1;
        }
    return 0;
}

void ycSkySetsClear(void)
{
    s_sets.clear();
}

void ycSkyColorFieldText(const char *in, char out[YC_SKY_COLOR_MAX + 1])
{
    if (!in[0]) {
        snprintf(out, YC_SKY_COLOR_MAX + 1, "0");
        return;
    }
    int value = 0;
    for (const char *p = in; *p && (*p == ' ' || (*p >= '0' && *p <= '9')); p++) {
        // A space counts as the digit 0, so "1 2" gives 102; "300" reaches 300 at its last digit
        // and is held at 255.
        value = value * 10 + (*p == ' ' ? 0 : *p - '0');
        if (value > 255) {
            value = 255;
            break;
        }
    }
    snprintf(out, YC_SKY_COLOR_MAX + 1, "%d", value & 0xff);
}
