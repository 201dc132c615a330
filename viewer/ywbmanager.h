// The single window manager of the library: up to 32 viewers in slots, which one is current, and
// the program's callbacks that every viewer copies when it opens.
#pragma once
#include "viewer/ywbwnd.h"

#define YWB_MAX_WINDOWS 32

class BrowserManager {
public:
    static BrowserManager &Instance();
    virtual ~BrowserManager();

    void SetCallbacks(const ywbCallbacks &callbacks);
    // Tells the program that a page it asked for cannot be fetched.
    void ReportFetchFailed() const;
    // A new viewer in the lowest free slot; a normal one becomes current. *out (when given) gets
    // it. False when 32 are open or its frame cannot be made.
    bool OpenWindow(BrowserWnd **out, bool pageOpened, BrowserWnd *opener = nullptr);
    bool AddWindow(BrowserWnd *window);
    // Null closes the current window.
    void CloseWindow(BrowserWnd *window);
    void RemoveWindow(BrowserWnd *window);
    void DestroyAll();
    // A page asked for a new window: a page-opened viewer, shown and active; null when refused.
    BrowserWnd *OpenPageWindow(BrowserWnd *opener);

    // True when the pointer is one of the open viewers.
    bool Holds(const void *window) const;
    BrowserWnd *Current() const { return m_pCurrent; }
    int OpenCount() const { return m_nOpen; }
    BrowserWnd *Slot(int i) const { return i >= 0 && i < YWB_MAX_WINDOWS ? m_slots[i] : nullptr; }

private:
    BrowserManager();
    int m_nCapacity;
    int m_nOpen;
    ywbCallbacks m_callbacks;
    BrowserWnd *m_slots[YWB_MAX_WINDOWS];
    BrowserWnd *m_pCurrent;
};
