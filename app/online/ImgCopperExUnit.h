// The cover picture's helpers: the picture-type check that gives a picture the extension its
// first bytes show (the picture loader decodes by extension), and the thread that fetches the
// cover the user published last from the web side for the song upload window.
#pragma once
#include "Messages.h"
#include "NotificationExUnit.h"

// UM_COVER_DOWNLOADED (0, 0) tells the upload window that "MusicCover" is in.

// True for a BMP, PNG or JPEG by the stream's first two bytes (read from its start). With
// rename, path becomes a name with the matching extension: the file itself when it has it,
// else a copy in UserDataFolder + "temp/" under a name no other file there has (the user's
// folder is never written). False leaves path unchanged.
bool SniffImageFile(TStream* stream, UnicodeString& path, bool rename);

// Fetches the logged-in user's last cover into UserDataFolder + "MusicCover/MusicCover" and
// posts UM_COVER_DOWNLOADED to the window given; nothing on any failure. The address and the
// window are taken when it is made: the thread never touches the upload window's object.
class TThreadMusciCover : public TThread {
 public:
  TThreadMusciCover(bool createSuspended, HWND uploadWindow);
  UnicodeString ClassName() const override { return u"TThreadMusciCover"; }
  const std::string& RequestAddress() const { return FRequest; }

 protected:
  void Execute() override;

 private:
  HWND FWindow;
  std::string FRequest;
};

// The one cover thread object, null when none.
extern TThreadMusciCover* g_pCoverThread;
// At shutdown (and when a window must be sure no thread runs): cancels a running download,
// waits for the thread and frees it.
void StopCoverThread();
