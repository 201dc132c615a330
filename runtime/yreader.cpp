// Text line reader. Each thread has its own line buffer: the site-update thread and the main
// thread both read files.
#include "runtime/yreader.h"

#include <cctype>
#include <cstring>

static thread_local char s_line[YG_LINE_SIZE];

static int s_IsSpace(char c)
{
    return isspace((unsigned char)c) != 0;   // bytes of 128 and above are ordinary characters
}

char *ygTrimLine(char *line, int commentChar)
{
    if (!line)
        return nullptr;
    if (commentChar) {
        char *comment = strchr(line, commentChar);
        if (comment)
            *comment = 0;
    }
    size_t len = strlen(line);
    while (len > 0 && s_IsSpace(line[len - 1]))
        line[--len] = 0;
    size_t lead = 0;
    while (lead < len && s_IsSpace(line[lead]))
        lead++;
    if (lead)
        memmove(line, line + lead, len - lead + 1);
    return line;
}

char *ygReadLine(FILE *fp, int commentChar)
{
    if (!fp || !fgets(s_line, sizeof(s_line), fp))
        return nullptr;
    return ygTrimLine(s_line, commentChar);
}

int ygSplitWords(char *line, char *words[YG_MAX_WORDS])
{
    return ygSplitWordsChecked(line, words, nullptr);
}

int ygSplitWordsChecked(char *line, char *words[YG_MAX_WORDS], int *overflow)
{
    if (overflow)
        *overflow = 0;
    for (int i = 0; i < YG_MAX_WORDS; i++)
        words[i] = nullptr;
    if (!line)
        return 0;
    char *p = line;
    while (s_IsSpace(*p))
        p++;
    int n = 0;
    while (*p) {
        char *start, *end;
        if (*p == '"') {
            start = p + 1;
            end = strchr(start, '"');
            if (!end)
                end = start + strlen(start);   // an unclosed quote takes the rest of the line
        } else {
            start = p;
            end = p;
            while (*end && !s_IsSpace(*end))
                end++;
        }
        if (n == YG_MAX_WORDS - 1) {
            // The last word the array holds: when more follows, it takes the rest of the line
            // rather than losing it.
            words[n++] = start;
            if (*end) {
                char *rest = end + 1;
                while (s_IsSpace(*rest))
                    rest++;
                if (!*rest)
                    *end = 0;
                else if (overflow)
                    *overflow = 1;
            }
            break;
        }
        words[n++] = start;
        if (!*end)
            break;
        *end = 0;
        p = end + 1;
        while (s_IsSpace(*p))
            p++;
    }
    return n;
}

char *ygReadTokens(FILE *fp, char *words[YG_MAX_WORDS], int *wordCount, int commentChar)
{
    return ygReadTokensChecked(fp, words, wordCount, commentChar, nullptr);
}

char *ygReadTokensChecked(FILE *fp, char *words[YG_MAX_WORDS], int *wordCount, int commentChar, int *overflow)
{
    char *line = ygReadLine(fp, commentChar);
    int n = 0;
    if (overflow)
        *overflow = 0;
    if (line)
        n = ygSplitWordsChecked(line, words, overflow);
    else
        for (int i = 0; i < YG_MAX_WORDS; i++)
            words[i] = nullptr;
    if (wordCount)
        *wordCount = n;
    return line;
}
