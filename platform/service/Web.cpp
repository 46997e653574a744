/*
 * Answers HTTP requests on the loopback address: JSON for the registration calls, and simple
 * pages, notices and cover pictures for other paths. libmicrohttpd calls OnRequest several times
 * per request; it gathers the body in a Pending and then passes the whole request to
 * WebSide::Answer. Answer applies the faults set for the route, then either calls RegRoute or
 * picks a page, and logs the outcome. Connections run on their own threads and share the service,
 * fault and registration objects, which are held by reference and must outlive the WebSide.
 */
#include "Web.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sodium.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

#include "Faults.h"
#include "Notices.h"
#include "Registrations.h"
#include "Service.h"

namespace hmservice {

// Returns s as a quoted JSON string. Bytes from 0x20 up, other than quote and backslash, pass
// through unchanged, so the result is valid JSON text as long as s is valid UTF-8.
std::string JsonText(const std::string& s) {
  std::string out = "\"";
  // Taken as unsigned, since with a signed char the bytes of a Chinese character would be negative
  // and fall into the control-character branch.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", c);
      out += u;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

namespace {

constexpr size_t kMaxBody = 16 * 1024;

// The answers' codes, as the windows know them.
constexpr const char* kOk = "00000";
constexpr const char* kExpired = "A0213";
constexpr const char* kWrong = "A0214";
// Goes out with several HTTP statuses, from 400 to 415, and also with 200 when the contact is not
// acceptable.
constexpr const char* kBadRequest = "A0400";
constexpr const char* kServerFault = "B0001";

// data is inserted as it stands, so it must already be JSON; when it is empty the member is left
// out.
std::string JsonReply(const char* code, const std::string& msg, const std::string& data = "") {
  std::string out = "{\"code\":" + JsonText(code) + ",\"msg\":" + JsonText(msg);
  if (!data.empty()) out += ",\"data\":" + data;
  return out + "}";
}

// Reads the length from the lead byte, gathers the code point and then checks its range. A form
// longer than needed is refused: C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach.
// Surrogates, values above 0x10FFFF and cut-off sequences fail too.
bool ValidUtf8(const std::string& s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!len || i + len > n) return false;
    uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one form name or value, so that a%2Bb+c becomes a+b c. A percent sign without two hex
// digits after it fails.
bool Unescape(const std::string& in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '+') {
      out += ' ';
    } else if (in[i] == '%') {
      if (i + 2 >= in.size()) return false;
      int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += char(hi * 16 + lo);
      i += 2;
    } else {
      out += in[i];
    }
  }
  // Checked after decoding, because one character may be spread over several escapes.
  return ValidUtf8(out);
}

// A form body's fields in order; false when it is not well-formed UTF-8 form encoding.
bool ParseForm(const std::string& body, std::vector<std::pair<std::string, std::string>>& out) {
  // When no further & is found, end is the body's size and at moves one past it, which ends the
  // loop. Empty fields, as in a=1&&b=2, are skipped, and a name without = gets an empty value.
  size_t at = 0;
  while (at <= body.size() && !body.empty()) {
    size_t end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    std::string field = body.substr(at, end - at);
    if (!field.empty()) {
      size_t eq = field.find('=');
      std::string k, v;
      if (!Unescape(field.substr(0, eq), k)) return false;
      if (eq != std::string::npos && !Unescape(field.substr(eq + 1), v)) return false;
      out.emplace_back(k, v);
    }
    at = end + 1;
  }
  return true;
}

// The first of several equal names wins, and a missing field looks the same as an empty one.
std::string FormValue(const std::vector<std::pair<std::string, std::string>>& form, const char* name) {
  for (const auto& [k, v] : form)
    if (k == name) return v;
  return {};
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The media type must be followed by nothing or a semicolon, so a longer name with the same start
// is refused. A missing charset is accepted; a given one loses its quotes and must be UTF-8, in
// either letter case.
bool FormEncoded(const std::string& contentType) {
  std::string t = Lower(contentType);
  const std::string want = "application/x-www-form-urlencoded";
  if (t.rfind(want, 0) != 0) return false;
  std::string rest = t.substr(want.size());
  if (rest.empty()) return true;
  if (rest[0] != ';') return false;
  size_t cs = rest.find("charset=");
  if (cs == std::string::npos) return true;
  std::string charset = rest.substr(cs + 8);
  while (!charset.empty() && (charset.back() == ' ' || charset.back() == '"')) charset.pop_back();
  if (!charset.empty() && charset[0] == '"') charset.erase(0, 1);
  return charset == "utf-8" || charset == "utf8";
}

std::string PagePathOnly(const std::string& p) { return p.substr(0, p.find('?')); }

// The title goes into the markup unchanged, so it must already be HTML text; Answer passes fixed
// titles or the path of a known page.
std::string HtmlPage(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + title +
         " - Harmora</title></head>\n<body><h1>" + title + "</h1><p>Harmora 本地服务</p></body></html>\n";
}

// The titles of the pages the local service stands in for.
const std::map<std::string, std::string>& PageTitles() {
  static const std::map<std::string, std::string> titles = {
      {"user/center.html", "个人空间"},   {"user/songs.html", "歌曲管理"}, {"download.html", "软件下载"},
      {"user/notices.html", "消息通知"},  {"about.html", "关于我们"},    {"song.html", "歌曲"},
      {"user/styles.html", "我的风格"},   {"user/profile.html", "个人资料"}, {"song/share.html", "歌曲分享"},
      {"agreement.html", "用户协议"},     {"fonts.html", "扩展音色库"},  {"user/reset.html", "找回密码"},
      {"help/video.html", "视频教程"},    {"index.php/Web", "伴奏风格合作协议"}};
  return titles;
}

std::string ReadWhole(const std::string& path, bool& found) {
  std::ifstream f(path, std::ios::binary);
  found = bool(f);
  return found ? std::string(std::istreambuf_iterator<char>(f), {}) : std::string();
}

// The limit of 10 digits keeps stoull from overflowing; the last test then refuses values past 32
// bits, such as 4294967296.
bool DecimalId(const std::string& s) {
  if (s.empty() || s.size() > 10) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return std::stoull(s) <= 0xFFFFFFFFull;
}

// The user's last cover in the state folder's "covers/", by the extensions the windows load.
std::string CoverFile(const std::string& stateFolder, const std::string& id) {
  // The first extension found wins, so a .png hides a .jpg of the same user.
  for (const char* ext : {".png", ".jpg", ".bmp"}) {
    bool found = false;
    ReadWhole(stateFolder + "/covers/" + id + ext, found);
    if (found) return id + ext;
  }
  return "";
}

// Lives for one request: made by the first OnRequest call and deleted in OnCompleted.
struct Pending {
  std::string body;
  bool tooLarge = false;
};

// Builds the query for the log from names alone, as in ?id=***&page=***, so no value reaches the
// log line.
MHD_Result CollectValue(void* cls, MHD_ValueKind, const char* key, const char*) {
  auto* names = static_cast<std::string*>(cls);
  *names += (names->empty() ? "?" : "&") + std::string(key ? key : "") + "=***";
  return MHD_YES;
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char* upload, size_t* uploadSize, void** context) {
  auto* web = static_cast<WebSide*>(cls);
  // The first call for a request brings headers but no body yet. It sets up the Pending and
  // returns without queueing an answer, and the library calls again with the data.
  if (!*context) {
    *context = new Pending;
    return MHD_YES;
  }
  auto* pending = static_cast<Pending*>(*context);
  if (*uploadSize) {
    // Once the limit is passed the body is dropped, but later chunks are still consumed so the
    // request can finish and get its 413. The flag stops those chunks from being gathered into the
    // emptied string.
    if (pending->body.size() + *uploadSize > kMaxBody) {
      pending->tooLarge = true;
      pending->body.clear();
    } else if (!pending->tooLarge) {
      pending->body.append(upload, *uploadSize);
    }
    *uploadSize = 0;
    return MHD_YES;
  }
  std::string query;
  MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, CollectValue, &query);
  const char* type = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
  std::string logLine;
  WebSide::Reply r = web->Answer(method ? method : "", url ? url : "/", query, type ? type : "", pending->body,
                                 pending->tooLarge, logLine);
  // MHD_NO makes the library close the connection with no answer, which is what a close fault asks
  // for.
  if (r.close) return MHD_NO;
  // The body is copied because r is gone when this function returns, while the response may still
  // be on its way.
  MHD_Response* resp = MHD_create_response_from_buffer(r.body.size(), r.body.data(), MHD_RESPMEM_MUST_COPY);
  if (!resp) return MHD_NO;
  MHD_add_response_header(resp, MHD_HTTP_HEADER_CONTENT_TYPE, r.type.c_str());
  MHD_add_response_header(resp, "Cache-Control", "no-store");
  MHD_Result ok = MHD_queue_response(connection, r.status, resp);
  MHD_destroy_response(resp);
  return ok;
}

void OnCompleted(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
  delete static_cast<Pending*>(*context);
  *context = nullptr;
}

}  // namespace

WebSide::WebSide(Service& service, Faults& faults, Registrations& registrations)
    : service_(service), faults_(faults), registrations_(registrations) {}

// Stopping the daemon waits for its threads, so no handler is left using this object.
WebSide::~WebSide() {
  if (daemon_) MHD_stop_daemon(daemon_);
}

// Returns the port really bound, or -1 on failure. With port 0 the system chooses one, so the
// number is read back from the daemon; the cover and notice addresses are built from it.
int WebSide::Start(int port) {
  if (sodium_init() < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from another machine
  daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION, 0, nullptr, nullptr,
                             OnRequest, this, MHD_OPTION_SOCK_ADDR, &addr, MHD_OPTION_CONNECTION_TIMEOUT, 30u,
                             MHD_OPTION_CONNECTION_LIMIT, 64u, MHD_OPTION_NOTIFY_COMPLETED, OnCompleted, nullptr,
                             MHD_OPTION_END);
  if (!daemon_) return -1;
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  port_ = info ? int(info->port) : -1;
  return port_;
}

// Turns one complete request into a reply and a log line. A path below the registration page is a
// registration route; other paths are notices, covers or pages. The special paths are tested
// before the general pages because the notice list is a known page too.
WebSide::Reply WebSide::Answer(const std::string& method, const std::string& path, const std::string& query,
                               const std::string& contentType, const std::string& body, bool tooLarge,
                               std::string& logLine) {
  std::map<uint32_t, std::string> pages = PagePaths(service_.Folder());
  std::string regBase = "/" + PagePathOnly(pages[kRegistrationPage]) + "/";
  std::string route;
  // The path must be longer than the base, so the registration page itself is served as a page and
  // not as a route.
  bool reg = path.size() > regBase.size() && path.rfind(regBase, 0) == 0;
  if (reg)
    route = path.substr(regBase.size());
  else
    route = path == "/" ? "home" : path.substr(1);
  logLine = "http " + method + " " + path + query;
  Reply r;
  std::vector<Fault> faults = faults_.ForRoute(route);
  bool skip = false;
  // Faults act in list order: delays add up, a later reply overwrites an earlier body, and close
  // wins once the loop ends. A delay alone leaves skip false, so the real answer follows, and it
  // holds up just this connection's thread.
  for (const Fault& f : faults) {
    logLine += " fault=" + f.action;
    if (f.action == "delay") std::this_thread::sleep_for(std::chrono::milliseconds(f.arg));
    if (f.action == "close") r.close = true;
    if (f.action == "status") {
      r.status = unsigned(f.arg);
      r.type = "text/plain; charset=utf-8";
      r.body = "status " + std::to_string(f.arg) + "\n";
      skip = true;
    }
    if (f.action == "notjson") {
      r.type = "text/html; charset=utf-8";
      r.body = HtmlPage("维护中");
      skip = true;
    }
    if (f.action == "nocode") {
      r.body = "{\"msg\":\"no code\"}";
      skip = true;
    }
  }
  if (r.close) {
    service_.Log(logLine + " -> closed");
    return r;
  }
  if (!skip) {
    if (reg) {
      r = RegRoute(route, method, contentType, body, tooLarge, logLine);
    } else {
      std::string want = path == "/" ? "" : path.substr(1);
      const std::string pictures = "notices/pictures/";
      std::vector<uint8_t> picture;
      bool isList = want == PagePathOnly(pages[kNoticeListPage]);
      bool isPicture = want.rfind(pictures, 0) == 0;
      const std::string coverAsk = "index.php/Client/getUserMusicCover/userId/", covers = "covers/";
      bool isCoverAsk = want.rfind(coverAsk, 0) == 0 && DecimalId(want.substr(coverAsk.size()));
      bool isCover = want.rfind(covers, 0) == 0;
      bool known = want.empty() || PageTitles().count(want);
      for (const auto& [n, p] : pages)
        if (PagePathOnly(p) == want) known = true;
      if ((isList || isPicture || isCoverAsk || isCover) && method != "GET" && method != "HEAD") {
        r.status = 405;
        r.type = "text/html; charset=utf-8";
        r.body = HtmlPage("不支持的请求");
      } else if (isCoverAsk) {
        // Plain text: the cover's address, or nothing when the user has none.
        std::string file = CoverFile(service_.Folder(), want.substr(coverAsk.size()));
        r.type = "text/plain; charset=utf-8";
        if (!file.empty()) r.body = "http://127.0.0.1:" + std::to_string(port_) + "/" + covers + file;
      } else if (isCover) {
        std::string name = want.substr(covers.size());
        // For 12.png the id is 12, and the name must equal what CoverFile returns for it. This
        // also means dot is valid wherever found is true below.
        size_t dot = name.find('.');
        bool found = false;
        // Only a name the request above hands out: a decimal id and its own extension.
        if (dot != std::string::npos && DecimalId(name.substr(0, dot)) && CoverFile(service_.Folder(), name.substr(0, dot)) == name)
          r.body = ReadWhole(service_.Folder() + "/" + covers + name, found);
        if (found) {
          const std::string ext = name.substr(dot);
          r.type = ext == ".png" ? "image/png" : ext == ".jpg" ? "image/jpeg" : "image/bmp";
        } else {
          r.status = 404;
          r.type = "text/html; charset=utf-8";
          r.body = HtmlPage("页面不存在");
        }
      } else if (isList) {
        r.body = NoticeList(service_.Folder(), "http://127.0.0.1:" + std::to_string(port_));
      } else if (isPicture) {
        if (NoticePicture(service_.Folder(), want.substr(pictures.size()), picture, r.type)) {
          r.body.assign(picture.begin(), picture.end());
        } else {
          r.status = 404;
          r.type = "text/html; charset=utf-8";
          r.body = HtmlPage("页面不存在");
        }
      } else if (!known || (method != "GET" && method != "HEAD")) {
        r.status = known ? 405 : 404;
        r.type = "text/html; charset=utf-8";
        r.body = HtmlPage(known ? "不支持的请求" : "页面不存在");
      } else if (want.size() > 5 && want.compare(want.size() - 5, 5, ".json") == 0) {
        r.body = "{}\n";  // a list that holds nothing yet
      } else {
        auto t = PageTitles().find(want);
        r.type = "text/html; charset=utf-8";
        r.body = HtmlPage(want.empty() ? "Harmora" : t != PageTitles().end() ? t->second : want);
      }
    }
  }
  service_.Log(logLine + " -> " + std::to_string(r.status));
  return r;
}

// Checks route, method, size, content type and form in that order, and the first failure decides
// the answer. The size comes before parsing because an oversized body has already been emptied and
// would read as a form without fields.
WebSide::Reply WebSide::RegRoute(const std::string& route, const std::string& method,
                                 const std::string& contentType, const std::string& body, bool tooLarge,
                                 std::string& logLine) {
  Reply r;
  // Despite its name it also sends the success reply of the code routes; it fills r, adds the code
  // to the log line and returns a copy.
  auto fail = [&](unsigned status, const char* code, const char* msg) {
    r.status = status;
    r.body = JsonReply(code, msg);
    logLine += std::string(" code=") + code;
    return r;
  };
  if (route == "captcha") {
    if (method != "GET") return fail(405, kBadRequest, "请求方式错误");
    Registrations::Captcha c;
    if (!registrations_.NewCaptcha(c)) return fail(500, kServerFault, "服务器内部错误");
    // The encoded length includes the closing zero, so the buffer can be read as a C string below.
    std::vector<char> b64(sodium_base64_ENCODED_LEN(c.png.size(), sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(b64.data(), b64.size(), c.png.data(), c.png.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string data = "{\"captchaKey\":" + JsonText(c.key) + ",\"captchaBase64\":" +
                       JsonText(std::string("data:image/png;base64,") + b64.data()) + "}";
    r.body = JsonReply(kOk, "成功", data);
    logLine += std::string(" code=") + kOk;
    return r;
  }
  if (route != "sendRegCode" && route != "verifyRegCode") return fail(404, kBadRequest, "请求地址错误");
  if (method != "POST") return fail(405, kBadRequest, "请求方式错误");
  if (tooLarge) return fail(413, kBadRequest, "请求过长");
  if (!FormEncoded(contentType)) return fail(415, kBadRequest, "请求格式错误");
  std::vector<std::pair<std::string, std::string>> form;
  if (!ParseForm(body, form)) return fail(400, kBadRequest, "请求格式错误");
  // The contact is the name the account will have; nothing else of a form is logged.
  for (const auto& [k, v] : form) logLine += " " + k + "=" + (k == "contact" || k == "username" ? v : "***");
  Registrations::Result res;
  if (route == "sendRegCode")
    res = registrations_.SendCode(FormValue(form, "contact"), FormValue(form, "captchaKey"),
                                  FormValue(form, "captchaCode"));
  else
    res = registrations_.VerifyCode(FormValue(form, "username"), FormValue(form, "verifyCode"));
  bool send = route == "sendRegCode";
  // Wrong or expired codes and bad contacts are answered with HTTP 200, so the caller has to read
  // the code in the body; a result not listed here becomes a 500.
  switch (res) {
    case Registrations::OK: return fail(200, kOk, "成功");
    case Registrations::EXPIRED: return fail(200, kExpired, send ? "人机验证码已过期" : "注册验证码已过期");
    case Registrations::WRONG: return fail(200, kWrong, send ? "人机验证码错误" : "注册验证码错误");
    case Registrations::BAD_CONTACT: return fail(200, kBadRequest, "请输入正确的手机号码或邮箱地址");
    default: return fail(500, kServerFault, "服务器内部错误");
  }
}

}  // namespace hmservice
