// The user's folder: the folders made at a first start, the default avatar given once, and the
// style store's shipped data brought in by date, size and completeness.
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "CoreFixture.h"

namespace {

namespace fs = std::filesystem;

// A user's copy longer than any shipped file, so that only times decide.
const std::string kUserCopy = "the user's own copy of this file";

class UserFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shipped = home.path + "/program/Profile/";
    user = home.path + "/user/profile/";
  }
  void TearDown() override { core::UseProgramFile(""); }
  // A file with content and a last-write time of `time` seconds.
  void Write(const std::string& path, const std::string& content, int64_t time) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    SetTime(path, time);
  }
  void SetTime(const std::string& path, int64_t time) {
    const timespec t[2] = {{time, 0}, {time, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
  }
  std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  // A shipped installation: both key files and one other file in each folder.
  void Ship(int64_t time, const std::string& tag = "v1") {
    for (const char* f : {"vu_rora/uflid.jst", "vu_rora/lidshr.lux", "vu_rora/recom.lst", "ml_bursa/frm0000.lmd",
                          "ml_bursa/shr0000.lmd", "ml_bursa/frm0001.lmd", "sf_lyres/Qvhx00000.dhy",
                          "sf_lyres/Qvhx00001.dhy", "sf_lyres/Qvhx00002.dhy"})
      Write(shipped + f, tag + ":" + f, time);
  }
  coretest::Home home;
  std::string shipped, user;
};

TEST_F(UserFolderTest, AFirstStartMakesTheFoldersAndCopiesEveryShippedFileWithItsTime) {
  Ship(1600000000);
  Write(home.path + "/program/Header/default.jpg", "JPEG", 1600000000);
  Write(shipped + "vu_rora/.hidden", "x", 1600000000);
  fs::create_directories(shipped + "vu_rora/sub");
  core::UseProgramFile(home.path + "/program/HM_Pro");
  core::SetupUserFolders();
  std::string u = home.path + "/data/Vellora/Hm_Pro/";
  EXPECT_EQ(core::UserDataFolder, core::AnsiToWide(u));
  EXPECT_EQ(core::ProgramFolder, core::AnsiToWide(home.path + "/program/"));
  EXPECT_TRUE(fs::is_directory(u + "Help"));
  EXPECT_EQ(Read(u + "header/default.jpg"), "JPEG");
  EXPECT_EQ(Read(u + "profile/vu_rora/recom.lst"), "v1:vu_rora/recom.lst");
  EXPECT_EQ(Read(u + "profile/sf_lyres/Qvhx00001.dhy"), "v1:sf_lyres/Qvhx00001.dhy");
  EXPECT_EQ(fs::last_write_time(u + "profile/ml_bursa/frm0001.lmd"), fs::last_write_time(shipped + "ml_bursa/frm0001.lmd"));
  EXPECT_FALSE(fs::exists(u + "profile/vu_rora/.hidden"));
  EXPECT_FALSE(fs::exists(u + "profile/vu_rora/sub"));
  // A deleted header folder gets the picture again; an existing one is left alone.
  fs::remove(u + "header/default.jpg");
  core::SetupUserFolders();
  EXPECT_FALSE(fs::exists(u + "header/default.jpg"));
  fs::remove_all(u + "header");
  core::SetupUserFolders();
  EXPECT_EQ(Read(u + "header/default.jpg"), "JPEG");
}

TEST_F(UserFolderTest, NothingChangedCopiesNothingAndTheUsersOwnFilesStay) {
  Ship(1600000000);
  core::CopyStyleStoreData(shipped, user);
  Write(user + "vu_rora/mine.lst", "the user's", 1700000000);
  // Marked so a copy would show: same times, other content.
  for (const char* f : {"vu_rora/uflid.jst", "ml_bursa/frm0001.lmd"}) Write(user + f, kUserCopy, 1600000000);
  core::CopyStyleStoreData(shipped, user);
  EXPECT_EQ(Read(user + "vu_rora/uflid.jst"), kUserCopy);
  EXPECT_EQ(Read(user + "ml_bursa/frm0001.lmd"), kUserCopy);
  EXPECT_EQ(Read(user + "vu_rora/mine.lst"), "the user's");
}

TEST_F(UserFolderTest, ANewerKeyFileRefreshesEveryKeyFileAndOnlyOlderOtherFiles) {
  Ship(1600000000);
  core::CopyStyleStoreData(shipped, user);
  for (const char* f : {"vu_rora/lidshr.lux", "sf_lyres/Qvhx00000.dhy", "sf_lyres/Qvhx00002.dhy",
                        "ml_bursa/frm0001.lmd"})
    Write(user + f, "user copy", 1600000000);
  Write(user + "vu_rora/recom.lst", "user newer", 1800000000);
  // The program update ships a newer catalogue and a newer other file.
  Write(shipped + "vu_rora/uflid.jst", "v2 catalogue", 1700000000);
  Write(shipped + "sf_lyres/Qvhx00002.dhy", "v2 data", 1700000000);
  Write(shipped + "vu_rora/recom.lst", "v2 recom", 1700000000);
  core::CopyStyleStoreData(shipped, user);
  EXPECT_EQ(Read(user + "vu_rora/uflid.jst"), "v2 catalogue");
  EXPECT_EQ(Read(user + "vu_rora/lidshr.lux"), "v1:vu_rora/lidshr.lux");        // a key file: refreshed
  EXPECT_EQ(Read(user + "sf_lyres/Qvhx00000.dhy"), "v1:sf_lyres/Qvhx00000.dhy");  // another folder's key file too
  EXPECT_EQ(Read(user + "sf_lyres/Qvhx00002.dhy"), "v2 data");                    // older than the shipped one
  EXPECT_EQ(Read(user + "ml_bursa/frm0001.lmd"), "user copy");                    // not older
  EXPECT_EQ(Read(user + "vu_rora/recom.lst"), "user newer");
}

TEST_F(UserFolderTest, ALargerKeyFileRefreshesWhileASmallerNewerOneDoesNot) {
  Ship(1600000000);
  core::CopyStyleStoreData(shipped, user);
  // The user's frm0000.lmd: larger and newer than the shipped one, no refresh.
  Write(user + "ml_bursa/frm0000.lmd", std::string(200, 'u'), 1700000000);
  Write(user + "vu_rora/uflid.jst", kUserCopy, 1700000000);
  core::CopyStyleStoreData(shipped, user);
  EXPECT_EQ(Read(user + "vu_rora/uflid.jst"), kUserCopy);
  // A smaller one (the shipped file larger) refreshes.
  Write(user + "ml_bursa/frm0000.lmd", "u", 1700000000);
  core::CopyStyleStoreData(shipped, user);
  EXPECT_EQ(Read(user + "vu_rora/uflid.jst"), "v1:vu_rora/uflid.jst");
  // An incomplete set (a key file missing) refreshes as well.
  Write(user + "vu_rora/uflid.jst", kUserCopy, 1700000000);
  fs::remove(user + "sf_lyres/Qvhx00001.dhy");
  core::CopyStyleStoreData(shipped, user);
  EXPECT_EQ(Read(user + "vu_rora/uflid.jst"), "v1:vu_rora/uflid.jst");
}

TEST_F(UserFolderTest, AnIncompleteInstallationCopiesNothing) {
  Ship(1600000000);
  core::CopyStyleStoreData(shipped, user);
  Write(user + "vu_rora/uflid.jst", kUserCopy, 1600000000);
  // A newer catalogue, but a first key file missing: nothing is copied.
  Write(shipped + "vu_rora/uflid.jst", "v2 catalogue", 1700000000);
  Write(shipped + "vu_rora/recom.lst", "v2 recom", 1700000000);
  fs::remove(shipped + "ml_bursa/frm0000.lmd");
  core::CopyStyleStoreData(shipped, user);
  EXPECT_EQ(Read(user + "vu_rora/uflid.jst"), kUserCopy);
  EXPECT_EQ(Read(user + "vu_rora/recom.lst"), "v1:vu_rora/recom.lst");
  // A shipped folder missing: nothing either.
  Ship(1700000000, "v3");
  fs::remove_all(shipped + "sf_lyres");
  core::CopyStyleStoreData(shipped, user);
  EXPECT_EQ(Read(user + "vu_rora/uflid.jst"), kUserCopy);
  // A missing second key file is only not compared.
  Ship(1800000000, "v4");
  fs::remove(shipped + "vu_rora/lidshr.lux");
  core::CopyStyleStoreData(shipped, user);
  EXPECT_EQ(Read(user + "vu_rora/uflid.jst"), "v4:vu_rora/uflid.jst");
  EXPECT_EQ(Read(user + "vu_rora/lidshr.lux"), "v1:vu_rora/lidshr.lux");
  // No shipped data at all: nothing is made.
  std::string other = home.path + "/other/profile/";
  core::CopyStyleStoreData(home.path + "/nothing/", other);
  EXPECT_FALSE(fs::exists(other));
}

}  // namespace
