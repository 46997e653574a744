/*
 * Runs one HTTP exchange at a time through libcurl and stores its outcome in a response component.
 * Execute builds the address and the encoded parameters, lets the two callbacks gather the reply
 * in a local Reply, and hands it to SetReply only once the transfer has ended acceptably. The
 * response parses its body as JSON when first asked and keeps the tree until the next reply or
 * Clear.
 */
#include "REST.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What a reply brought, as curl hands it over.
struct Reply {
  int status = 0;
  std::string reason, body;
  bool cut = false;
};

// Returning fewer bytes than were offered makes curl stop with a write error, which Execute
// accepts when cut is set. With 1048000 bytes held and 1000 more arriving, 576 are kept and the
// rest dropped. The body never exceeds kMaxReply, so room cannot wrap below zero.
size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* r = static_cast<Reply*>(user);
  size_t bytes = size * n;
  size_t room = TRESTRequest::kMaxReply - r->body.size();
  if (bytes > room) {
    r->body.append(data, room);
    r->cut = true;
    return 0;  // ends the transfer: the rest is not wanted
  }
  r->body.append(data, bytes);
  return bytes;
}

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* r = static_cast<Reply*>(user);
  std::string line(data, size * n);
  // Each status line starts a reply (an interim 100 comes before the real one).
  if (line.rfind("HTTP/", 0) == 0) {
    size_t sp = line.find(' ');
    size_t sp2 = sp == std::string::npos ? sp : line.find(' ', sp + 1);
    // The reason is what follows the second space: "HTTP/1.1 404 Not Found" gives "Not Found", and
    // a line without a second space gives an empty text.
    r->reason = sp2 == std::string::npos ? "" : line.substr(sp2 + 1);
    while (!r->reason.empty() && (r->reason.back() == '\r' || r->reason.back() == '\n')) r->reason.pop_back();
    r->body.clear();
  }
  return size * n;
}

// HTTP/2 replies carry no reason phrase; these stand in.
const char* StandardReason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

std::string Escape(CURL* c, const UnicodeString& s) {
  std::string utf8 = vcl::ToUtf8(s);
  // Everything but letters, digits and "-._~" becomes percent codes, so a "&" or "=" inside a
  // value cannot split the parameters.
  char* e = curl_easy_escape(c, utf8.data(), int(utf8.size()));
  std::string out = e ? e : "";
  curl_free(e);
  return out;
}

bool WebScheme(const std::string& url) {
  std::string lower;
  for (char ch : url.substr(0, 8)) lower += char(std::tolower(static_cast<unsigned char>(ch)));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

}  // namespace

TRESTClient::TRESTClient(TComponent* AOwner) : TComponent(AOwner) {}

TRESTResponse::TRESTResponse(TComponent* AOwner) : TComponent(AOwner) {}
TRESTResponse::~TRESTResponse() = default;

void TRESTResponse::Clear() { SetReply(0, {}, {}, {}); }

// Dropping the tree and the flag together makes JSONValue parse the new body. Pointers it returned
// earlier end here.
void TRESTResponse::SetReply(int status, std::string statusText, std::string contentType, std::string body) {
  FStatusCode = status;
  FStatusText = std::move(statusText);
  FContentType = std::move(contentType);
  FBody = std::move(body);
  FJson.reset();
  FParsed = false;
}

TJSONValue* TRESTResponse::JSONValue() {
  // The flag, not the pointer, says whether parsing was done, so a body that is not JSON is tried
  // once and then stays null.
  if (!FParsed) {
    FJson = TJSONValue::ParseJSONValue(FBody);
    FParsed = true;
  }
  return FJson.get();
}

TRESTRequest::TRESTRequest(TComponent* AOwner) : TComponent(AOwner) {}

// Slashes at the seam are trimmed on both sides: "base//" and "/items" give "base/items". An empty
// resource leaves the base without a trailing slash.
std::string TRESTRequest::FullURL() const {
  std::string base = Client ? vcl::ToUtf8(Client->BaseURL) : "";
  std::string res = vcl::ToUtf8(Resource);
  while (!base.empty() && base.back() == '/') base.pop_back();
  while (!res.empty() && res.front() == '/') res.erase(0, 1);
  if (res.empty()) return base;
  return base + "/" + res;
}

void TRESTRequest::Execute() {
  if (!Client || !Response) throw ERESTException("the request has no client or no response");
  // Emptied before anything else can fail, so an exception never leaves the previous reply in
  // place.
  Response->Clear();
  std::string url = FullURL();
  if (!WebScheme(url)) throw ERESTException("Unsupported protocol: only http and https addresses are fetched");
  GlobalInit();
  CURL* c = curl_easy_init();
  if (!c) throw ERESTException("Out of memory");
  std::string fields;
  for (const auto& [name, value] : FParams) fields += (fields.empty() ? "" : "&") + Escape(c, name) + "=" + Escape(c, value);
  // A resource that already holds a "?" gets the parameters appended with "&".
  if (Method == rmGET && !fields.empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + fields;

  Reply reply;
  char error[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  auto header = [&](const char* name, const UnicodeString& v) {
    // curl copies the string into the list, so the temporary may go. An empty value adds no line
    // of its own.
    if (!v.empty()) headers = curl_slist_append(headers, (std::string(name) + ": " + vcl::ToUtf8(v)).c_str());
  };
  header("Accept", Client->Accept);
  header("Accept-Charset", Client->AcceptCharset);
  if (Method == rmPOST)
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded; charset=UTF-8");
  headers = curl_slist_append(headers, "Expect:");  // no interim reply to wait for

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(Client->ConnectTimeout));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(Client->ReadTimeout));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "HM_Pro");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply);
  if (Method == rmPOST) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // The size has to be set before COPYPOSTFIELDS, which copies that many bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(fields.size()));
    curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, fields.c_str());
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  char* type = nullptr;
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
  // The type text belongs to the handle and must be copied before the cleanup below.
  std::string contentType = type ? type : "";
  curl_easy_cleanup(c);
  curl_slist_free_all(headers);
  // A reply cut at the limit counts as a success. After other failures, such as a timeout halfway
  // through the body, what had arrived is discarded.
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && reply.cut)) {
    std::string text = curl_easy_strerror(rc);
    if (error[0]) text += std::string(": ") + error;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    throw ERESTException(text);
  }
  // "text/html; charset=UTF-8" becomes "text/html"; without a semicolon the whole text stays.
  contentType = contentType.substr(0, contentType.find(';'));
  while (!contentType.empty() && contentType.back() == ' ') contentType.pop_back();
  std::string reason = reply.reason.empty() ? StandardReason(int(status)) : reply.reason;
  // An HTTP error status such as 404 is stored like a 200 and does not throw; callers have to look
  // at StatusCode.
  Response->SetReply(int(status), reason, contentType, std::move(reply.body));
}
