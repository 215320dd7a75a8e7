// Libraries opened on first use: a missing one is named in a clear error, every time.
#include <gtest/gtest.h>

#include "base/dynload.h"
#include "error_text.h"
#include "base/value.h"

using core::dyn::Library;
using testing_support::error_of;

// Gives a Library a list of candidate file names and a label, then checks that load() answers with
// a bool while symbol() raises an error worded from that label.
TEST(LoadOnFirstUse, MissingLibraryIsNamedAtEveryCall) {
    Library lib({"libquorvel-absent.so.9", "libquorvel-absent.so.8"}, "test library libabsent");
    EXPECT_FALSE(lib.load());
    // The second pass shows that an earlier failure does not shorten the message.
    for (int i = 0; i < 2; ++i) {
        std::string e = error_of([&] { lib.symbol("anything"); });
        EXPECT_NE(e.find("The test library libabsent could not be loaded"), std::string::npos) << e;
        EXPECT_NE(e.find("libquorvel-absent.so.9"), std::string::npos) << e;
        EXPECT_NE(e.find("libquorvel-absent.so.8"), std::string::npos) << e;
    }
}

TEST(LoadOnFirstUse, FindsFunctionsAndNamesAMissingOne) {
    // The first name does not exist, so load() succeeds here by moving on to libm.so.6.
    Library lib({"libquorvel-absent.so.9", "libm.so.6"}, "maths library");
    EXPECT_TRUE(lib.load());
    auto* cosine = core::dyn::function<double(double)>(lib, "cos");
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(error_of([&] { lib.symbol("no_such_function_here"); }),
              "The maths library lacks the function no_such_function_here.");
}
