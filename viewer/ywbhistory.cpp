// Viewer page history.
#include "viewer/ywbhistory.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

// Keeps heap-allocated URL and title pairs in m_list and moves m_nIndex over them. Add either
// moves the index to a known URL or cuts the list after the index and appends; Back and Forward
// only step the index and load no page. The setters and getters for the current entry work at
// m_nIndex, so their result depends on the last Add or step. The list owns its entries and their
// strings.
static void s_FreeEntry(void *p)
{
    ViewerHistoryEntry *e = (ViewerHistoryEntry *)p;
    free(e->url);
    free(e->title);
    free(e);
}

// Web pages, and the world's own file: pages (the window lets no other file reach here): the
// default world's signs open those, and Add Favorites must find them as it finds a web page.
static bool s_IsPage(const char *url)
{
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0 ||
           strncasecmp(url, "file:", 5) == 0;
}

ViewerHistory::ViewerHistory() : m_list(ptrArrayNew()), m_nIndex(0) {}

ViewerHistory::~ViewerHistory()
{
    ptrArrayFree(m_list, s_FreeEntry);
}

const ViewerHistoryEntry *ViewerHistory::Entry(int position) const
{
    return (const ViewerHistoryEntry *)ptrArrayGet(m_list, position);
}

bool ViewerHistory::Add(const char *url, const char *title, bool newVisit)
{
    if (!m_list || !url || !s_IsPage(url))
        return false;
    // A travel whose URL is not in the list falls through and is recorded like a new visit. The
    // match ignores case.
    if (!newVisit) {
        for (int i = 1; i <= Count(); i++) {
            if (strcasecmp(Entry(i)->url, url) == 0) {
                m_nIndex = i;
                return true;
            }
        }
    }
    ViewerHistoryEntry *e = (ViewerHistoryEntry *)calloc(1, sizeof *e);
    if (!e)
        return false;
    e->url = strdup(url);
    e->title = title ? strdup(title) : nullptr;
    // A failed title copy still leaves a usable entry, but an entry must have a URL. The check
    // comes before the list is cut, so a failure here loses no pages.
    if (!e->url) {
        s_FreeEntry(e);
        return false;
    }
    // After going back, the pages ahead belong to the path left behind.
    while (Count() > m_nIndex) {
        // With 5 entries and index 2, positions 5, 4 and 3 go in that order.
        s_FreeEntry(ptrArrayGet(m_list, Count()));
        ptrArrayRemove(m_list, Count());
    }
    if (!ptrArrayAppend(m_list, e)) {
        s_FreeEntry(e);
        return false;
    }
    m_nIndex = Count();
    return true;
}

bool ViewerHistory::Back()
{
    if (m_nIndex - 1 < 0) {
        m_nIndex = 0;
        return false;
    }
    m_nIndex--;
    return true;
}

bool ViewerHistory::Forward()
{
    if (m_nIndex + 1 > Count()) {
        m_nIndex = Count();
        return false;
    }
    m_nIndex++;
    return true;
}

bool ViewerHistory::SetCurrentUrl(const char *url)
{
    if (!url)
        return false;
    const char *cur = GetCurrentUrl();
    if (cur && strcasecmp(cur, url) == 0)
        return true;
    ViewerHistoryEntry *e = (ViewerHistoryEntry *)ptrArrayGet(m_list, m_nIndex);
    if (!e)
        return false;
    // Copied before the old URL is freed, so a failed strdup leaves the entry as it was.
    char *copy = strdup(url);
    if (!copy)
        return false;
    free(e->url);
    e->url = copy;
    return true;
}

bool ViewerHistory::SetCurrentTitle(const char *title)
{
    ViewerHistoryEntry *e = (ViewerHistoryEntry *)ptrArrayGet(m_list, m_nIndex);
    if (!e)
        return false;
    char *copy = title ? strdup(title) : nullptr;
    if (title && !copy)
        return false;
    free(e->title);
    e->title = copy;
    return true;
}

void ViewerHistory::GetEntryText(int position, char *out, int size) const
{
    if (!out || size <= 0)
        return;
    // A text of size bytes or more fills out with no ending zero, so the caller needs a zeroed
    // byte beyond size.
    memset(out, 0, (size_t)size);
    const ViewerHistoryEntry *e = Entry(position);
    if (!e)
        return;
    const char *text = e->title ? e->title : e->url;
    strncpy(out, text ? text : "", (size_t)size);
}

void ViewerHistory::GetShortText(int position, char out[YWB_HISTORY_TEXT_ROOM]) const
{
    memset(out, 0, YWB_HISTORY_TEXT_ROOM);
    const ViewerHistoryEntry *e = Entry(position);
    if (!e)
        return;
    const char *text = e->title ? e->title : e->url;
    size_t len = strlen(text ? text : "");
    // The bound is 48 while out has 52 zeroed bytes. A 60-byte title fills bytes 0 to 47, "..."
    // lands at 48 to 50 and its zero at 51.
    GetEntryText(position, out, YWB_HISTORY_TEXT_MAX);
    // "..." only when the text was cut.
    if (len > YWB_HISTORY_TEXT_MAX)
        memcpy(out + YWB_HISTORY_TEXT_MAX, "...", 4);
}

const char *ViewerHistory::GetCurrentUrl() const
{
    const ViewerHistoryEntry *e = Entry(m_nIndex);
    return e ? e->url : nullptr;
}

const char *ViewerHistory::GetCurrentTitle() const
{
    const ViewerHistoryEntry *e = Entry(m_nIndex);
    return e ? e->title : nullptr;
}
