/*
 * Drives a Windows-style service layer on Linux, from registry and protected secrets to timers,
 * events and file copies, and checks both its answers and the files it leaves behind. The fixture
 * points the XDG variables at a fresh directory before each of its tests, and some tests change
 * them midway, so the layer has to heed the values current at the time of a call. The
 * single-instance tests fork real processes that report through exit codes and pipes. A shell
 * launcher set by a test holds a pointer to a local vector and has to be taken out again before
 * the test returns.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sodium.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "WinServices.h"

namespace {

// Every test gets its own home: configuration, data and run folders under a fresh directory.
class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so this has to be a writable array and not a
    // pointer to a literal. The folder it makes is open to its owner alone.
    char tmpl[] = "/tmp/hm-services-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home = tmpl;
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    // Selects the file-backed store, whose files the tests below read and write directly.
    setenv("HARMORA_SECRET_STORE", "file", 1);
  }
  // The overload with an error_code does not throw, so a failed clean-up does not turn into a
  // failed test.
  void TearDown() override { { std::error_code ignored; std::filesystem::remove_all(home, ignored); } }
  // A file that cannot be opened gives an empty vector and no error, so callers check the size
  // before they index.
  std::vector<uint8_t> Slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  std::string home;
};

TEST_F(Services, RegistryRoundTripOfEveryKind) {
  HKEY k = nullptr;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vellora\\HM_Pro", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, DWORD(REG_CREATED_NEW_KEY));
  uint32_t dw = 0x12345678;
  uint64_t qw = 0x1122334455667788ull;
  const char sz[] = "声音 fonts";
  const uint8_t bin[5] = {0, 1, 2, 0xFF, 0};
  EXPECT_EQ(RegSetValueExA(k, "ToolPanelShow", 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&dw), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(k, "Big", 0, REG_QWORD, reinterpret_cast<const uint8_t*>(&qw), 8), ERROR_SUCCESS);
  // sizeof counts the terminating zero, which is stored with the text and therefore also counted
  // in the size a query answers.
  EXPECT_EQ(RegSetValueExA(k, "Path", 0, REG_SZ, reinterpret_cast<const uint8_t*>(sz), sizeof sz), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(k, "Login", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
  // A REG_DWORD has to be exactly four bytes long; three are refused.
  EXPECT_EQ(RegSetValueExA(k, "Bad", 0, REG_DWORD, bin, 3), ERROR_INVALID_PARAMETER);
  RegCloseKey(k);

  // The file holds exactly what was written, field by field.
  auto f = Slurp(home + "/config/harmora/user.reg");
  ASSERT_GE(f.size(), 12u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "HREG");
  EXPECT_EQ(f[4], 1);
  EXPECT_EQ(f[8], 3);  // SOFTWARE, SOFTWARE\Vellora and the key itself
  std::string text(f.begin(), f.end());
  size_t at = text.find("ToolPanelShow");
  ASSERT_NE(at, std::string::npos);
  // Skips the 13 letters of the name. The type follows at offset 0, the length at 4 and the data
  // at 8, lowest byte first, so 0x12345678 shows 0x78 at p[8] and 0x12 at p[11].
  const uint8_t* p = f.data() + at + 13;
  EXPECT_EQ(p[0], REG_DWORD);
  EXPECT_EQ(p[4], 4);
  EXPECT_EQ(p[8], 0x78);
  EXPECT_EQ(p[11], 0x12);

  // Key names match without regard to case, and so do value names: "path" below finds "Path". The
  // disposition tells that the key was opened and not made a second time.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\vellora\\hm_pro", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, DWORD(REG_OPENED_EXISTING_KEY));
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(k, "path", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(size, sizeof sz);
  char small[4];
  size = sizeof small;
  // The size goes in as the buffer's capacity and comes out as the size needed, also on
  // ERROR_MORE_DATA: 4 goes in and sizeof sz comes back, so a caller can retry with enough room.
  EXPECT_EQ(RegQueryValueExA(k, "Path", nullptr, &type, reinterpret_cast<uint8_t*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof sz);
  uint64_t q = 0;
  size = 8;
  EXPECT_EQ(RegQueryValueExA(k, "Big", nullptr, &type, reinterpret_cast<uint8_t*>(&q), &size), ERROR_SUCCESS);
  EXPECT_EQ(q, qw);
  EXPECT_EQ(type, DWORD(REG_QWORD));
  uint8_t b[8];
  size = sizeof b;
  EXPECT_EQ(RegQueryValueExA(k, "Login", nullptr, &type, b, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(b[3], 0xFF);
  EXPECT_EQ(RegDeleteValueA(k, "Login"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(k, "Login", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
  HKEY none;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Nobody", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
  // A path with a .. part gets an error of its own, distinct from that of a key which is merely
  // absent.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\..\\x", 0, KEY_READ, &none), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "SOFTWARE\\Vellora"), ERROR_ACCESS_DENIED);  // it has a sub-key
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "SOFTWARE\\Vellora\\HM_Pro"), ERROR_SUCCESS);
  struct stat st {};
  ASSERT_EQ(stat((home + "/config/harmora/user.reg").c_str(), &st), 0);
  // 077 masks the bits of group and others: mode 0600 leaves 0, while 0640 would leave 040 and
  // fail.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(Services, RegistryRefusesAValueNameItCouldNotStore) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vellora\\HM_Pro", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  uint32_t one = 1;
  ASSERT_EQ(RegSetValueExA(k, "Keep", 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&one), 4), ERROR_SUCCESS);
  // 16,383 characters is the Windows limit for a value name and must be accepted; 70,000 must not.
  // The value named Keep then shows that neither attempt spoiled the file.
  std::string longest(16383, 'n'), tooLong(70000, 'n');
  EXPECT_EQ(RegSetValueExA(k, longest.c_str(), 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&one), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(k, tooLong.c_str(), 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&one), 4),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(k);
  // The next start still reads every setting (the same file under another spelling is read afresh).
  setenv("XDG_CONFIG_HOME", (home + "/./config").c_str(), 1);
  HKEY r;
  DWORD type = 0, v = 0, size = 4;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vellora\\HM_Pro", 0, KEY_READ, &r), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(r, "Keep", nullptr, &type, reinterpret_cast<uint8_t*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);
  RegCloseKey(r);
}

TEST_F(Services, RegistryThatCouldNotWriteKeepsNothingItDidNotStore) {
  // The store's folder cannot be made: a file stands where it should be.
  mkdir((home + "/config").c_str(), 0700);
  // The temporary stream is closed at the end of the statement, so the file is on disk before the
  // next call. It blocks the folder even for root, whom permission bits would not stop.
  std::ofstream(home + "/config/harmora") << "in the way";
  HKEY k = nullptr;
  DWORD disp = 0;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vellora\\HM_Pro", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &k, &disp),
            ERROR_CANTWRITE);
  HKEY root = HKEY_CURRENT_USER;
  uint32_t one = 1;
  EXPECT_EQ(RegSetValueExA(root, "Loose", 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&one), 4), ERROR_CANTWRITE);
  DWORD size = 0;
  // The refused value must leave memory as well as disk, or the program would see a setting that
  // is gone at the next start.
  EXPECT_EQ(RegQueryValueExA(root, "Loose", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Once the way is clear, the key is still new to the program, which then writes its defaults.
  unlink((home + "/config/harmora").c_str());
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vellora\\HM_Pro", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &k, &disp),
            ERROR_SUCCESS);
  // Had the failed attempt left the key in memory, this would say that an existing key was opened.
  EXPECT_EQ(disp, DWORD(REG_CREATED_NEW_KEY));
  RegCloseKey(k);
}

TEST_F(Services, RegistryKeepsADamagedFileAside) {
  mkdir((home + "/config").c_str(), 0700);
  mkdir((home + "/config/harmora").c_str(), 0700);
  // The hex escape ends at g, which is no hex digit: the file holds the right four-letter mark, a
  // byte of value 1 and then letters that form no valid content.
  std::ofstream(home + "/config/harmora/machine.reg") << "HREG\x01garbage";
  HKEY k;
  // A damaged file counts as having no keys, so the caller gets an ordinary "not found" while the
  // file's content is kept under another name.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\JBridge", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  struct stat st {};
  EXPECT_EQ(stat((home + "/config/harmora/machine.reg.damaged").c_str(), &st), 0);
}

TEST_F(Services, FoldersFollowTheDesktopsVariables) {
  char path[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathA(0, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
  EXPECT_EQ(std::string(path), home + "/data");
  struct stat st {};
  // The data folder did not exist in the fresh home, so finding it shows that CSIDL_FLAG_CREATE
  // made it.
  EXPECT_EQ(stat(path, &st), 0);
  ASSERT_EQ(SHGetFolderPathA(0, CSIDL_APPDATA, nullptr, 0, path), S_OK);
  EXPECT_EQ(std::string(path), home + "/config");
  // The XDG rules have relative paths ignored, so the folder falls back to the default under the
  // user's home. Only the ending is compared, since that home differs between machines.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  ASSERT_EQ(SHGetFolderPathA(0, CSIDL_LOCAL_APPDATA, nullptr, 0, path), S_OK);
  EXPECT_NE(std::string(path).find("/.local/share"), std::string::npos);
  EXPECT_EQ(SHGetFolderPathA(0, 0x77, nullptr, 0, path), E_INVALIDARG);
}

// The library's primitives under the protected store, on RFC 8439's published vectors.
TEST(Crypto, KnownAnswers) {
  // sodium_init answers 0 the first time and 1 when already initialised; only a negative value is
  // a failure.
  ASSERT_GE(sodium_init(), 0);
  uint8_t key[32];
  const uint8_t pk[32] = {0x85, 0xd6, 0xbe, 0x78, 0x57, 0x55, 0x6d, 0x33, 0x7f, 0x44, 0x52, 0xfe, 0x42, 0xd5, 0x06, 0xa8,
                          0x01, 0x03, 0x80, 0x8a, 0xfb, 0x0d, 0xb2, 0xfd, 0x4a, 0xbf, 0xf6, 0xaf, 0x41, 0x49, 0xf5, 0x1b};
  const char* msg = "Cryptographic Forum Research Group";
  uint8_t tag[16];
  crypto_onetimeauth_poly1305(tag, reinterpret_cast<const uint8_t*>(msg), std::strlen(msg), pk);
  const uint8_t want[16] = {0xa8, 0x06, 0x1d, 0xc1, 0x30, 0x51, 0x36, 0xc6, 0xc2, 0x2b, 0x8b, 0xaf, 0x0c, 0x01, 0x27, 0xa9};
  EXPECT_EQ(std::memcmp(tag, want, 16), 0);

  for (int i = 0; i < 32; ++i) key[i] = uint8_t(i);
  const uint8_t nonce[12] = {0, 0, 0, 9, 0, 0, 0, 0x4a, 0, 0, 0, 0};
  uint8_t zero[16] = {0}, ks[16];
  // Encrypting zeros yields the bare key stream. The 1 is the block counter to start from, and
  // only the first four bytes are compared.
  crypto_stream_chacha20_ietf_xor_ic(ks, zero, 16, nonce, 1, key);
  const uint8_t block[4] = {0x10, 0xf1, 0xe7, 0xe4};
  EXPECT_EQ(std::memcmp(ks, block, 4), 0);

  for (int i = 0; i < 32; ++i) key[i] = uint8_t(0x80 + i);
  const uint8_t n2[12] = {0x07, 0, 0, 0, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47};
  const uint8_t aad[12] = {0x50, 0x51, 0x52, 0x53, 0xc0, 0xc1, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7};
  const char* plain =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be it.";
  size_t n = std::strlen(plain);
  std::vector<uint8_t> c(n), back(n);
  // The detached form keeps the tag apart, so the ciphertext is exactly as long as the text. The
  // tag is computed over the ciphertext and the associated data, which is why comparing it and two
  // bytes is enough.
  crypto_aead_chacha20poly1305_ietf_encrypt_detached(c.data(), tag, nullptr, reinterpret_cast<const uint8_t*>(plain),
                                                     n, aad, 12, nullptr, n2, key);
  const uint8_t wantTag[16] = {0x1a, 0xe1, 0x0b, 0x59, 0x4f, 0x09, 0xe2, 0x6a, 0x7e, 0x90, 0x2e, 0xcb, 0xd0, 0x60, 0x06, 0x91};
  EXPECT_EQ(std::memcmp(tag, wantTag, 16), 0);
  EXPECT_EQ(c[0], 0xd3);
  EXPECT_EQ(c[1], 0x1a);
  EXPECT_EQ(crypto_aead_chacha20poly1305_ietf_decrypt_detached(back.data(), nullptr, c.data(), n, tag, aad, 12, n2, key), 0);
  EXPECT_EQ(std::string(back.begin(), back.end()), plain);
  // One changed bit under an unchanged tag has to make the decryption fail.
  c[5] ^= 1;
  EXPECT_NE(crypto_aead_chacha20poly1305_ietf_decrypt_detached(back.data(), nullptr, c.data(), n, tag, aad, 12, n2, key), 0);
}

// A key and a sealed "login" secret ("user\0p@ssw0rd") written by the store's first version,
// with its own cipher code: files sealed then must still open.
const uint8_t kOldKey[32] = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xab, 0xac, 0xad, 0xae, 0xaf,
                             0xb0, 0xb1, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xbb, 0xbc, 0xbd, 0xbe, 0xbf};
// The tests below take it apart as a 4-byte mark, a 12-byte nonce, a 4-byte length, the sealed
// bytes and a 16-byte tag: 50 bytes for a secret of 14. It opens only together with kOldKey and
// under the name "login".
const uint8_t kOldSealed[] = {
    0x48, 0x50, 0x53, 0x31, 0x4f, 0x72, 0x4f, 0x05, 0x88, 0xc0, 0x64, 0x6a, 0x9c, 0xac, 0x95, 0x5d, 0x0e, 0x00,
    0x00, 0x00, 0x42, 0x55, 0x1e, 0xde, 0x24, 0x7f, 0x79, 0xcc, 0x93, 0xe2, 0xa4, 0x75, 0xb9, 0x8b, 0x51, 0xe6,
    0xe4, 0x2e, 0x2c, 0x0c, 0x3f, 0x94, 0x86, 0x38, 0x61, 0x18, 0xbc, 0xe7, 0x50, 0xa4};

TEST_F(Services, ProtectedStoreOpensAFileSealedByItsFirstVersionAndRefusesAnyFlippedBit) {
  std::string folder = home + "/data/harmora/secrets";
  std::filesystem::create_directories(folder);
  chmod(folder.c_str(), 0700);
  // Truncates first, so each call replaces the whole file, which is closed again when the
  // statement ends.
  auto put = [&](const std::string& path, const uint8_t* d, size_t n) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(d), std::streamsize(n));
  };
  put(folder + "/key", kOldKey, sizeof kOldKey);
  // The file is named after the secret, each byte written as two hex digits: l, o, g, i, n give
  // 6c, 6f, 67, 69, 6e. The name "logio" further down differs in the last byte alone.
  std::string file = folder + "/6c6f67696e.sec";
  put(file, kOldSealed, sizeof kOldSealed);
  // The size is 14: four letters, the zero inside, eight more characters and the terminator.
  // strlen would stop after four, so sizeof is used throughout.
  const char secret[] = "user\0p@ssw0rd";
  char out[64] = {0};
  ASSERT_EQ(ProtectedStoreRead("login", out, sizeof out), int(sizeof secret));
  EXPECT_EQ(std::memcmp(out, secret, sizeof secret), 0);
  // One bit anywhere, in the nonce, the length, the sealed bytes or the tag, and it is refused.
  for (size_t byte = 4; byte < sizeof kOldSealed; ++byte) {
    // Starts from an intact copy each time, so just one bit differs. The bit moves along with the
    // byte: byte 4 flips bit 4, byte 8 flips bit 0. The loop begins after the 4-byte mark.
    std::vector<uint8_t> bad(kOldSealed, kOldSealed + sizeof kOldSealed);
    bad[byte] ^= uint8_t(1u << (byte % 8));
    put(file, bad.data(), bad.size());
    EXPECT_EQ(ProtectedStoreRead("login", out, sizeof out), -1) << "bit " << byte % 8 << " of byte " << byte;
  }
  // Under another name (the associated data) the same bytes do not open either.
  put(file, kOldSealed, sizeof kOldSealed);
  put(folder + "/6c6f67696f.sec", kOldSealed, sizeof kOldSealed);
  EXPECT_EQ(ProtectedStoreRead("logio", out, sizeof out), -1);
  // The right name still opens, so the refusals before it did no harm to the key or the store.
  EXPECT_EQ(ProtectedStoreRead("login", out, sizeof out), int(sizeof secret));
  // What the store seals now opens with the same construction under the same key.
  ASSERT_EQ(ProtectedStoreWrite("login", secret, sizeof secret), 1);
  std::vector<uint8_t> now = Slurp(file);
  ASSERT_EQ(now.size(), sizeof kOldSealed);
  EXPECT_NE(std::memcmp(now.data() + 4, kOldSealed + 4, 12), 0) << "a fresh nonce for every seal";
  uint8_t plain[sizeof secret];
  // Opens the new file without the store's help: the nonce is at 4, the sealed bytes at 20 and the
  // tag at 20 + 14 = 34, with the five letters of the name as associated data. Success with
  // kOldKey also shows that the store kept using the key it found.
  ASSERT_EQ(crypto_aead_chacha20poly1305_ietf_decrypt_detached(plain, nullptr, now.data() + 20, sizeof secret,
                                                               now.data() + 20 + sizeof secret,
                                                               reinterpret_cast<const uint8_t*>("login"), 5,
                                                               now.data() + 4, kOldKey),
            0);
  EXPECT_EQ(std::memcmp(plain, secret, sizeof secret), 0);
  EXPECT_EQ(std::string(now.begin(), now.end()).find("p@ss"), std::string::npos);
}

TEST_F(Services, ProtectedStoreSealsTheSecretInAPrivateFile) {
  EXPECT_STREQ(ProtectedStoreKind(), "file");
  const char secret[] = "user\0p@ssw0rd";
  ASSERT_EQ(ProtectedStoreWrite("login", secret, sizeof secret), 1);
  char out[64] = {0};
  EXPECT_EQ(ProtectedStoreRead("login", out, sizeof out), int(sizeof secret));
  EXPECT_EQ(std::memcmp(out, secret, sizeof secret), 0);
  // Not in clear on disk, and only the user may read the folder.
  std::string folder = home + "/data/harmora/secrets";
  std::string file = folder + "/6c6f67696e.sec";
  auto bytes = Slurp(file);
  // The sum is 4 + 12 + 4 + 14 + 16 = 50: nothing but the secret varies in length, and it is not
  // padded.
  ASSERT_EQ(bytes.size(), 4 + 12 + 4 + sizeof secret + 16);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "HPS1");
  // Byte 16 comes right after the mark and the nonce and is the lowest byte of the length, which
  // is enough to hold 14.
  EXPECT_EQ(bytes[16], sizeof secret);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("p@ss"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  // A changed byte is noticed; a short read answers the full size.
  bytes[22] ^= 0x40;
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  EXPECT_EQ(ProtectedStoreRead("login", out, sizeof out), -1);
  ASSERT_EQ(ProtectedStoreWrite("login", "abcdef", 6), 1);
  // The buffer takes two bytes but the answer is 6, so a result greater than the buffer tells the
  // caller that the secret was cut.
  EXPECT_EQ(ProtectedStoreRead("login", out, 2), 6);
  EXPECT_EQ(ProtectedStoreDelete("login"), 1);
  EXPECT_EQ(ProtectedStoreRead("login", out, sizeof out), -1);
  EXPECT_EQ(ProtectedStoreWrite("", "x", 1), 0);
}

TEST_F(Services, SingleInstanceHandsThePathOver) {
  HWND w = CreateMessageWindow();
  // 1 means this start is the first, 0 that another holds the name and -1 that the name is
  // refused. The window and message given here are how the first learns of a path handed over
  // later.
  ASSERT_EQ(SingleInstanceAcquire("HM_Pro", w, WM_USER + 9), 1);
  // A second start, as another process.
  pid_t pid = fork();
  // The child leaves through _exit, so the test framework's clean-up and any buffered output do
  // not run twice. The parent cannot see a failed EXPECT in the child, so the result travels in
  // the exit code.
  if (pid == 0) {
    int first = SingleInstanceAcquire("HM_Pro", 0, 0);
    int handed = SingleInstanceHandOver("HM_Pro", "/home/u/歌.hpj");
    _exit(first == 0 && handed == 1 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(WaitForMessage(w, 2000));
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 9);
  char path[300];
  // The length is in UTF-8 bytes without the terminator, so 歌 counts as three.
  EXPECT_EQ(SingleInstanceTakePath(path, sizeof path), int(std::strlen("/home/u/歌.hpj")));
  EXPECT_STREQ(path, "/home/u/歌.hpj");
  // Taking a path uses it up; with none waiting the answer is -1.
  EXPECT_EQ(SingleInstanceTakePath(path, sizeof path), -1);
  SingleInstanceRelease();
  // Once released, the next start is the first again; names that could leave the folder are refused.
  EXPECT_EQ(SingleInstanceAcquire("HM_Pro", w, WM_USER + 9), 1);
  SingleInstanceRelease();
  EXPECT_EQ(SingleInstanceAcquire("../x", w, 1), -1);
  // With the name released nobody listens any more, and the hand-over says so with 0.
  EXPECT_EQ(SingleInstanceHandOver("HM_Pro", "/nobody/listens"), 0);
  DestroyMessageWindow(w);
}

TEST_F(Services, SingleInstanceHasOneFirstAmongStartsAtOnce) {
  // Starts that check at the same moment must still agree on one first; a race is looked
  // for over many rounds.
#if defined(__SANITIZE_THREAD__)
  const int kRounds = 5, kStarts = 6;  // forks are slow under the race checker
#else
  // Both constants are needed in either branch: rounds give a race its chances, while starts
  // decide how many processes compete in one.
  const int kRounds = 100, kStarts = 6;
#endif
  int rounds = 0, wrong = 0;
  for (int round = 0; round < kRounds; ++round, ++rounds) {
    // Three pipes act as gates. The first holds the children until all have been forked, the
    // second brings back one byte from each, and the third keeps them alive until all have
    // answered. Without the last, the first start could exit early and free the name, and a later
    // one would rightly become first too.
    int go[2], answers[2], hold[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(answers), 0);
    ASSERT_EQ(pipe(hold), 0);
    for (int i = 0; i < kStarts; ++i) {
      if (fork() == 0) {
        // A read sees the end of a pipe only when every write end is closed. Each child therefore
        // drops its inherited copies, or the parent's close would release nobody.
        close(go[1]);
        close(hold[1]);
        char c;
        (void)!read(go[0], &c, 1);
        // Shifts the answers -1, 0 and 1 to the characters 0, 1 and 2, so a '2' read below stands
        // for a first.
        char r = char('1' + SingleInstanceAcquire("HM_Pro", 0, 0));
        (void)!write(answers[1], &r, 1);
        (void)!read(hold[0], &c, 1);  // stays until every start has answered
        _exit(0);
      }
    }
    close(go[0]);
    close(hold[0]);
    close(go[1]);  // all go at once
    int firsts = 0;
    for (int i = 0; i < kStarts; ++i) {
      char r = 0;
      ASSERT_EQ(read(answers[0], &r, 1), 1);
      if (r == '2') ++firsts;
    }
    close(hold[1]);
    // Collects children until none is left, so no process of this round still holds the name when
    // the next one begins.
    while (wait(nullptr) > 0) {
    }
    close(answers[0]);
    close(answers[1]);
    // No first at all is as wrong as two of them.
    if (firsts != 1) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << "of " << rounds << " rounds";
}

TEST_F(Services, SingleInstanceRefusesAnOversizedLengthBeforeTakingMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space limit does not go with a sanitizer";
#endif
  // The parent waits for one byte on this pipe before it connects, so the socket is already there.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The first start runs in a process whose memory is bounded, as a machine's is.
  pid_t pid = fork();
  if (pid == 0) {
    // Limits the child's address space to 1 GiB. Taking memory for the announced length would fail
    // there, and the child would not get as far as its good exit.
    rlimit lim{size_t(1) << 30, size_t(1) << 30};
    setrlimit(RLIMIT_AS, &lim);
    HWND w = CreateMessageWindow();
    if (SingleInstanceAcquire("HM_Pro", w, WM_USER + 9) != 1) _exit(2);
    (void)!write(ready[1], "r", 1);
    bool got = WaitForMessage(w, 5000);
    char path[64];
    // Success needs the three bytes of "/ok" as the path taken, so a message caused by the broken
    // announcement would fail here. Exit code 2, above, separates a failed start from this.
    _exit(got && SingleInstanceTakePath(path, sizeof path) == 3 && std::strcmp(path, "/ok") == 0 ? 0 : 1);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // A peer announces 4 GB and hangs up.
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string sock = home + "/harmora-" + std::to_string(getuid()) + "/HM_Pro.sock";
  // The buffer in sockaddr_un holds 108 bytes on Linux. The home is 23 characters long, so with a
  // four-digit user number the whole path comes to 48.
  std::strcpy(a.sun_path, sock.c_str());
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // In either byte order this is over 4,000,000,000, nearly four times what the child may take.
  const uint8_t huge[4] = {0xF0, 0xFF, 0xFF, 0xFF};
  // With MSG_NOSIGNAL a connection already closed gives an error here, where a SIGPIPE would end
  // the whole test program.
  ASSERT_EQ(send(s, huge, 4, MSG_NOSIGNAL), 4);
  close(s);
  // The same listener has to serve a proper start after the broken one.
  EXPECT_EQ(SingleInstanceHandOver("HM_Pro", "/ok"), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(ready[0]);
  close(ready[1]);
}

TEST(MediaTimer, PostsItsTicksUntilKilled) {
  HWND w = CreateMessageWindow();
  struct Ctx {
    HWND w;
    std::atomic<int> n{0};
  } ctx{w};
  // The callback gets its context as an integer and may run beside the test's own loop, hence the
  // atomic counter. Each call counts once and posts once, so the two numbers can be compared at
  // the end.
  auto cb = [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* c = reinterpret_cast<Ctx*>(user);
    ++c->n;
    PostMessageA(c->w, 0x515, 0, 0);
  };
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  UINT id = timeSetEvent(5, 1, cb, reinterpret_cast<DWORD_PTR>(&ctx), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  // Waits for four ticks, but at most 200 rounds of 5 ms, so a timer that never fires fails the
  // test instead of hanging it.
  for (int i = 0; i < 200 && ctx.n < 4; ++i) Sleep(5);
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  // Read only after the kill has returned. The pause that follows is six periods long, so a timer
  // still running would move the count.
  int after = ctx.n;
  Sleep(30);
  EXPECT_EQ(ctx.n, after);
  EXPECT_GE(after, 4);
  MSG m;
  int posted = 0;
  while (PeekMessageA(&m, w, 0, 0, PM_REMOVE)) posted += m.message == 0x515;
  EXPECT_EQ(posted, after);
  // The id is used up by the first kill, and a second one is refused.
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
  // A period of 0 is below the minimum; the answer 0 stands for "no timer".
  EXPECT_EQ(timeSetEvent(0, 1, cb, 0, TIME_PERIODIC), 0u);
  timeEndPeriod(1);
  DestroyMessageWindow(w);
}

TEST(MediaTimer, TellsThePeriodsATimerMayHave) {
  TIMECAPS caps{};
  ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
  EXPECT_EQ(caps.wPeriodMin, 1u);
  EXPECT_EQ(caps.wPeriodMax, 1000000u);
  // The shortest and the longest period start a timer; one past them does not.
  auto cb = [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {};
  for (UINT period : {caps.wPeriodMin, caps.wPeriodMax}) {
    UINT id = timeSetEvent(period, caps.wPeriodMin, cb, 0, TIME_ONESHOT);
    EXPECT_NE(id, 0u) << period;
    // The result is not checked, because the 1 ms one-shot may already have fired. The long one,
    // nearly 17 minutes, is surely still waiting and must not outlive the test.
    timeKillEvent(id);
  }
  EXPECT_EQ(timeSetEvent(caps.wPeriodMax + 1, 1, cb, 0, TIME_PERIODIC), 0u);
  // No record, or a record of another size, is refused and left alone.
  TIMECAPS other{7, 7};
  EXPECT_EQ(timeGetDevCaps(nullptr, sizeof other), TIMERR_NOCANDO);
  EXPECT_EQ(timeGetDevCaps(&other, sizeof other - 1), TIMERR_NOCANDO);
  // The value 7 was put in beforehand, so finding it again shows that the refused call wrote
  // nothing here.
  EXPECT_EQ(other.wPeriodMin, 7u);
}

TEST_F(Services, OnlyWebAddressesAndExistingFilesOpen) {
  // A target passes as an http or https address, in any case of letters, or as a path that exists.
  // The refused addresses lack a host, begin it with a dash, name a user, or hold a space or a
  // quote, characters that could mean something else on a command line.
  struct Case {
    const char* target;
    int ok;
  } cases[] = {
      {"https://www.example.com/page?id=3", 1},
      {"http://example.com:8080/", 1},
      {"HTTPS://EXAMPLE.COM", 1},
      {"ftp://example.com/", 0},
      {"javascript:alert(1)", 0},
      {"https://", 0},
      {"https://exa mple.com", 0},
      {"https://example.com/\"; rm -rf ~", 0},
      {"https://user@example.com/", 0},
      {"https://-option", 0},
      {"file:///etc/passwd", 0},
      {"--help", 0},
      {"/no/such/file", 0},
      {"/tmp", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOpenableTarget(c.target), c.ok) << c.target;
  std::vector<std::string> opened;
  // Records the target instead of starting a browser; its 1 reports success. It receives the
  // address of the local vector, so it is taken out again below while that still exists.
  SetShellLauncher(
      [](const char* t, void* ctx) {
        static_cast<std::vector<std::string>*>(ctx)->push_back(t);
        return 1;
      },
      &opened);
  // As in Windows, a result above 32 means success and smaller values are error codes.
  EXPECT_GT(ShellExecuteA(0, "open", "https://example.com/help", nullptr, nullptr, 1), 32);
  EXPECT_EQ(ShellExecuteA(0, "print", "https://example.com/help", nullptr, nullptr, 1), SE_ERR_NOASSOC);
  // Extra parameters are refused even beside a good address, so nothing but the target itself gets
  // to the launcher.
  EXPECT_EQ(ShellExecuteA(0, nullptr, "https://example.com/", "--extra", nullptr, 1), SE_ERR_ACCESSDENIED);
  EXPECT_EQ(ShellExecuteA(0, nullptr, "/no/such/manual.chm", nullptr, nullptr, 1), SE_ERR_FNF);
  std::string file = home + "/manual.txt";
  std::ofstream(file) << "x";
  EXPECT_GT(ShellExecuteA(0, nullptr, file.c_str(), nullptr, nullptr, 3), 32);
  SetShellLauncher(nullptr, nullptr);
  // Two of the five calls were to succeed; the count shows that the refused ones never reached the
  // launcher.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], file);
}

TEST_F(Services, TheWebOpenerOpensWebAddressesAndNothingElse) {
  std::string file = home + "/page.html";
  std::ofstream(file) << "<html></html>";
  std::vector<std::string> opened;
  SetShellLauncher(
      [](const char* t, void* ctx) {
        static_cast<std::vector<std::string>*>(ctx)->push_back(t);
        return 1;
      },
      &opened);
  struct Case {
    std::string target;
    bool opens;
  } cases[] = {
      {"http://127.0.0.1:12072/agreement.html", true},
      {"https://example.com/help/video.html", true},
      {file, false},  // a file that exists is no web address
      {"/tmp", false},
      {"file://" + file, false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"https://exa mple.com", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // Compared after the call, this tells that an opening row launches exactly once and a refused
    // row not at all.
    size_t before = opened.size();
    intptr_t r = OpenWebAddress(0, c.target.c_str());
    EXPECT_EQ(r > 32, c.opens) << c.target;
    if (!c.opens) {
      EXPECT_EQ(r, SE_ERR_ACCESSDENIED) << c.target;
    }
    EXPECT_EQ(opened.size(), before + (c.opens ? 1 : 0)) << c.target;
  }
  EXPECT_EQ(OpenWebAddress(0, nullptr), SE_ERR_ACCESSDENIED);
  // A browser that does not start is said so.
  SetShellLauncher([](const char*, void*) { return 0; }, nullptr);
  EXPECT_EQ(OpenWebAddress(0, "https://example.com/"), SE_ERR_NOASSOC);
  SetShellLauncher(nullptr, nullptr);
  // Counts the two opening rows alone: the launcher that answers 0 records nothing.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "http://127.0.0.1:12072/agreement.html");
}

TEST(Events, AutoResetAndTimeOut) {
  // The 0 asks for automatic reset and the 1 for an event that starts out set. The first wait
  // succeeds and resets it, so the second runs into its time limit.
  HANDLE e = CreateEventA(nullptr, 0, 1, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 10), WAIT_TIMEOUT);
  std::thread t([e] {
    Sleep(5);
    SetEvent(e);
  });
  EXPECT_EQ(WaitForSingleObject(e, 2000), WAIT_OBJECT_0);
  // Joined before the handle is closed, so the thread cannot set an event that no longer exists.
  t.join();
  EXPECT_TRUE(CloseHandle(e));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

TEST_F(Services, WideRegistryNamesReachTheSameValuesWithTheirBytesUnchanged) {
  HKEY k = nullptr;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Vellora\\HM_Pro", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &k, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, DWORD(REG_CREATED_NEW_KEY));
  // An 8-bit text of odd length goes in through the wide call as the same bytes.
  const char ansi[] = "Pro default";
  // The W in the call concerns the name. The data is taken as raw bytes with its size in bytes,
  // even for REG_SZ, so 8-bit text is stored without conversion.
  ASSERT_EQ(RegSetValueExW(k, u"FontName", 0, REG_SZ, reinterpret_cast<const uint8_t*>(ansi), sizeof ansi),
            ERROR_SUCCESS);
  const char16_t wide[] = u"/home/歌/工程.hpj";
  ASSERT_EQ(RegSetValueExW(k, u"RecentProject1", 0, REG_SZ, reinterpret_cast<const uint8_t*>(wide), sizeof wide),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(k), ERROR_SUCCESS);

  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\vellora\\hm_pro", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &k, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, DWORD(REG_OPENED_EXISTING_KEY));
  uint8_t buf[260];
  DWORD type = 0, size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k, "FontName", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(size, DWORD(sizeof ansi));
  EXPECT_EQ(std::memcmp(buf, ansi, sizeof ansi), 0);
  // The last query left 12 in size, the length of the text it read, so the full capacity has to be
  // set again before the next one.
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(k, u"RecentProject1", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, DWORD(sizeof wide));
  EXPECT_EQ(std::memcmp(buf, wide, sizeof wide), 0);
  // Asking without a buffer answers the size; a short buffer answers ERROR_MORE_DATA.
  size = 0;
  EXPECT_EQ(RegQueryValueExW(k, u"RecentProject1", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, DWORD(sizeof wide));
  size = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"RecentProject1", nullptr, nullptr, buf, &size), ERROR_MORE_DATA);
  // Deleting matches names without regard to case too: the capitals remove RecentProject1, which
  // the next two calls no longer find.
  EXPECT_EQ(RegDeleteValueW(k, u"RECENTPROJECT1"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(k, u"RecentProject1", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(k, u"RecentProject1"), ERROR_FILE_NOT_FOUND);
  // A lone surrogate in a name stands for U+FFFD, the same name each time.
  const char16_t lone[] = {u'x', char16_t(0xD800), 0};
  uint32_t one = 1;
  EXPECT_EQ(RegSetValueExW(k, lone, 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&one), 4), ERROR_SUCCESS);
  size = 4;
  // EF BF BD is U+FFFD in UTF-8, so the 8-bit call finds the value that was stored under the lone
  // surrogate.
  EXPECT_EQ(RegQueryValueExA(k, "x\xEF\xBF\xBD", nullptr, nullptr, buf, &size), ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST_F(Services, ProtectedDataOpensOnlyUnderItsOwnUnchangedKey) {
  const uint8_t secret[] = {5, 'a', 'l', 'i', 'c', 'e', 0, 0xFF};
  // DATA_BLOB has no const pointer, hence the cast.
  DATA_BLOB in{sizeof secret, const_cast<uint8_t*>(secret)}, sealed{}, opened{};
  ASSERT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed));
  // Sealing adds a fixed 32 bytes, so these 8 become 40 and the loop below runs 40 times.
  EXPECT_EQ(sealed.cbData, sizeof secret + 32);
  // The plain bytes are nowhere in the sealed ones.
  std::string s(reinterpret_cast<char*>(sealed.pbData), sealed.cbData);
  EXPECT_EQ(s.find("alice"), std::string::npos);
  ASSERT_TRUE(CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, 0, &opened));
  ASSERT_EQ(opened.cbData, sizeof secret);
  EXPECT_EQ(std::memcmp(opened.pbData, secret, sizeof secret), 0);
  // The call allocates the buffer it answers with, and the caller has to give each one back
  // through LocalFree.
  LocalFree(opened.pbData);
  // Two seals of the same bytes differ (a fresh nonce each).
  DATA_BLOB again{};
  ASSERT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &again));
  EXPECT_NE(std::memcmp(again.pbData, sealed.pbData, sealed.cbData), 0);
  LocalFree(again.pbData);
  // Every flipped bit is refused.
  for (DWORD i = 0; i < sealed.cbData; ++i) {
    sealed.pbData[i] ^= 0x10;
    DATA_BLOB o{};
    EXPECT_FALSE(CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, 0, &o)) << "byte " << i;
    // A second XOR with the same bit restores the byte, so each round tests one change alone, and
    // the blob is whole again for the checks that follow.
    sealed.pbData[i] ^= 0x10;
  }
  // Twenty bytes are fewer than the 32 that even an empty secret takes, so such a blob cannot be
  // complete.
  DATA_BLOB shortBlob{20, sealed.pbData}, o{};
  EXPECT_FALSE(CryptUnprotectData(&shortBlob, nullptr, nullptr, nullptr, nullptr, 0, &o));
  // Under another key (the user's key replaced) the bytes do not open.
  ASSERT_EQ(ProtectedStoreDelete("data-protection-key"), 1);
  EXPECT_FALSE(CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, 0, &o));
  // Sealing again makes the store create a new key. The old blob is thus refused twice for
  // different reasons: first while there was no key, then under the wrong one.
  DATA_BLOB fresh{};
  ASSERT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &fresh));
  EXPECT_FALSE(CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, 0, &o));
  ASSERT_TRUE(CryptUnprotectData(&fresh, nullptr, nullptr, nullptr, nullptr, 0, &o));
  LocalFree(o.pbData);
  LocalFree(fresh.pbData);
  LocalFree(sealed.pbData);
  // Nothing at all seals to a 32-byte value that opens to nothing.
  DATA_BLOB empty{0, nullptr}, e{}, back{};
  ASSERT_TRUE(CryptProtectData(&empty, nullptr, nullptr, nullptr, nullptr, 0, &e));
  ASSERT_TRUE(CryptUnprotectData(&e, nullptr, nullptr, nullptr, nullptr, 0, &back));
  EXPECT_EQ(back.cbData, 0u);
  LocalFree(back.pbData);
  LocalFree(e.pbData);
}

TEST_F(Services, CopyFileKeepsTheSourcesBytesModeAndLastWriteTime) {
  std::string src = home + "/uflid.jst", dst = home + "/copy.jst";
  // The explicit length of 14 keeps the zero after the nine letters; without it the string would
  // end there.
  std::ofstream(src, std::ios::binary) << std::string("catalogue\0data", 14);
  chmod(src.c_str(), 0640);
  // The first entry is the access time and the second the last write. The odd nanoseconds reveal a
  // copy that keeps whole seconds only.
  const timespec t[2] = {{1500000000, 0}, {1600000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, src.c_str(), t, 0), 0);
  std::ofstream(dst) << "older and longer content";
  // The last argument, 1, forbids replacing an existing file. The target's 24 bytes have to
  // survive the refusal.
  EXPECT_FALSE(CopyFileA(src.c_str(), dst.c_str(), 1));
  EXPECT_EQ(Slurp(dst).size(), 24u);
  ASSERT_TRUE(CopyFileA(src.c_str(), dst.c_str(), 0));
  // The older content was longer, 24 bytes against 14, so equality also shows that no tail of it
  // was left.
  EXPECT_EQ(Slurp(dst), Slurp(src));
  struct stat a {}, b {};
  ASSERT_EQ(stat(src.c_str(), &a), 0);
  ASSERT_EQ(stat(dst.c_str(), &b), 0);
  EXPECT_EQ(b.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(b.st_mtim.tv_nsec, 123456789);
  // The exact mode is expected whatever the umask, which would otherwise take bits away from a new
  // file.
  EXPECT_EQ(b.st_mode & 07777, 0640u);
  EXPECT_FALSE(CopyFileA((home + "/missing").c_str(), dst.c_str(), 0));
  EXPECT_FALSE(CopyFileA(home.c_str(), (home + "/folder-copy").c_str(), 0));
  EXPECT_FALSE(CopyFileA(src.c_str(), (home + "/no/such/folder/x").c_str(), 0));
  // The refused copy of a folder must leave no empty target behind.
  EXPECT_FALSE(std::filesystem::exists(home + "/folder-copy"));
}

}  // namespace
