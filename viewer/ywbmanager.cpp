// The viewer window manager.
#include "viewer/ywbmanager.h"

#include "platform/kernel/plmemory.h"

// Opens, tracks and deletes viewer windows through one shared instance. OpenWindow builds a
// viewer, gives it s_Closed, s_NewWindow and the program's callbacks, and stores it in m_slots,
// which then owns it. A closing window comes back through s_Closed into RemoveWindow, which
// deletes it; a page asking for a window comes through s_NewWindow into OpenPageWindow. m_nOpen
// must match the number of filled slots, because it decides whether another window may open and
// when memory is released.
static void s_Closed(BrowserWnd *window)
{
    BrowserManager::Instance().RemoveWindow(window);
}

static BrowserWnd *s_NewWindow(BrowserWnd *opener)
{
    return BrowserManager::Instance().OpenPageWindow(opener);
}

BrowserManager::BrowserManager()
    : m_nCapacity(YWB_MAX_WINDOWS), m_nOpen(0), m_callbacks(), m_slots(), m_pCurrent(nullptr)
{
}

// Unloading leaves the windows alone: the program destroys them with ywDestroy first.
BrowserManager::~BrowserManager() {}

BrowserManager &BrowserManager::Instance()
{
    static BrowserManager manager;
    return manager;
}

void BrowserManager::SetCallbacks(const ywbCallbacks &callbacks)
{
    m_callbacks = callbacks;
}

void BrowserManager::ReportFetchFailed() const
{
    if (m_callbacks.pfnFetchFailed)
        m_callbacks.pfnFetchFailed();
}

bool BrowserManager::OpenWindow(BrowserWnd **out, bool pageOpened, BrowserWnd *opener)
{
    if (m_nOpen >= m_nCapacity)
        return false;
    BrowserWnd *w = new BrowserWnd();
    // Set before CreateFrame, so a notice raised while the frame is being made already finds its
    // callbacks.
    w->SetCallbacks(s_Closed, s_NewWindow, m_callbacks);
    if (!w->CreateFrame(pageOpened, opener)) {
        delete w;
        return false;
    }
    if (!AddWindow(w)) {
        if (out)
            *out = nullptr;
        delete w;
        return false;
    }
    // A page-opened viewer is not made current here; RemoveWindow may pick it later, once its
    // page-opened flag has cleared.
    if (!pageOpened)
        m_pCurrent = w;
    if (out)
        *out = w;
    return true;
}

bool BrowserManager::AddWindow(BrowserWnd *window)
{
    for (int i = 0; i < m_nCapacity; i++) {
        if (!m_slots[i]) {
            m_slots[i] = window;
            m_nOpen++;
            return true;
        }
    }
    return false;
}

void BrowserManager::CloseWindow(BrowserWnd *window)
{
    RemoveWindow(window ? window : m_pCurrent);
}

void BrowserManager::RemoveWindow(BrowserWnd *window)
{
    if (!window)
        return;
    bool held = false;
    for (int i = 0; i < m_nCapacity; i++) {
        if (m_slots[i] == window) {
            // Emptied before the delete, so Holds and a nested RemoveWindow no longer find the
            // window while its destructor runs.
            m_slots[i] = nullptr;
            m_nOpen--;
            held = true;
        }
    }
    if (!held)
        return;   // not one of ours: nothing to delete
    delete window;
    // The page engine's heap, freed with the last window, goes back to the system.
    if (m_nOpen == 0)
        plMemoryRelease();
    if (window != m_pCurrent)
        return;
    m_pCurrent = nullptr;
    // The highest slot wins: with shown normal viewers in slots 0 and 2, slot 2 becomes current.
    // With none, it stays null.
    for (int i = m_nCapacity - 1; i >= 0; i--) {
        BrowserWnd *w = m_slots[i];
        if (w && !w->IsPageOpened() && w->IsShown()) {
            m_pCurrent = w;
            break;
        }
    }
}

void BrowserManager::DestroyAll()
{
    for (int i = 0; i < m_nCapacity; i++) {
        delete m_slots[i];
        m_slots[i] = nullptr;
    }
    m_pCurrent = nullptr;
    m_nOpen = 0;
}

BrowserWnd *BrowserManager::OpenPageWindow(BrowserWnd *opener)
{
    BrowserWnd *w = nullptr;
    if (!OpenWindow(&w, true, opener) || !w)
        return nullptr;
    w->Show(YWB_SHOW_ACTIVE);
    return w;
}

bool BrowserManager::Holds(const void *window) const
{
    if (!window)
        return false;
    for (int i = 0; i < m_nCapacity; i++) {
        if (m_slots[i] == window)
            return true;
    }
    return false;
}
