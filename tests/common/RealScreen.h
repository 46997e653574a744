// The window tests' real screen: a private X server with the layer's SDL backend on it, and the
// check that a window shows there exactly as it renders headless (its screenshot kept).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "PrivateXServer.h"
#include "Vcl.h"
#include "XShot.h"

namespace hmtest {

// Starts x and makes the SDL backend on it the layer's; why not, empty when it is up. The
// caller hands the layer back to a headless backend before x goes.
inline std::string StartRealScreen(PrivateXServer& x) {
  if (!PrivateXServer::Installed()) return "Xvfb is not installed";
  if (!x.Start()) return "Xvfb did not start";
  auto sdl = vcl::CreateSdlBackend();
  if (!sdl) return "no SDL video on the private X server";
  Application->SetBackend(std::move(sdl));
  return "";
}

// show() made twice, headless and for real (ShowForReal); the real window's pixels must be the
// headless ones, and its screenshot goes to screenshots/<shot>.
inline void ShowsAsRenderedHeadless(const std::function<TWinControl*()>& show, const char* shot) {
  RealWindowResult r = ShowForReal(show, shot);
  if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
  ASSERT_TRUE(r.fault.empty()) << r.fault;
  EXPECT_GT(r.total, 0);
  EXPECT_EQ(r.same, r.total) << "the window differs from the headless rendering";
}

}  // namespace hmtest
