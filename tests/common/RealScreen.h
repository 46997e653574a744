// The window tests' real screen: a private X server with the layer's SDL backend on it.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "PrivateXServer.h"
#include "RealWindowCheck.h"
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

}  // namespace hmtest
