/*
 * Runs the notice fetch on a worker thread: it downloads a JSON list, walks it by position,
 * downloads the pictures it names and sorts the records into the window's three lists. The
 * pictures are then checked by loading them, and one message tells the main window the outcome.
 * The cancel mark is read around the downloads, so closing the window ends the work early. Bad
 * structure throws inside the walk and becomes a plain false.
 */
#include "NotificationThreadUnit.h"

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The same folder as NoticeFolder, relative to the user data folder; DownloadUrlToFile turns the
// backslashes round.
constexpr const char16_t* kNoticeFolder = u"temp\\JSON\\";

// A member the document must have; its absence fails the whole fetch.
struct BadNotice : std::runtime_error {
  BadNotice() : std::runtime_error("notice list") {}
};

// Never returns null: a wrong type or an absent member throws, so callers can use the result
// directly.
TJSONValue* Member(TJSONValue* item, const char* name) {
  TJSONObject* o = item ? item->AsObject() : nullptr;
  if (!o) throw BadNotice();
  TJSONValue* v = o->GetValue(std::string(name));
  if (!v) throw BadNotice();
  return v;
}

// The value's text read as a decimal integer, a number or a string alike.
int IntegerOf(TJSONValue* v) {
  const std::string& t = v->Utf8Value();
  if (v->GetKind() != TJSONValue::jvNumber && v->GetKind() != TJSONValue::jvString) throw BadNotice();
  size_t at = t.empty() || (t[0] != '-' && t[0] != '+') ? 0 : 1;
  // At most nine digits after an optional sign, so the largest value is 999999999 and stoi cannot
  // overflow. "-7" passes; "", "+" and "1.5" throw.
  if (at >= t.size() || t.size() - at > 9) throw BadNotice();
  for (size_t i = at; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') throw BadNotice();
  return std::stoi(t);
}

const char16_t* Subfolder(int kind) {
  switch (kind) {
    case NOTICE_GROUP_SLIDE: return u"AD\\";
    case NOTICE_GROUP_HEADLINE: return u"TEXT\\";
    case NOTICE_GROUP_LIST: return u"CONTENT\\";
    default: return u"";
  }
}

bool PictureLoads(UnicodeString& path) {
  // LoadPictureFile may rename the file; path is a reference, so the caller's record follows the
  // new name.
  if (path.empty() || !LoadPictureFile(path, false)) return false;
  try {
    TPicture p;
    p.LoadFromFile(vcl::ToUtf8(path));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

UnicodeString NoticeFolder() { return UserDataFolder + u"temp/JSON/"; }

void ClearNoticeFolder() {
  std::error_code ec;
  fs::path temp = fs::path(vcl::ToUtf8(UserDataFolder)) / "temp";
  // A "temp" that is a link would take the removal elsewhere; remove_all itself never follows
  // a link inside the tree, and a "JSON" that is a link loses only the link.
  if (fs::is_symlink(fs::symlink_status(temp, ec))) return;
  fs::path json = temp / "JSON";
  if (!fs::exists(fs::symlink_status(json, ec))) return;
  // Errors go into ec and are ignored, so leftover files do not stop a fetch or the window's
  // destruction.
  fs::remove_all(json, ec);
}

std::unique_ptr<TJSONValue> ParseJsonText(const UnicodeString& text) {
  return TJSONValue::ParseJSONValue(vcl::ToUtf8(text));
}

TJSONValue* JsonPairValue(TJSONValue* object, int index) {
  TJSONObject* o = object ? object->AsObject() : nullptr;
  // Null for anything but an object and for an index out of range. Callers depend on the order of
  // members: in a group 0 is the kind, 1 the title, 2 the flag and 3 the items.
  if (!o || index < 0 || index >= o->Count()) return nullptr;
  return o->GetValue(o->Pairs(index)->name);
}

UnicodeString NoticePictureName(int counter, const UnicodeString& address) {
  UnicodeString path = address.substr(0, address.find_first_of(u"?#"));
  size_t slash = path.find_last_of(u"/\\");
  UnicodeString segment = slash == UnicodeString::npos ? path : path.substr(slash + 1);
  size_t dot = segment.rfind(u'.');
  UnicodeString ext = u".tmp";
  if (dot != UnicodeString::npos) {
    UnicodeString tail = segment.substr(dot + 1);
    // With counter 4, "a/pic.jpg?x=1" gives "4.jpg" and "a/pic" gives "4.tmp". Up to five plain
    // letters or digits are accepted, so the address cannot bring a separator into the file name.
    bool plain = !tail.empty() && tail.size() <= 5;
    for (char16_t c : tail)
      if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) plain = false;
    if (plain) ext = u"." + tail;
  }
  return vcl::FromUtf8(std::to_string(counter)) + ext;
}

bool FetchNotices(TNoticeLists& w) {
  ClearNoticeFolder();
  char buf[256] = {};
  if (!CS_GetWebPageURL || CS_GetWebPageURL(WEB_PAGE_NOTICE_LIST, buf) != 0) return false;
  // Guarantees an end to the text even if the call filled the whole buffer.
  buf[sizeof buf - 1] = 0;
  UnicodeString address = AnsiToWide(buf);
  if (w.m_cancelled) return false;
  TStringStream stream;
  UnicodeString listName = u"json.tmp";
  int32_t r = DownloadUrlToFile(address, kNoticeFolder, listName, &stream, true, DOWNLOAD_ID_NOTICES);
  UnicodeString text = stream.DataString();
  // Two characters is the shortest possible object, "{}".
  if (w.m_cancelled || r != 0 || text.size() < 2) return false;
  std::unique_ptr<TJSONValue> doc = ParseJsonText(text);
  if (!doc || !doc->AsObject()) return false;

  // One numbering for all groups, raised after each successful download, so saved pictures never
  // share a number even when their extensions change later.
  int counter = 0;
  try {
    for (int g = 0; g < doc->AsObject()->Count(); ++g) {
      TJSONValue* group = JsonPairValue(doc.get(), g);
      if (!group) continue;
      if (!group->AsObject()) throw BadNotice();
      TJSONValue* flag = JsonPairValue(group, 2);
      // A group with no flag or a flag of 0 is skipped, but a flag that is not an integer fails
      // the fetch.
      if (!flag || IntegerOf(flag) == 0) continue;
      TJSONValue* items = JsonPairValue(group, 3);
      if (!items) continue;
      if (!items->AsObject()) throw BadNotice();
      std::vector<tagJson> entryItems;
      bool listItemsSeen = false;
      for (int j = 0; j < items->AsObject()->Count(); ++j) {
        TJSONValue* item = JsonPairValue(items, j);
        if (!item) continue;
        TJSONValue* kindValue = JsonPairValue(group, 0);
        if (!kindValue) continue;
        tagJson rec;
        rec.name = Member(item, "name")->Value();
        rec.file = Member(item, "file")->Value();
        rec.url = Member(item, "url")->Value();
        rec.author = Member(item, "author")->Value();
        UnicodeString picture = Member(item, "picture")->Value();
        int kind = IntegerOf(kindValue);
        if (!picture.empty()) {
          // The mark is read before each download too, so a cancelled fetch starts no more.
          if (w.m_cancelled) return false;
          UnicodeString name = NoticePictureName(counter, picture);
          int32_t got = DownloadUrlToFile(picture, UnicodeString(kNoticeFolder) + Subfolder(kind), name, nullptr,
                                          false, DOWNLOAD_ID_NOTICES);
          if (w.m_cancelled) return false;
          if (got == 0) {
            rec.picturePath = name;
            ++counter;
          }
        }
        if (kind == NOTICE_GROUP_SLIDE) {
          // A slide is nothing without its picture and is dropped; headlines and list items stay
          // even if their picture could not be fetched.
          if (!rec.picturePath.empty()) w.m_slides.push_back(rec);
        } else if (kind == NOTICE_GROUP_HEADLINE) {
          w.m_headlines.push_back(rec);
        } else if (kind == NOTICE_GROUP_LIST) {
          entryItems.push_back(rec);
          listItemsSeen = true;
        }
      }
      if (listItemsSeen && !entryItems.empty()) {
        TJSONValue* title = JsonPairValue(group, 1);
        // A missing title becomes empty text; the items are still listed.
        w.m_notices.push_back({title ? title->Value() : UnicodeString(), std::move(entryItems)});
      }
    }
  } catch (const std::exception&) {
    return false;  // what was appended before stays
  }
  // Headlines alone do not count as news worth a window.
  return !w.m_slides.empty() || !w.m_notices.empty();
}

bool VerifyNoticePictures(TNoticeLists& w) {
  for (tagJson& s : w.m_slides)
    if (!PictureLoads(s.picturePath)) return false;
  for (tagJsonDB& e : w.m_notices)
    for (tagJson& item : e.items)
      if (!item.picturePath.empty() && !PictureLoads(item.picturePath)) return false;
  return true;
}

void TNotificationThread::Execute() {
  bool ok = FetchNotices(*FWindow) && VerifyNoticePictures(*FWindow);
  // The last use of the window here. It still exists, because its destructor waits for this
  // thread; posting hands the lists over without blocking.
  PostMessage(FWindow->m_mainHandle, UM_NOTICES, ok ? 3 : 1, 0);
}
