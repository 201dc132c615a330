// Test aids shared by every test folder: a scratch folder that is the program folder for the
// test, the manual clock switched on for the length of a test, and the slowdown factor that
// scales the real-time bounds of waits.
#pragma once
#include <string>

#include <gtest/gtest.h>

// A fresh folder under the system temp folder, made the program folder; removed with its contents.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }
    void write(const std::string &name, const std::string &bytes) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;

private:
    std::string m_path;
    std::string m_oldProgramDir;
};

// Manual clock while alive.
class ManualClock {
public:
    explicit ManualClock(unsigned startTickMs = 1000);
    ~ManualClock();
    void advance(unsigned ms);
    // Waits (in real time, up to 5 s) until n threads block in a timed wait on the manual clock.
    bool waitForWaiters(int n);
};

// The slowdown factor of a slow or busy machine: YARO_TEST_SLOWDOWN, a number from 1 (the default)
// to 100, scales every real-time bound a test waits within (never a pause, never a manual-clock
// time). A value that is not such a number counts as 1.
double ytSlowdown(void);
// A bound in seconds or milliseconds, scaled by the slowdown factor.
int ytBoundS(int seconds);
int ytBoundMs(int ms);
