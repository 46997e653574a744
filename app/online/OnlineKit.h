// What the online windows share: the messages they post to the main window, the web page
// numbers, the genre tags, the addresses they open (web addresses only), their settings,
// the message boxes they show and the text rules of their fields.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Globalunit.h"
#include "REST.h"

// The messages they post to the main window are in the program's one message header.

// Page numbers of CS_GetWebPageURL.
enum : int {
  WEB_PAGE_SITE = 0,
  WEB_PAGE_USER_SPACE = 1,
  WEB_PAGE_MANAGE_SONGS = 2,
  WEB_PAGE_DOWNLOAD = 3,
  WEB_PAGE_SONG = 6,
  WEB_PAGE_NOTICE_LIST = 7,
  WEB_PAGE_SONG_SHARE = 10,
  WEB_PAGE_AGREEMENT = 13,
  WEB_PAGE_REST_BASE = 14,
  WEB_PAGE_PASSWORD_RESET = 15,
};

// The genre tags of styles and songs: 0 流行 .. 10 乡村, and 其它.
constexpr int GENRE_TAG_COUNT = 11;
constexpr uint8_t GENRE_OTHERS = 127;
extern const char16_t* const GenreTagNames[GENRE_TAG_COUNT];  // by tag
constexpr const char16_t* kGenreOthersName = u"其它";

// The service client's address of a page ("" when it has none).
std::string WebPageAddress(int page);
// The service's web address as the client answered it ("http://127.0.0.1:12072").
std::string ServiceWebAddress();
// Opens an address in the browser when it is a web address, and nothing else.
bool OpenWebAddressOf(HWND owner, const std::string& url);

// The help centre's two settings: the users' chat group, and the video tutorial's address
// (the service's web address and "/help/video.html" unless set).
UnicodeString HelpChatGroupSetting();
std::string HelpVideoAddressSetting();
constexpr const char16_t kHelpChatGroupValue[] = u"HelpChatGroup";
constexpr const char16_t kHelpVideoValue[] = u"HelpVideoAddress";
constexpr const char16_t kDefaultHelpChatGroup[] = u"603417285";

// A number of the settings key (REG_DWORD); fallback when it is missing.
uint32_t ReadDwordSetting(const char16_t* name, uint32_t fallback);
// The service's home page, where a headline without address points after the first change
// (the service's web address and "/" unless set).
std::string HomePageAddressSetting();
constexpr const char16_t kHomePageValue[] = u"HomePageAddress";

// The program's message box with its default caption: the error and the information icon.
void ShowOnlineError(const UnicodeString& text);
void ShowOnlineInformation(const UnicodeString& text);

// Runs a web request to its end with the window disabled under the hourglass; a request that
// got no reply is traced ("exception: ...") and leaves the response empty.
void RunWebRequest(TCustomForm* window, TRESTRequest* request);
// The reply's "code" (none when the reply is no JSON object or has none), and the texts of the
// reply object's members.
std::optional<std::string> ReplyCode(TRESTResponse* response);
UnicodeString ReplyText(TRESTResponse* response, const char* name);
// The text the windows show for a reply other than 200: its status text, or, when none came
// (the request got no reply), that the server could not be reached.
UnicodeString FailedReplyText(TRESTResponse* response);

// The length of the character at i: a surrogate pair is one character.
inline size_t CharLengthAt(const UnicodeString& s, size_t i) {
  return s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() ? 2 : 1;
}

// A field's text without blanks and control characters at either end.
UnicodeString TrimText(const UnicodeString& s);
// The UTF-8 form of a text as the service records take it: through the ANSI code page.
std::string RecordUtf8(const UnicodeString& s);
// Cuts the text of a line edit or memo, a character at a time from its end, until its trimmed
// record form takes at most limit bytes; the caret goes to the end after a cut. The field's
// change handler is kept away meanwhile, so it does not run again.
void HoldTextToBytes(TWinControl* field, size_t limit);
