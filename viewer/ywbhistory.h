// The page list of one viewer window, apart from the page view's own back-forward list: the Back
// and Forward tips and drop-down menus show its entries, and Add Favorites takes its current one.
// Positions are 1-based; index 0 means no current entry.
#pragma once
#include "runtime/yptrarray.h"

// Menus and tips show at most this many bytes of an entry's text, then "...".
#define YWB_HISTORY_TEXT_MAX 48
// Room for such a text: the bytes, "..." and the end.
#define YWB_HISTORY_TEXT_ROOM (YWB_HISTORY_TEXT_MAX + 4)

typedef struct {
    char *url;
    char *title;   // null until the page's title arrives
} ViewerHistoryEntry;

class ViewerHistory {
public:
    ViewerHistory();
    ~ViewerHistory();
    ViewerHistory(const ViewerHistory &) = delete;
    ViewerHistory &operator=(const ViewerHistory &) = delete;

    // Records a navigation to an http, https or file: URL (the window admits only the world's own
    // file: pages). A new visit drops the entries ahead of the
    // index and becomes current; a travel (Back, Forward, a jump) moves the index to the first
    // entry with the URL.
    bool Add(const char *url, const char *title, bool newVisit);
    bool Back();
    bool Forward();
    bool SetCurrentUrl(const char *url);
    bool SetCurrentTitle(const char *title);
    // The entry's title, else its URL, into out (size bytes, zero filled); empty for no entry.
    void GetEntryText(int position, char *out, int size) const;
    // The entry's text as menus and tips show it: its first 48 bytes and "..." when longer.
    void GetShortText(int position, char out[YWB_HISTORY_TEXT_ROOM]) const;
    const char *GetCurrentUrl() const;
    const char *GetCurrentTitle() const;
    int Count() const { return ptrArrayCount(m_list); }
    int Index() const { return m_nIndex; }

private:
    const ViewerHistoryEntry *Entry(int position) const;
    ptrArray_t *m_list;
    int m_nIndex;
};
