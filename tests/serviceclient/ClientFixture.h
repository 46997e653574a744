// A test of the client over the local service: the window its messages go to, its profile
// folder and version record; the client is destroyed and the folder removed after each test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"

// The client copied beside a style store stand-in (tests/wirelo_<variant>), loaded once.
inline ClientApi& StubClient(const std::string& variant = "stub") {
  static std::map<std::string, std::unique_ptr<ClientApi>> apis;
  auto& a = apis[variant];
  if (!a) {
    a = std::make_unique<ClientApi>();
    std::string dir = BinDir() + "/../tests/wirelo_" + variant;
    EXPECT_TRUE(a->Load(dir + "/Wirelo.so")) << dir;
    hm::ModuleHandle store = hm::LoadModule((dir + "/Stylvault.so").c_str());
    hm::Bind(store, "Stub_TakeCalls", a->Stub_TakeCalls);
    hm::Bind(store, "Stub_Reset", a->Stub_Reset);
  }
  return *a;
}

class ClientFixture : public ::testing::Test {
 protected:
  ClientFixture(ClientApi& client, const char* folderTag) : api(client), folderTag_(folderTag) {}
  void SetUp() override {
    base = TempFolder(folderTag_);
    box.hwnd = CreateMessageWindow();
    std::memset(&version, 0, sizeof version);
    version.size = sizeof version;
    version.major = 1;
  }
  void TearDown() override {
    api.CS_DestroyService();
    DestroyMessageWindow(box.hwnd);
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  void StartService(std::vector<std::string> args = {"--user", "alice:secret:Alice"}, const std::string& faults = "") {
    svc = std::make_unique<LocalService>(args, faults);
    ASSERT_GT(svc->port, 0);
    SetClientEnv(svc->port);
  }

  // An account record that lives as long as the client: the client keeps the pointer of the
  // latest login, and its thread reads the record until the client is destroyed.
  AccountInfo& Account(const char* name, const char* password) {
    return accounts_.emplace_back(MakeAccount(name, password));
  }

  ClientApi& api;
  std::unique_ptr<LocalService> svc;
  std::string base;
  Mailbox box;
  VersionInfo version;
  char address[256];

 private:
  std::string folderTag_;
  std::deque<AccountInfo> accounts_;
};
