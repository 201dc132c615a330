// E-mail launcher (see ycemail.h).
#include "client/shell/ycemail.h"

#include <strings.h>

#include <vector>

#include "platform/store/plstore.h"
#include "runtime/ylog.h"

static ycEmailStarter_t s_starter;

void ycEmailSetStarter(ycEmailStarter_t starter)
{
    s_starter = starter;
}

// Both launch paths come through here. The result serves only for comparison with PL_PROCESS_NONE:
// the platform's handle is already released when it is returned.
static plProcess_t s_Start(const char *program, int search, const char *const *args)
{
    if (s_starter)
        return s_starter(program, search, args);
    plProcess_t p = search ? plProcessStartCommand(program, args) : plProcessStart(program, args);
    if (p != PL_PROCESS_NONE)
        plProcessRelease(p);
    return p;
}

static bool s_HasControl(const char *text)
{
    // Read as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be negative and count
    // as control characters.
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        if (*p < 0x20 || *p == 0x7f)
            return true;
    return false;
}

// For "/opt/my mail/app" %1 with the path in double quotes, the space inside them is kept and the
// one after them ends the copy. A null command gives an empty program and 0; on -1 the output is
// left untouched.
int ycEmailCutCommand(const char *command, std::string *program)
{
    std::string out;
    bool quoted = false;
    for (const char *p = command ? command : ""; *p; p++) {
        if (*p == ' ' && !quoted)
            break;
        if (*p == '"') {
            // A backslash matters only before an opening quote; a quote inside a quoted part
            // closes it regardless. The test for the first character keeps p[-1] inside the
            // string.
            if (quoted)
                quoted = false;
            else if (p == command || p[-1] != '\\')
                quoted = true;
        }
        out.push_back(*p);
    }
    if (quoted)
        return -1;
    if (program)
        *program = out;
    return 0;
}

static int s_WithUrl(const char *url)
{
    if (s_HasControl(url)) {
        ylLogWrite(YL_DEBUG, "ycEmail: refused a mailto URL holding a control character");
        return -1;
    }
    // The prefix in any case is the prefix: "MAILTO:x" is an address, not the address "MAILTO:x".
    std::string link = strncasecmp(url, "mailto:", 7) == 0 ? std::string(url) : "mailto:" + std::string(url);
    // The list borrows link's characters, so link must outlive the start call.
    const char *args[] = {link.c_str(), nullptr};
    if (s_Start(YC_EMAIL_HANDLER, 1, args) == PL_PROCESS_NONE) {
        ylLogWrite(YL_DEBUG, "ycEmail: couldn't execute mailto URL");
        return -1;
    }
    return 0;
}

static int s_MailProgram(void)
{
    // The first read is only for the length; the second gets a buffer with one byte more for the
    // terminator.
    char probe[1];
    int size = plStoreGet(PL_STORE_USER, YC_EMAIL_KEY, YC_EMAIL_VALUE, probe, sizeof probe);
    if (size < 0) {
        ylLogWrite(YL_DEBUG, "ycEmail: couldn't get mailto key");
        return -1;
    }
    if (size == 0) {
        ylLogWrite(YL_DEBUG, "ycEmail: couldn't get mailto value size");
        return -1;
    }
    std::vector<char> value((size_t)size + 1);
    // A length that differs from the first read, as when the value changed in between, is refused.
    if (plStoreGet(PL_STORE_USER, YC_EMAIL_KEY, YC_EMAIL_VALUE, value.data(), value.size()) != size) {
        ylLogWrite(YL_DEBUG, "ycEmail: couldn't get mailto value data");
        return -1;
    }
    std::string cut;
    if (ycEmailCutCommand(value.data(), &cut) != 0) {
        ylLogWrite(YL_DEBUG, "ycEmail: badly formed mailto cmd");
        return -1;
    }
    // The quotes only group the path: the program is named without them.
    std::string program;
    for (char c : cut)
        if (c != '"')
            program.push_back(c);
    // A command that starts with a space, or is just a pair of quotes, leaves no name. A name with
    // a slash is started as a path, a bare one is searched for.
    if (program.empty() || s_HasControl(program.c_str()) ||
        s_Start(program.c_str(), program.find('/') == std::string::npos ? 1 : 0, nullptr) == PL_PROCESS_NONE) {
        ylLogWrite(YL_DEBUG, "ycEmail: couldn't open email program");
        return -1;
    }
    return 0;
}

int ycEmail(const char *url)
{
    // Only null selects the mail program; an empty string becomes the bare link "mailto:".
    return url ? s_WithUrl(url) : s_MailProgram();
}
