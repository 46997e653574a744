// The check of the real-window tests: a window opened for real under a private X server shows
// what its headless rendering shows (hmtest::ShowForReal), its screenshot saved as
// screenshots/<shot>; the test skips itself where Xvfb is missing.
#pragma once
#include <gtest/gtest.h>

#include "XShot.h"

namespace hmtest {

inline void ExpectShownAsRenderedHeadless(const std::function<TWinControl*()>& show, const char* shot,
                                          const char* screen = "800x600x24") {
  RealWindowResult r = ShowForReal(show, shot, screen);
  if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
  ASSERT_TRUE(r.fault.empty()) << r.fault;
  EXPECT_GT(r.total, 0);
  EXPECT_EQ(r.same, r.total) << "the window differs from the headless rendering";
}

}  // namespace hmtest
