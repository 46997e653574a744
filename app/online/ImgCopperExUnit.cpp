#include "ImgCopperExUnit.h"

#include <filesystem>
#include <fstream>

#include "Text.h"

namespace fs = std::filesystem;

TThreadMusciCover* g_pCoverThread = nullptr;

namespace {

std::string Utf8Of(const UnicodeString& s) { return vcl::ToUtf8(s); }

bool SameBytes(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  return std::equal(std::istreambuf_iterator<char>(fa), {}, std::istreambuf_iterator<char>(fb));
}

}  // namespace

bool SniffImageFile(TStream* stream, UnicodeString& path, bool rename) {
  if (!stream) return false;
  uint8_t head[2] = {};
  stream->SetPosition(0);
  if (stream->Read(head, 2) != 2) return false;
  const uint16_t magic = uint16_t(head[0] | head[1] << 8);
  const char16_t* ext = magic == 0x4D42 ? u".bmp" : magic == 0x5089 ? u".png" : magic == 0xD8FF ? u".jpg" : nullptr;
  if (!ext) return false;
  if (!rename) return true;
  // The extension of the file's own name, never a dot of a folder above it.
  size_t slash = path.find_last_of(u"/\\"), dot = path.rfind(u'.');
  size_t base = slash == UnicodeString::npos ? 0 : slash + 1;
  bool hasExt = dot != UnicodeString::npos && dot >= base;
  if (hasExt && path.substr(dot) == ext) return true;
  UnicodeString name = path.substr(base, hasExt ? dot - base : UnicodeString::npos);
  // The copy goes where nothing of the user's lies, under a name of its own there.
  std::error_code ec;
  const UnicodeString folder = UserDataFolder + u"temp/";
  fs::create_directories(Utf8Of(folder), ec);
  const std::string source = Utf8Of(path);
  for (int n = 0; n < 1000; ++n) {
    UnicodeString copy = folder + name + (n ? u"-" + vcl::FromUtf8(std::to_string(n)) : UnicodeString()) + ext;
    std::string target = Utf8Of(copy);
    if (fs::exists(target, ec)) {
      if (!SameBytes(source, target)) continue;
      path = copy;  // this very picture, copied before
      return true;
    }
    if (!fs::copy_file(source, target, ec)) return false;
    path = copy;
    return true;
  }
  return false;
}

TThreadMusciCover::TThreadMusciCover(bool createSuspended, HWND uploadWindow) : FWindow(uploadWindow) {
  FRequest = ServiceWebAddress() + "/index.php/Client/getUserMusicCover/userId/" + std::to_string(UserAccount.userId);
  if (!createSuspended) Start();
}

void TThreadMusciCover::Execute() {
  TStringStream reply;
  UnicodeString file = u"tmp";
  if (DownloadUrlToFile(vcl::FromUtf8(FRequest), u"MusicCover/", file, &reply, true, DOWNLOAD_ID_COVER) != 0) return;
  UnicodeString address = reply.DataString();
  while (!address.empty() && (address.back() == u'\n' || address.back() == u'\r' || address.back() == u' '))
    address.pop_back();
  if (address.size() < 2 || Terminated()) return;
  // The layer writes a temporary file and replaces the last cover only with a complete one.
  UnicodeString cover = u"MusicCover";
  if (DownloadUrlToFile(address, u"MusicCover/", cover, nullptr, false, DOWNLOAD_ID_COVER) != 0 || Terminated()) return;
  PostMessage(FWindow, UM_COVER_DOWNLOADED, 0, 0);
}

void StopCoverThread() {
  if (!g_pCoverThread) return;
  g_pCoverThread->Terminate();
  // A download that registers just after the cancel is cancelled on the next round.
  while (!g_pCoverThread->Finished() && g_pCoverThread->Started()) {
    CancelDownload(DOWNLOAD_ID_COVER);
    Sleep(5);
  }
  g_pCoverThread->WaitFor();
  delete g_pCoverThread;
  g_pCoverThread = nullptr;
}
