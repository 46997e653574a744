// The online windows' download and picture helpers: one web address into a file under the user
// data folder, abortable from the user-interface thread by download id; a downloaded picture
// given the extension its first bytes show; and a label and a picture box that open a web
// address when clicked.
#pragma once
#include <cstdint>

#include "OnlineKit.h"
#include "UrlMon.h"

// The ids downloads are registered under.
constexpr int32_t DOWNLOAD_ID_NOTICES = 0;  // the notice list and its pictures
constexpr int32_t DOWNLOAD_ID_COVER = 1;    // the song cover picture

// The download bounds (settings, REG_DWORD): connecting and a stalled transfer in ms, the body
// in bytes.
constexpr const char16_t kDownloadConnectValue[] = u"DownloadConnectTimeout";
constexpr const char16_t kDownloadStallValue[] = u"DownloadStallTimeout";
constexpr const char16_t kDownloadMaxBytesValue[] = u"DownloadMaxBytes";

// Fetches url (http or https only) into UserDataFolder + folder (relative, "\" or "/"
// separated, made when missing) + fileName, blocking the calling thread. fileName comes back as
// the full path, or empty when success was reported but no file exists. With loadText the bytes
// go into stream (position 0) and the file is deleted. 0 success, 1 no file, else the failure
// code (E_ABORT for a cancelled download); a failure never leaves a file nor replaces one.
int32_t DownloadUrlToFile(const UnicodeString& url, const UnicodeString& folder, UnicodeString& fileName,
                          TStream* stream, bool loadText, int32_t downloadId);
// Aborts every running download of the id; nothing when none runs. Any thread.
void CancelDownload(int32_t downloadId);
// How many downloads of the id run now (tests).
int RunningDownloads(int32_t downloadId);

// True when the file is a PNG, JPEG or GIF picture by its first two bytes: the file is renamed
// to that extension and path follows; with keepCopy a copy stays under the old name (unless a
// file is there). False (nothing changed) for anything else or a file that does not read.
bool LoadPictureFile(UnicodeString& path, bool keepCopy);

// The progress callback of one download, on the downloading thread's stack: it registers the
// transfer at its start and unregisters it at its stop.
class CBindCBHttpCallback : public IBindStatusCallback {
 public:
  explicit CBindCBHttpCallback(int32_t downloadId) : FDownloadId(downloadId) {}
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return 0; }
  ULONG Release() override { return 0; }
  HRESULT OnStartBinding(DWORD reserved, IBinding* binding) override;
  HRESULT GetPriority(LONG* priority) override { return E_NOTIMPL; }
  HRESULT OnLowResource(DWORD reserved) override { return E_NOTIMPL; }
  HRESULT OnProgress(ULONG, ULONG, ULONG, const WCHAR*) override { return E_NOTIMPL; }
  HRESULT OnStopBinding(HRESULT result, const WCHAR* error) override;
  HRESULT GetBindInfo(DWORD*, void*) override { return E_NOTIMPL; }
  HRESULT OnDataAvailable(DWORD, DWORD, void*, void*) override { return E_NOTIMPL; }
  HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }

 private:
  int32_t FDownloadId;
};

// A label that opens its address (StrUrl) in the browser when clicked: RGB(67,117,233) with an
// address, RGB(100,180,236) under the mouse (and the hand cursor), RGB(156,170,189) without.
class TUrlLabel : public TLabel {
 public:
  explicit TUrlLabel(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TUrlLabel"; }
  bool CloseForm = false;  // close the containing form after a click
  UnicodeString StrUrl() const { return FStrUrl; }
  void SetStrUrl(const UnicodeString& url);
  TColor ColorNor = RGB(156, 170, 189), ColorEnt = RGB(100, 180, 236), ColorLea = RGB(67, 117, 233);
  void Click() override;

 protected:
  void CMMouseEnter(TMessage& m) override;
  void CMMouseLeave(TMessage& m) override;

 private:
  UnicodeString FStrUrl;
};

// A picture box that opens its address when clicked. Without a picture it is a mark in two
// states; with StateCount 2 or more the picture is a strip of that many frames and State picks
// the one shown; else the picture is stretched over the box. The caller owns the picture.
class TUrlPaintBox : public TPaintBox {
 public:
  TUrlPaintBox(TComponent* AOwner, TGraphic* picture);
  UnicodeString ClassName() const override { return u"TUrlPaintBox"; }
  bool CloseForm = false;
  int State = 0;
  int StateCount() const { return FStateCount; }
  void SetStateCount(int n) { FStateCount = n; }
  int Index = 0;
  TGraphic* GraphicImg() const { return FGraphicImg; }
  void SetGraphicImg(TGraphic* g);
  UnicodeString StrUrl() const { return FStrUrl; }
  void SetStrUrl(const UnicodeString& url) { FStrUrl = url; }
  void Paint() override;
  void Click() override;

 protected:
  void CMMouseEnter(TMessage& m) override;
  void CMMouseLeave(TMessage& m) override;

 private:
  int FStateCount = 1;
  TGraphic* FGraphicImg;
  UnicodeString FStrUrl;
};
