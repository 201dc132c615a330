// Readers of the find menus' text files.
#include "building/find/yflmenufiles.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/ystring.h"

namespace {

// Hands out the text's lines in pieces of at most limit characters, as a fixed line buffer
// would: the rest of a longer line comes as the next piece. The line end is not part of a line.
class s_Lines {
public:
    // A null text counts as empty whatever size says, so the first next() returns false.
    s_Lines(const char *text, size_t size, size_t limit) : m_text(text), m_size(text ? size : 0), m_limit(limit) {}
    bool next(std::string *line)
    {
        if (m_at >= m_size)
            return false;
        size_t start = m_at, n = 0;
        while (m_at < m_size && m_text[m_at] != '\n' && n < m_limit) {
            m_at++;
            n++;
        }
        line->assign(m_text + start, n);
        // A line of exactly limit characters stops on its newline, which is eaten here and not
        // counted as a cut. With a limit of 79, a 200-character line comes out as 79, 79 and 42
        // characters and adds 2 to m_cut.
        if (m_at < m_size && m_text[m_at] == '\n')
            m_at++;
        else if (m_at < m_size)
            m_cut++;   // the limit ended the piece
        while (!line->empty() && (line->back() == '\r'))
            line->pop_back();
        // A zero byte ends the line's text.
        size_t zero = line->find('\0');
        if (zero != std::string::npos)
            line->resize(zero);
        return true;
    }
    int cut() const { return m_cut; }

private:
    const char *m_text;
    size_t m_size, m_limit, m_at = 0;
    int m_cut = 0;
};

// The field'th field (0-based) of a "|"-split line; the last wanted field runs to the end.
std::string s_Field(const std::string &line, int field, bool toEnd)
{
    size_t start = 0;
    for (int i = 0; i < field; i++) {
        size_t bar = line.find('|', start);
        // A line with too few bars gives an empty string, which the readers turn into the number 0
        // or an empty name.
        if (bar == std::string::npos)
            return std::string();
        start = bar + 1;
    }
    // Keeps bars inside the last field: field 2 of "3|1234|A|B" is "A|B".
    if (toEnd)
        return line.substr(start);
    size_t bar = line.find('|', start);
    return line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
}

// Text that does not start with a number gives 0, so a blank count line makes the loops that
// follow run zero times.
long s_Count(const std::string &line)
{
    return strtol(line.c_str(), nullptr, 10);
}

yflCommunity_t s_Community(const std::string &line)
{
    yflCommunity_t c = {};
    c.number = (int32_t)strtol(s_Field(line, 0, false).c_str(), nullptr, 10);
    c.locationId = (uint32_t)strtoul(s_Field(line, 1, false).c_str(), nullptr, 10);
    ysCopyField(c.name, s_Field(line, 2, true).c_str(), sizeof c.name);
    return c;
}

}   // namespace

// The layout is a version line, a category count, then for each category its own line, a member
// count and that many community lines. out is emptied first, so a text that ends early leaves just
// the categories read so far.
int yflReadFindCat(const char *text, size_t size, yflFindCat_t *out)
{
    out->version = 0;
    out->categories.clear();
    s_Lines lines(text, size, YFL_FINDCAT_LINE);
    std::string line;
    if (!lines.next(&line))
        return lines.cut();
    out->version = (int)s_Count(line);
    if (!lines.next(&line))
        return lines.cut();
    long categories = s_Count(line);
    for (long i = 0; i < categories && lines.next(&line); i++) {
        yflCommunity_t head = s_Community(line);
        yflCategory_t cat;
        cat.locationId = head.locationId;
        cat.number = head.number;
        memcpy(cat.name, head.name, sizeof cat.name);
        long members = lines.next(&line) ? s_Count(line) : 0;
        // The count is tested before next(), so the line after the last member stays unread for
        // the outer loop, which takes it as the next category.
        for (long m = 0; m < members && lines.next(&line); m++)
            cat.communities.push_back(s_Community(line));
        yflCommunity_t self = {};
        self.locationId = cat.locationId;
        memcpy(self.name, cat.name, sizeof self.name);
        // The category's own record goes in last, even with no members, so communities.back() is
        // valid for the category menu's callback.
        cat.communities.push_back(self);
        out->categories.push_back(std::move(cat));
    }
    return lines.cut();
}

// A count line, then records in the same form as the communities of "FindCat".
int yflReadNamCom(const char *text, size_t size, std::vector<yflCommunity_t> *out)
{
    out->clear();
    s_Lines lines(text, size, YFL_FINDCAT_LINE);
    std::string line;
    long count = lines.next(&line) ? s_Count(line) : 0;
    for (long i = 0; i < count && lines.next(&line); i++)
        out->push_back(s_Community(line));
    return lines.cut();
}

int yflReadSearchEng(const char *text, size_t size, std::vector<yflSearchEngine_t> *out)
{
    out->clear();
    s_Lines lines(text, size, YFL_SEARCHENG_LINE);
    std::string line;
    long count = lines.next(&line) ? s_Count(line) : 0;
    // A count larger than the text holds does no harm: next() fails at the end and the engines
    // read so far are kept.
    for (long i = 0; i < count && lines.next(&line); i++) {
        yflSearchEngine_t e = {};
        e.number = (uint32_t)strtoul(s_Field(line, 0, false).c_str(), nullptr, 10);
        ysCopyField(e.name, s_Field(line, 1, false).c_str(), sizeof e.name);
        ysCopyField(e.url, s_Field(line, 2, true).c_str(), sizeof e.url);
        out->push_back(e);
    }
    return lines.cut();
}
