// Clipboard text on GTK or on the window layer's double.
#include "platform/window/plclipboard.h"

#include "platform/window/plwindow_internal.h"

// Hands text to GTK when the toolkit is in use, else keeps it in a static string with a flag,
// which tells an empty text that was put (get gives 1) from no text.
static std::string s_doubleText;
static bool s_doubleHas;

int plClipboardPut(const char *text)
{
    if (!text)
        return 0;
    if (plWindowUsesToolkit())
        return plWindowGtkClipboardPut(text);
    s_doubleText = text;
    s_doubleHas = true;
    return 1;
}

int plClipboardGet(std::string *text)
{
    if (plWindowUsesToolkit())
        return plWindowGtkClipboardGet(text);
    if (!s_doubleHas)
        return 0;
    *text = s_doubleText;
    return 1;
}

void plClipboardDoubleClear(void)
{
    s_doubleText.clear();
    s_doubleHas = false;
}
