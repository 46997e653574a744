/*
 * Exercises the shared helpers through their public calls: tracing, byte packing, fixed text
 * fields, module loading and window messages. Trace tests set up a capture first, then read back
 * what reached it, even from inside a loaded module. Module tests bind the probe's exports by name
 * and compare its answers with the program's own. The message test posts from a second thread and
 * reads on its own, with joins fixing the order.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Bytes.h"
#include "Module.h"
#include "Text.h"
#include "TraceCapture.h"
#include "Trace.h"
#include "Winapi.h"

namespace {

using hmtest::TraceCapture;

TEST(Trace, PrefixesLocalTimeAndKeepsFormatWithoutArguments) {
  TraceCapture capture;
  EXPECT_EQ(DebugTrace("plain text %%"), 1);
  ASSERT_EQ(capture.Lines().size(), 1u);
  const std::string line = capture.Lines()[0];
  // The prefix, such as "[12:34:56] ", takes 11 characters, so this stops the test before the
  // fixed indexes below could read past a shorter line.
  ASSERT_GE(line.size(), 11u);
  EXPECT_EQ(line[0], '[');
  EXPECT_EQ(line[3], ':');
  EXPECT_EQ(line[6], ':');
  EXPECT_EQ(line.substr(9), "] plain text %");
}

TEST(Trace, LongLineIsCutToTheBuffer) {
  TraceCapture capture;
  std::string big(20000, 'x');
  DebugTrace("%s", big.c_str());
  ASSERT_EQ(capture.Lines().size(), 1u);
  // The time prefix counts towards the limit too, and one byte of the buffer goes to the closing
  // zero.
  EXPECT_EQ(capture.Lines()[0].size(), size_t(hm::kTraceBufferSize - 1));
}

TEST(Bytes, ReaderStopsAtTheEndAndStaysFailed) {
  const uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  hm::ByteReader le(data, sizeof data);
  EXPECT_EQ(le.U32(), 0x04030201u);
  // One byte is left after the U32, too few for a U16, so the read gives 0 and marks the reader
  // failed. The U8 below then gives 0 as well, although 0x05 was never consumed.
  EXPECT_EQ(le.U16(), 0u);
  EXPECT_FALSE(le.ok());
  EXPECT_EQ(le.U8(), 0u);
  hm::ByteReader be(data, sizeof data, hm::Endian::Big);
  EXPECT_EQ(be.U16(), 0x0102u);
  EXPECT_EQ(be.U16(), 0x0304u);
  EXPECT_TRUE(be.ok());
  EXPECT_EQ(be.left(), 1u);
}

TEST(Bytes, WriterLaysOutBothByteOrders) {
  hm::ByteWriter le;
  le.U16(0x1234);
  le.U32(0xA1B2C3D4);
  EXPECT_EQ(le.data(), (std::vector<uint8_t>{0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));
  hm::ByteWriter be(hm::Endian::Big);
  be.U16(0x1234);
  be.U32(0xA1B2C3D4);
  // Offset 2 is where the U32 starts, after the two bytes of the U16. The patch overwrites it in
  // the writer's byte order and leaves the length at 6.
  be.PatchU32(2, 7);
  EXPECT_EQ(be.data(), (std::vector<uint8_t>{0x12, 0x34, 0, 0, 0, 7}));
}

TEST(Text, FieldCutFallsOnACharacterBoundary) {
  struct Case {
    const char* text;
    size_t field;
    const char* kept;
  } cases[] = {
      {"abc", 8, "abc"},
      {"abcdefgh", 4, "abc"},
      {"\xE4\xB8\xAD\xE6\x96\x87", 4, "\xE4\xB8\xAD"},  // two Chinese characters into 3 bytes
      {"\xE4\xB8\xAD\xE6\x96\x87", 6, "\xE4\xB8\xAD"},
      {"\xE4\xB8\xAD\xE6\x96\x87", 7, "\xE4\xB8\xAD\xE6\x96\x87"},
      {"a\xC3\xA9", 3, "a"},
      {"", 1, ""},
  };
  // A field of 6 has room for 5 bytes and the zero, so the second three-byte character is dropped
  // whole; a field of 7 holds both.
  for (const Case& c : cases) {
    char field[16];
    // The non-zero fill shows whether the rest of the field was really zeroed and whether the byte
    // just past it was left alone.
    std::memset(field, 0x55, sizeof field);
    hm::CopyToField(field, c.field, c.text);
    EXPECT_STREQ(field, c.kept) << c.text << " into " << c.field;
    for (size_t i = std::strlen(c.kept); i < c.field; ++i) EXPECT_EQ(field[i], 0);
    EXPECT_EQ(field[c.field], 0x55) << "wrote past the field";
  }
  // No zero falls within the 3 bytes, so the field's width ends the text.
  EXPECT_EQ(hm::FieldText("abcd", 3), "abc");
}

TEST(Module, LoadsASiblingByItsWindowsNameAndSharesOneCopy) {
  hm::ModuleHandle a = hm::LoadModule("CommonProbe.dll");
  ASSERT_NE(a, nullptr);
  hm::ModuleHandle b = hm::LoadModule("CommonProbe");
  EXPECT_EQ(a, b);
  int (*answer)(int) = nullptr;
  ASSERT_TRUE(hm::Bind(a, "Probe_Answer", answer));
  EXPECT_EQ(answer(21), 42);
  const char* (*folder)() = nullptr;
  ASSERT_TRUE(hm::Bind(a, "Probe_Folder", folder));
  EXPECT_EQ(std::string(folder()), hm::ModuleFolder());
  EXPECT_EQ(hm::GetProc(a, "Probe_Missing"), nullptr);
  EXPECT_EQ(hm::LoadModule("NoSuchModule.dll"), nullptr);
  hm::FreeModule(b);
  hm::FreeModule(a);
}

// A program started by its bare name through PATH, from another folder, still finds its
// siblings beside its own file, not in the current folder.
TEST(Module, TheProgramsFolderIsWhereItsFileIs) {
  char self[4096];
  // readlink adds no closing zero, so the string below is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::string tests(self, size_t(n));
  tests = tests.substr(0, tests.rfind('/') + 1);
  EXPECT_EQ(hm::ModuleFolder(), tests);
  // PATH holds just the probe's folder and the shell moves to / first, so neither the current
  // folder nor the bare name gives the answer away.
  std::string cmd = "cd / && PATH='" + tests + "probe' module_folder_probe";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[4096] = {};
  ASSERT_NE(fgets(line, sizeof line, p), nullptr);
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(std::string(line), tests + "probe/\n");
}

TEST(Module, EachModuleTracesThroughThePlatformHook) {
  TraceCapture capture;
  hm::ModuleHandle m = hm::LoadModule("CommonProbe.dll");
  ASSERT_NE(m, nullptr);
  int (*trace)(const char*) = nullptr;
  ASSERT_TRUE(hm::Bind(m, "Probe_Trace", trace));
  EXPECT_EQ(trace("from the module"), 1);
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_NE(capture.Lines()[0].find("] from the module"), std::string::npos);
  hm::FreeModule(m);
}

}  // namespace

#include <thread>

#include "WinMessages.h"

namespace {

TEST(Messages, PostedAcrossThreadsArriveInOrderForTheirWindow) {
  HWND a = CreateMessageWindow();
  HWND b = CreateMessageWindow();
  ASSERT_NE(a, b);
  std::thread poster([&] {
    // Even numbers go to a and odd ones to b, so each window should get 50 in rising order.
    for (int i = 0; i < 100; ++i) PostMessageA(i % 2 ? b : a, WM_USER + 1, WPARAM(i), LPARAM(-i));
  });
  poster.join();
  MSG m{};
  for (int i = 0; i < 100; i += 2) {
    ASSERT_TRUE(PeekMessageA(&m, a, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, WPARAM(i));
    EXPECT_EQ(m.lParam, LPARAM(-i));
  }
  EXPECT_FALSE(PeekMessageA(&m, a, 0, 0, PM_REMOVE));
  // PM_NOREMOVE leaves the message queued, so b is destroyed with messages still waiting.
  EXPECT_TRUE(PeekMessageA(&m, b, 0, 0, PM_NOREMOVE));
  EXPECT_TRUE(DestroyMessageWindow(b));
  EXPECT_FALSE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageA(b, WM_USER, 0, 0));
  EXPECT_FALSE(WaitForMessage(a, 1));
  std::thread late([&] { PostMessageA(a, WM_USER + 2, 0, 0); });
  EXPECT_TRUE(WaitForMessage(a, 5000));
  // Joining before a is destroyed keeps the late post from reaching a window that is gone.
  late.join();
  DestroyMessageWindow(a);
}

}  // namespace
