// The REST client components over libcurl: a client holding the base address and the accepted
// types, a request (GET or POST, a resource joined to the base with "/", parameters) executed
// synchronously, and the response it fills (status, content, its JSON).
//
// Only http and https addresses are fetched; redirects are not followed; certificate checks
// are always on. Connecting may take ConnectTimeout, the whole exchange ReadTimeout; a reply
// is cut at 1 MB. POST parameters travel form-encoded in the body, GET parameters in the query.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Classes.h"
#include "JSON.h"

// A request that did not reach the server or got no reply; what() is curl's text.
class ERESTException : public std::runtime_error {
 public:
  explicit ERESTException(const std::string& text) : std::runtime_error(text) {}
};

class TRESTClient : public TComponent {
 public:
  explicit TRESTClient(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TRESTClient"; }
  UnicodeString BaseURL;
  UnicodeString Accept, AcceptCharset, ContentType;
  int ConnectTimeout = 10000;  // ms
  int ReadTimeout = 30000;     // ms, the whole exchange
};

class TRESTResponse : public TComponent {
 public:
  explicit TRESTResponse(TComponent* AOwner);
  ~TRESTResponse() override;
  UnicodeString ClassName() const override { return u"TRESTResponse"; }
  // 0 and empty until a reply came.
  int StatusCode() const { return FStatusCode; }
  UnicodeString StatusText() const { return vcl::FromUtf8(FStatusText); }
  // The body as UTF-8 text (cut at 1 MB), and its bytes.
  UnicodeString Content() const { return vcl::FromUtf8(FBody); }
  const std::string& RawBytes() const { return FBody; }
  // The reply's media type ("application/json"), without parameters.
  UnicodeString ContentType() const { return vcl::FromUtf8(FContentType); }
  // The body read as JSON; null when it is none (the tree lives with the response).
  TJSONValue* JSONValue();
  // What the caller expects; kept, the reply's own headers decide.
  UnicodeString ExpectedContentType, ContentEncoding;

  void Clear();
  // The request fills it.
  void SetReply(int status, std::string statusText, std::string contentType, std::string body);

 private:
  int FStatusCode = 0;
  std::string FStatusText, FContentType, FBody;
  std::unique_ptr<TJSONValue> FJson;
  bool FParsed = false;
};

enum TRESTRequestMethod { rmGET, rmPOST };

class TRESTRequest : public TComponent {
 public:
  explicit TRESTRequest(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TRESTRequest"; }
  TRESTClient* Client = nullptr;
  TRESTResponse* Response = nullptr;
  TRESTRequestMethod Method = rmGET;
  UnicodeString Resource;

  void ClearParams() { FParams.clear(); }
  void AddParameter(const UnicodeString& name, const UnicodeString& value) { FParams.emplace_back(name, value); }
  const std::vector<std::pair<UnicodeString, UnicodeString>>& Params() const { return FParams; }
  // The address the request goes to: the client's base, "/", the resource.
  std::string FullURL() const;
  // Runs the request to its end; the response holds the reply. Throws ERESTException when no
  // reply came (the response is then empty), or without a client or response.
  void Execute();

  static constexpr size_t kMaxReply = 1 << 20;

 private:
  std::vector<std::pair<UnicodeString, UnicodeString>> FParams;
};
