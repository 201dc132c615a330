// File choosers on GTK or on the window layer's double.
#include "platform/window/plchooser.h"

#include "platform/window/plwindow_internal.h"

// Passes each call to GTK when the toolkit is in use; otherwise the statics play a chooser. A
// start sets the double's state to 1, an answer makes it 2, and the poll that takes the answer
// puts it back to 0. s_last holds the latest request that passed the checks in plChooserStart.
static plChooserRequest_t s_last;
// The double's chooser: 0 none, 1 open, 2 answered.
static int s_doubleState;
static int s_doubleAnswer;
static std::string s_doublePath;

int plChooserStart(plWindow_t owner, int save, const char *title, const char *folder,
                   const char *name, const plFileFilter_t *filters, int filterCount)
{
    // An answer that has not been polled yet (state 2) still counts as busy, so a new start cannot
    // overwrite it.
    bool busy = plWindowUsesToolkit() ? plWindowGtkChooserPoll(nullptr) >= 0 : s_doubleState != 0;
    if (busy || filterCount < 0 || (filterCount && !filters))
        return 0;
    s_last = plChooserRequest_t{};
    s_last.save = save;
    s_last.title = title ? title : "";
    s_last.folder = folder ? folder : "";
    s_last.name = name ? name : "";
    // Filters "GIF" with "*.gif" and "All" with "*.*" give "GIF|*.gif|All|*.*".
    for (int i = 0; i < filterCount; ++i)
        s_last.filters += std::string(i ? "|" : "") + filters[i].name + "|" + filters[i].patterns;
    if (plWindowUsesToolkit())
        return plWindowGtkChooserStart(owner, save, s_last.title.c_str(), folder, name, filters, filterCount);
    s_doubleState = 1;
    return 1;
}

int plChooserPoll(std::string *path)
{
    if (plWindowUsesToolkit())
        return plWindowGtkChooserPoll(path);
    if (s_doubleState != 2)
        return s_doubleState ? 0 : -1;
    s_doubleState = 0;
    if (s_doubleAnswer == 1)
        *path = s_doublePath;
    return s_doubleAnswer;
}

int plChooserIsShown(void)
{
    return plWindowUsesToolkit() ? plWindowGtkChooserShown() : s_doubleState == 1;
}

int plChooserAnswer(const char *path)
{
    if (plWindowUsesToolkit())
        return plWindowGtkChooserAnswer(path);
    if (s_doubleState != 1)
        return 0;
    s_doubleState = 2;
    s_doubleAnswer = path ? 1 : 2;
    s_doublePath = path ? path : "";
    return 1;
}

const plChooserRequest_t *plChooserLastRequest(void)
{
    return &s_last;
}
