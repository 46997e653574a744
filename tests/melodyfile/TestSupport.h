// Shared pieces of the melody file tests: the loaded library, trace capture, a buffer that
// ends at a guard page, and byte images written as hex.
#pragma once
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MidiforgeApi.h"
#include "SmfBuilder.h"
#include "TraceCapture.h"
#include "Winapi.h"

class MidiforgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    api_ = new MidiforgeApi();
    if (!api_->Load()) {
      delete api_;
      api_ = nullptr;
      FAIL() << "Midiforge.so does not load or lacks an export (is HARMORA_BIN set?)";
    }
  }
  static void TearDownTestSuite() {
    delete api_;
    api_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(api_, nullptr); }
  void TearDown() override {
    if (api_) api_->ReleaseFiles();
  }
  const MidiforgeApi& api() const { return *api_; }

 private:
  static inline MidiforgeApi* api_ = nullptr;
};

// Collects the debugger output while it lives.
using TraceLines = hmtest::TraceCapture;

// Bytes placed right before a page that cannot be read: a read past their end faults.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::vector<uint8_t>& data) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    pages_ = (data.size() + page - 1) / page + 1;
    base_ = static_cast<uint8_t*>(
        mmap(nullptr, pages_ * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + (pages_ - 1) * page, page, PROT_NONE);
    data_ = base_ + (pages_ - 1) * page - data.size();
    if (!data.empty()) std::memcpy(data_, data.data(), data.size());
    size_ = data.size();
    total_ = pages_ * page;
  }
  ~GuardedBytes() { munmap(base_, total_); }
  const uint8_t* data() const { return data_; }
  int size() const { return int(size_); }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0, pages_ = 0, total_ = 0;
};

// "4D 54 68 64" and "MThd" may be mixed: a word in double quotes stands for its letters.
inline std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '"') {
      size_t close = text.find('"', i + 1);
      out.insert(out.end(), text.begin() + long(i) + 1, text.begin() + long(close));
      i = close + 1;
    } else if (isxdigit(static_cast<unsigned char>(c))) {
      out.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
      i += 2;
    } else {
      ++i;
    }
  }
  return out;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X ", v);
    s += b;
  }
  return s;
}

using Entries = MidiforgeApi::Entries;
