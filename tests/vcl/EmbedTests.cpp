#include <gtest/gtest.h>

#include "EmbedFiles.h"
#include "Graphics.h"

void RegisterEmbedProbe();
int EmbedProbeCount();

namespace {

// Every file of the folder, whatever its kind, is there by its name without the last extension,
// byte for byte.
TEST(Embed, EveryFileOfTheFolderIsThereByName) {
  RegisterEmbedProbe();
  auto files = EmbedFiles();
  EXPECT_EQ(EmbedProbeCount(), int(files.size()));
  for (const EmbedFile& f : files) {
    const uint8_t* data = nullptr;
    size_t size = 99;
    ASSERT_TRUE(vcl::FindResource(f.name, &data, &size)) << f.name;
    ASSERT_EQ(size, f.bytes.size()) << f.name;
    EXPECT_TRUE(std::equal(f.bytes.begin(), f.bytes.end(), data)) << f.name;
  }
  const uint8_t* data = nullptr;
  size_t size = 0;
  EXPECT_FALSE(vcl::FindResource("TNoteForm.layout", &data, &size));
}

}  // namespace
