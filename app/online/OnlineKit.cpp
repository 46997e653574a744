/*
 * Stateless helpers for the online windows, in three groups. The address and settings readers take
 * what the client or the registry holds and fall back to a default, and the default web addresses
 * are built on ServiceWebAddress. RunWebRequest carries out a request, after which the reply
 * readers pick texts out of its response. The text rules measure a field in the form in which its
 * text is stored.
 */
#include "OnlineKit.h"

#include "LineEdit.h"
#include "MessageFormUnit.h"
#include "Text.h"

// The tag is the index, so the order is fixed. GENRE_OTHERS (127) lies outside the array and must
// be handled before indexing.
const char16_t* const GenreTagNames[GENRE_TAG_COUNT] = {u"流行", u"民谣", u"摇滚", u"舞曲", u"爵士", u"蓝调",
                                                        u"桑巴", u"古典", u"圆舞曲", u"独立", u"乡村"};

std::string WebPageAddress(int page) {
  char buf[256] = {};
  if (CS_GetWebPageURL) CS_GetWebPageURL(page, buf);
  return hm::FieldText(buf, sizeof buf);
}

std::string ServiceWebAddress() {
  std::string a = hm::FieldText(ServiceAddress, sizeof ServiceAddress);
  // Before the client started, the buffer holds what it will be given.
  if (!a.empty() && a.find("://") == std::string::npos) a = "http://" + a;
  while (!a.empty() && a.back() == '/') a.pop_back();
  return a;
}

bool OpenWebAddressOf(HWND owner, const std::string& url) { return OpenWebAddress(owner, url.c_str()) > 32; }

namespace {

// A wide text value of the settings key; empty when it is missing.
UnicodeString ReadWideSetting(const char16_t* name) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // This call creates the key when it does not exist, so even a first read gets as far as the
  // value query.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, &disposition) != ERROR_SUCCESS)
    return {};
  char16_t buf[512] = {};
  // The size is in bytes and holds back one character, leaving room for 511. A longer value makes
  // the query fail and counts as missing.
  DWORD type = 0, size = sizeof buf - sizeof(char16_t);
  LONG r = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(buf), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_SZ) return {};
  // The returned size may include the stored terminator: "ab" comes back as 6 bytes, 3 characters,
  // and the loop trims it to 2.
  UnicodeString s(buf, size / sizeof(char16_t));
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

}  // namespace

uint32_t ReadDwordSetting(const char16_t* name, uint32_t fallback) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, &disposition) != ERROR_SUCCESS)
    return fallback;
  uint32_t v = 0;
  DWORD type = 0, size = sizeof v;
  LONG r = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(&v), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS && type == REG_DWORD && size == sizeof v ? v : fallback;
}

std::string HomePageAddressSetting() {
  UnicodeString v = ReadWideSetting(kHomePageValue);
  // A value that is present but empty counts as unset too.
  return v.empty() ? ServiceWebAddress() + "/" : WideToAnsi(v);
}

UnicodeString HelpChatGroupSetting() {
  UnicodeString v = ReadWideSetting(kHelpChatGroupValue);
  return v.empty() ? UnicodeString(kDefaultHelpChatGroup) : v;
}

std::string HelpVideoAddressSetting() {
  UnicodeString v = ReadWideSetting(kHelpVideoValue);
  return v.empty() ? ServiceWebAddress() + "/help/video.html" : WideToAnsi(v);
}

void ShowOnlineError(const UnicodeString& text) {
  // Without a MessageForm the text is dropped silently.
  if (MessageForm) MessageForm->ShowMessageBox(text, MB_ICONERROR, UnicodeString());
}

void ShowOnlineInformation(const UnicodeString& text) {
  if (MessageForm) MessageForm->ShowMessageBox(text, MB_ICONINFORMATION, UnicodeString());
}

UnicodeString TrimText(const UnicodeString& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] <= u' ') ++a;
  while (b > a && s[b - 1] <= u' ') --b;
  // Text of nothing but blanks leaves a equal to b and gives an empty string. The ideographic
  // space U+3000 is above u' ' and stays.
  return s.substr(a, b - a);
}

std::string RecordUtf8(const UnicodeString& s) { return AnsiToUtf8(WideToAnsi(s).c_str()); }

void RunWebRequest(TCustomForm* window, TRESTRequest* request) {
  window->SetEnabled(false);
  TCursor before = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  try {
    // A failed request must not skip the lines below, which bring back the cursor and enable the
    // window. The caller learns of the failure from the response.
    request->Execute();
  } catch (const std::exception& e) {
    DebugPrint("exception: %s\n", e.what());
  }
  Screen->SetCursor(before);
  window->SetEnabled(true);
}

std::optional<std::string> ReplyCode(TRESTResponse* response) {
  TJSONValue* v = response->JSONValue();
  TJSONObject* o = v ? v->AsObject() : nullptr;
  TJSONValue* code = o ? o->GetValue(std::string("code")) : nullptr;
  if (!code) return std::nullopt;
  return code->Utf8Value();
}

UnicodeString ReplyText(TRESTResponse* response, const char* name) {
  TJSONValue* v = response->JSONValue();
  TJSONObject* o = v ? v->AsObject() : nullptr;
  TJSONValue* t = o ? o->GetValue(std::string(name)) : nullptr;
  return t ? t->Value() : UnicodeString();
}

UnicodeString FailedReplyText(TRESTResponse* response) {
  UnicodeString text = response->StatusText();
  return text.empty() ? UnicodeString(u"访问服务器异常，请稍后重试") : text;
}

void HoldTextToBytes(TWinControl* field, size_t limit) {
  auto* edit = dynamic_cast<TLineEdit*>(field);
  auto* memo = dynamic_cast<TMemo*>(field);
  if (!edit && !memo) return;
  TNotifyEvent kept = edit ? edit->OnChange : memo->OnChange;
  if (edit) edit->SetOnChange(nullptr);
  else memo->OnChange = nullptr;
  UnicodeString text = field->Text();
  bool cut = false;
  // Trimming serves only the measuring, so blanks at the ends stay in the field. With a limit of
  // 8, three Chinese characters of 3 bytes each (9) lose one and fit with 6. Empty text measures
  // 0, which ends the loop for any limit.
  while (RecordUtf8(TrimText(text)).size() > limit) {
    text = controls::FirstCharacters(text, controls::CharacterCount(text) - 1);
    cut = true;
  }
  if (cut) {
    if (edit) edit->SetText(text), edit->SetSelStart(int(text.size()));
    else memo->SetText(text), memo->SetSelStart(int(text.size()));
  }
  if (edit) edit->SetOnChange(kept);
  else memo->OnChange = kept;
}
