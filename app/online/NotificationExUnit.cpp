/*
 * Runs blocking downloads and keeps a shared, locked list of the transfers under way, so that
 * another thread can abort them by id. The callback adds its transfer to the list when binding
 * starts and takes it out when binding stops. The picture helper works on the finished file, going
 * by its first bytes and not its name. The two controls share one click path: open the address,
 * then close the form if asked.
 */
#include "NotificationExUnit.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One running download: its transfer, its id, and the callback that registered it, so that a
// download's stop removes its own entry and never another's of the same id.
struct tagBingdingWhere {
  // Carries a reference added in OnStartBinding and given back in OnStopBinding.
  IBinding* binding;
  int32_t downloadId;
  const CBindCBHttpCallback* owner;
};

std::mutex g_registryLock;
// Made on first use; callers hold g_registryLock for as long as they use the returned list.
std::vector<tagBingdingWhere>& Registry() {
  static std::vector<tagBingdingWhere> entries;
  return entries;
}

std::string Utf8Path(const UnicodeString& s) { return vcl::ToUtf8(s); }

UnicodeString SlashFolder(UnicodeString folder) {
  for (char16_t& c : folder)
    if (c == u'\\') c = u'/';
  return folder;
}

// The address opened by a click: web addresses only, never a local file a notice names.
void OpenAddress(TControl* c, const UnicodeString& url) {
  HWND owner = 0;
  if (TWinControl* p = c->Parent()) owner = p->Handle();
  OpenWebAddressOf(owner, vcl::ToUtf8(url));
}

void CloseContainingForm(TControl* c) {
  if (TCustomForm* f = GetParentForm(c)) f->Close();
}

}  // namespace

HRESULT CBindCBHttpCallback::QueryInterface(REFIID, void** object) {
  if (object) *object = nullptr;
  return E_NOTIMPL;
}

HRESULT CBindCBHttpCallback::OnStartBinding(DWORD, IBinding* binding) {
  if (!binding) return S_OK;
  // The reference keeps the transfer alive while it is listed, so CancelDownload can call it from
  // another thread.
  binding->AddRef();
  std::lock_guard<std::mutex> g(g_registryLock);
  Registry().push_back({binding, FDownloadId, this});
  return S_OK;
}

HRESULT CBindCBHttpCallback::OnStopBinding(HRESULT, const WCHAR*) {
  IBinding* released = nullptr;
  {
    std::lock_guard<std::mutex> g(g_registryLock);
    auto& r = Registry();
    for (auto it = r.begin(); it != r.end(); ++it)
      if (it->owner == this) {
        released = it->binding;
        r.erase(it);
        break;
      }
  }
  // Released after the lock is dropped, so no transfer code runs under it. The entry is already
  // gone, and CancelDownload can no longer reach the pointer.
  if (released) released->Release();
  return S_OK;
}

void CancelDownload(int32_t downloadId) {
  // Held through Abort, so a stop on the downloading thread cannot release the binding in the
  // middle. The lock is not recursive: Abort must not call OnStopBinding on this same thread.
  std::lock_guard<std::mutex> g(g_registryLock);
  for (const tagBingdingWhere& e : Registry())
    if (e.downloadId == downloadId && e.binding) e.binding->Abort();
}

int RunningDownloads(int32_t downloadId) {
  std::lock_guard<std::mutex> g(g_registryLock);
  int n = 0;
  for (const tagBingdingWhere& e : Registry()) n += e.downloadId == downloadId;
  return n;
}

int32_t DownloadUrlToFile(const UnicodeString& url, const UnicodeString& folder, UnicodeString& fileName,
                          TStream* stream, bool loadText, int32_t downloadId) {
  UnicodeString target = UserDataFolder + SlashFolder(folder);
  // Plain joining, so folder must end with a separator. The full path is set before the download
  // and stays in fileName when that fails.
  fileName = target + fileName;
  std::error_code ec;
  fs::create_directories(Utf8Path(target), ec);
  // Drops a cached copy first, so that the file comes from the server and not from an earlier
  // download.
  DeleteUrlCacheEntryW(url.c_str());
  // Read anew for each download, so a changed setting counts from the next one. The defaults are
  // 10 seconds, 30 seconds and 20 MiB.
  SetUrlDownloadLimits(int32_t(ReadDwordSetting(kDownloadConnectValue, 10000)),
                       int32_t(ReadDwordSetting(kDownloadStallValue, 30000)),
                       int64_t(ReadDwordSetting(kDownloadMaxBytesValue, 20u * 1024 * 1024)));
  // Can live on the stack because the call below blocks until the transfer ends and the callback's
  // Release deletes nothing.
  CBindCBHttpCallback callback(downloadId);
  int32_t result = URLDownloadToFileW(nullptr, url.c_str(), fileName.c_str(), 0, &callback);
  if (result != 0) return result;
  std::string path = Utf8Path(fileName);
  if (!fs::is_regular_file(path, ec)) {
    fileName.clear();
    return 1;
  }
  if (loadText && stream) {
    TMemoryStream bytes;
    if (bytes.LoadFromFile(path)) stream->Write(bytes.Memory(), int64_t(bytes.ByteCount()));
    // Back to the start, so the caller reads the text from its first byte.
    stream->SetPosition(0);
    fs::remove(path, ec);
  }
  return result;
}

bool LoadPictureFile(UnicodeString& path, bool keepCopy) {
  std::string old = Utf8Path(path);
  uint8_t head[2] = {};
  {
    std::ifstream f(old, std::ios::binary);
    if (!f.read(reinterpret_cast<char*>(head), 2)) return false;
  }
  const char16_t* ext = head[0] == 0x89 && head[1] == 0x50   ? u".png"
                        : head[0] == 0xFF && head[1] == 0xD8 ? u".jpg"
                        : head[0] == 0x47 && head[1] == 0x49 ? u".gif"
                                                             : nullptr;
  if (!ext) return false;
  // The extension of the file's own name, never a dot of a folder above it.
  size_t slash = path.find_last_of(u"/\\"), dot = path.rfind(u'.');
  // With PNG bytes "3.tmp" becomes "3.png", while "a.b/pic" has its dot before the slash and
  // becomes "a.b/pic.png".
  UnicodeString stem = dot != UnicodeString::npos && (slash == UnicodeString::npos || dot > slash) ? path.substr(0, dot)
                                                                                                   : path;
  UnicodeString renamed = stem + ext;
  std::string now = Utf8Path(renamed);
  if (now != old) {
    std::error_code ec;
    fs::rename(old, now, ec);  // a failed rename is no failure: the picture is still there
  }
  path = renamed;
  if (keepCopy && now != old) CopyFileA(now.c_str(), old.c_str(), 1);
  return true;
}

// ---- TUrlLabel ----

TUrlLabel::TUrlLabel(TComponent* AOwner) : TLabel(AOwner) {
  SetTransparent(true);
  Font()->SetColor(ColorNor);
}

void TUrlLabel::SetStrUrl(const UnicodeString& url) {
  FStrUrl = url;
  if (!FStrUrl.empty()) Font()->SetColor(ColorLea);
}

void TUrlLabel::CMMouseEnter(TMessage& m) {
  if (!FStrUrl.empty()) {
    // The cursor belongs to the whole screen, so CMMouseLeave has to set it back.
    Screen->SetCursor(crHandPoint);
    Font()->SetColor(ColorEnt);
  } else {
    Font()->SetColor(ColorNor);
  }
  TLabel::CMMouseEnter(m);
}

void TUrlLabel::CMMouseLeave(TMessage& m) {
  if (!FStrUrl.empty()) {
    Screen->SetCursor(crDefault);
    Font()->SetColor(ColorLea);
  }
  TLabel::CMMouseLeave(m);
}

void TUrlLabel::Click() {
  if (FStrUrl.empty()) return;
  OpenAddress(this, FStrUrl);
  // Closing comes last; the label is not used after it.
  if (CloseForm) CloseContainingForm(this);
}

// ---- TUrlPaintBox ----

TUrlPaintBox::TUrlPaintBox(TComponent* AOwner, TGraphic* picture) : TPaintBox(AOwner), FGraphicImg(picture) {}

void TUrlPaintBox::SetGraphicImg(TGraphic* g) {
  FGraphicImg = g;
  Invalidate();
}

void TUrlPaintBox::Paint() {
  TCanvas* c = Canvas();
  if (!FGraphicImg || FGraphicImg->Empty()) {
    c->Brush()->Color = State == 1 ? RGB(94, 101, 112) : RGB(63, 68, 76);
    c->FillRect(ClientRect());
    return;
  }
  if (FStateCount < 2) {
    c->StretchDraw(ClientRect(), FGraphicImg);
    return;
  }
  // A strip 120 wide with three frames has frames of 40; State 2 draws it from -80, which brings
  // the third frame to the box's left edge.
  int frame = FGraphicImg->Width() / FStateCount;
  c->Draw(-frame * State, 0, FGraphicImg);
}

void TUrlPaintBox::CMMouseEnter(TMessage& m) {
  if (!FStrUrl.empty()) Screen->SetCursor(crHandPoint);
  TPaintBox::CMMouseEnter(m);
}

void TUrlPaintBox::CMMouseLeave(TMessage& m) {
  if (!FStrUrl.empty()) Screen->SetCursor(crDefault);
  TPaintBox::CMMouseLeave(m);
}

void TUrlPaintBox::Click() {
  if (FStrUrl.empty()) return;
  OpenAddress(this, FStrUrl);
  if (CloseForm) CloseContainingForm(this);
}
