// The notice list download: on a thread of its own, the notice window's lists are filled from
// the service's web side (the address of page 7, a JSON document) with the pictures it names,
// under the user data folder's "temp/JSON/"; then UM_NOTICES tells the main window 3 (there is
// something to show) or 1 (there is not).
#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "JSON.h"
#include "NotificationExUnit.h"

// UM_NOTICES (Messages.h) to the main window: wParam 0 the notice window closed, 1 the fetch
// failed or was cancelled, 2 the user asked for the notices, 3 the lists are filled.

enum : int { NOTICE_GROUP_SLIDE = 1, NOTICE_GROUP_HEADLINE = 2, NOTICE_GROUP_LIST = 3 };

// One notice item.
struct tagJson {
  UnicodeString name;         // headline caption, first line of a list item
  UnicodeString picturePath;  // full path of the downloaded picture; empty without one
  UnicodeString file;         // stored, not shown
  UnicodeString url;          // opened when the item is clicked
  UnicodeString author;       // second line of a list item
};

// One list entry: a title and its items in document order.
struct tagJsonDB {
  UnicodeString title;
  std::vector<tagJson> items;
};

// What a fetch fills: the notice window's three lists, its cancel mark, and the main window's
// handle the result goes to (taken on the user-interface thread).
struct TNoticeLists {
  std::vector<tagJson> m_slides, m_headlines;
  std::vector<tagJsonDB> m_notices;
  std::atomic<bool> m_cancelled{false};
  HWND m_mainHandle = 0;
};

class TNotificationThread : public TThread {
 public:
  // Created suspended; the window starts it and frees it.
  explicit TNotificationThread(TNoticeLists* window) : FWindow(window) {}
  ~TNotificationThread() override { WaitFor(); }
  UnicodeString ClassName() const override { return u"TNotificationThread"; }

 protected:
  void Execute() override;

 private:
  TNoticeLists* FWindow;
};

// True when the window has something to show: a slide or a list entry.
bool FetchNotices(TNoticeLists& window);
// True when every slide and list picture is a picture that loads (each given its real
// extension on the way).
bool VerifyNoticePictures(TNoticeLists& window);
// Deletes "temp/JSON/" under the user data folder with all it holds, never following a link
// out of it.
void ClearNoticeFolder();
// The folder the fetch writes into (UserDataFolder + "temp/JSON/").
UnicodeString NoticeFolder();

// The JSON value of UTF-8 text, or null.
std::unique_ptr<TJSONValue> ParseJsonText(const UnicodeString& text);
// The value under the name of the pair at index (the first of that name); null past the end or
// for a value that is no object.
TJSONValue* JsonPairValue(TJSONValue* object, int index);
// The file name of the counter's picture: the counter and the extension of the address's last
// path segment when that is a dot and 1 to 5 letters or digits, else ".tmp".
UnicodeString NoticePictureName(int counter, const UnicodeString& address);
