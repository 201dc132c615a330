// Libraries opened by name at run time: found, looked up, and the failures with the loader's reason.
#include "platform/kernel/pllibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Opens the maths library, calls a function through the looked-up pointer, then checks that failed
// lookups and opens return null, with the missing name in the error text where that is read.
TEST(LibraryTest, OpensByNameLooksUpAndSaysWhyWhenItCannot)
{
    plLibrary_t *m = plLibraryOpen("libm.so.6");
    ASSERT_NE(m, nullptr) << plLibraryError();
    auto root = reinterpret_cast<double (*)(double)>(plLibrarySymbol(m, "sqrt"));
    ASSERT_NE(root, nullptr);
    // Both 2.25 and 1.5 are exact in binary, so plain equality holds.
    EXPECT_EQ(root(2.25), 1.5);

    EXPECT_EQ(plLibrarySymbol(m, "yaro_no_such_function"), nullptr);
    EXPECT_NE(std::string(plLibraryError()).find("yaro_no_such_function"), std::string::npos) << plLibraryError();
    EXPECT_EQ(plLibrarySymbol(nullptr, "sqrt"), nullptr);
    plLibraryClose(m);

    EXPECT_EQ(plLibraryOpen("libyaro-no-such-library.so.0"), nullptr);
    EXPECT_NE(std::string(plLibraryError()).find("libyaro-no-such-library.so.0"), std::string::npos)
        << plLibraryError();
    EXPECT_EQ(plLibraryOpen(""), nullptr);
    EXPECT_EQ(plLibraryOpen(nullptr), nullptr);
    // Closing null must do nothing; returning from the call is the check.
    plLibraryClose(nullptr);
}
