// What the viewer tests share: the program's side of the callbacks, recorded, and a fixture that
// starts each test with no viewers, the placement as at load and the given backend.
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "viewer/ywbexports.h"
#include "viewer/ywbmanager.h"

struct ywbRecorded {
    std::vector<std::pair<void *, int>> status;
    std::vector<std::pair<std::string, int>> links;   // url, differs
    std::vector<std::string> titles;
    std::vector<std::string> syncs;
    std::vector<std::pair<std::string, std::string>> favorites;   // "(null)" for a null text
    int fetchFailed = 0;                               // reports of a page that cannot be shown
    int cancelNext = 0;                                // written into the next link's cancel flag
    int view[4] = {100, 50, 1000, 700};                // x, y, width, height
    bool giveView = true;
};

extern ywbRecorded g_rec;

// The nine callbacks writing into g_rec (slot 7 left null when giveView is false at init).
ywbCallbacks ywbTestCallbacks(void);

class ViewerFixture : public ::testing::Test {
protected:
    explicit ViewerFixture(const ywbBackend_t *backend) : m_backend(backend) {}
    void SetUp() override;
    void TearDown() override;
    BrowserManager &M() { return BrowserManager::Instance(); }
    int StatusCount(void *window, int status) const;
    const ywbBackend_t *m_backend;
};
