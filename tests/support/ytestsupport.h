// Test aids shared by every test folder: a scratch folder that is the program folder for the
// test, and the manual clock switched on for the length of a test.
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
