// The REST components against a small server of the test's own on the loopback, the JSON
// reader and strict Base64.
#include "JSON.h"
#include "NetEncoding.h"
#include "REST.h"
#include "TinyHttpServer.h"
#include "WindowTestSupport.h"

namespace {

using hmtest::Reply;
using hmtest::TinyServer;

// The request holds pointers to the client and response beside it, so a Rest has to stay where it
// was built while it is in use.
struct Rest {
  TRESTClient client{nullptr};
  TRESTRequest request{nullptr};
  TRESTResponse response{nullptr};
  Rest(const std::string& base) {
    client.BaseURL = vcl::FromUtf8(base);
    // The trailing comma and the uneven spacing matter: the first test looks for this exact text
    // in the header sent, so a client that tidied the list would fail it.
    client.Accept = u"application/json, text/plain; q=0.9, text/html;q=0.8,";
    client.AcceptCharset = u"utf-8, *;q=0.8";
    request.Client = &client;
    request.Response = &response;
  }
};

TEST(Rest, AGetJoinsTheResourceAndCarriesItsParametersInTheQuery) {
  TinyServer s(Reply("200 OK", "application/json; charset=utf-8", "{\"code\":\"00000\",\"n\":12.50}"));
  Rest r(s.Url() + "/api/reg/");
  r.request.Resource = u"/captcha";
  r.request.AddParameter(u"a b", u"中&=");
  r.request.Execute();
  ASSERT_EQ(s.Requests().size(), 1u);
  std::string q = s.Requests()[0];
  // A search with rfind from position 0 can match only at the start, so 0 means the request begins
  // this way. The slashes of /api/reg/ and /captcha merge into one, a space becomes %20 and not +,
  // 中 goes out as its UTF-8 bytes, and & and = inside the value are escaped so that they cannot
  // split the pair.
  EXPECT_EQ(q.rfind("GET /api/reg/captcha?a%20b=%E4%B8%AD%26%3D HTTP/1.1\r\n", 0), 0u) << q;
  EXPECT_NE(q.find("Accept: application/json, text/plain; q=0.9, text/html;q=0.8,\r\n"), std::string::npos);
  EXPECT_NE(q.find("Accept-Charset: utf-8, *;q=0.8\r\n"), std::string::npos);
  EXPECT_EQ(r.response.StatusCode(), 200);
  EXPECT_EQ(r.response.StatusText(), u"OK");
  EXPECT_EQ(r.response.ContentType(), u"application/json");
  // Null both when the body did not parse and when its root is no object, so one ASSERT covers
  // both before o is used.
  TJSONObject* o = r.response.JSONValue() ? r.response.JSONValue()->AsObject() : nullptr;
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetValue(u"code")->Value(), u"00000");
  // A number answers with its source text; going through a double would give 12.5.
  EXPECT_EQ(o->GetValue(u"n")->Value(), u"12.50");
}

TEST(Rest, APostCarriesItsParametersFormEncodedInTheBody) {
  TinyServer s(Reply("200 OK", "application/json", "{}"));
  Rest r(s.Url() + "/api/reg");
  r.request.Method = rmPOST;
  r.request.Resource = u"sendRegCode";
  r.request.AddParameter(u"contact", u"张三@例子.cn");
  r.request.AddParameter(u"captchaKey", u"k+1");
  r.request.Execute();
  std::string q = s.Requests().at(0);
  EXPECT_EQ(q.rfind("POST /api/reg/sendRegCode HTTP/1.1\r\n", 0), 0u) << q;
  EXPECT_NE(q.find("Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"), std::string::npos);
  // Adding 4 steps over the blank line's two CR LF pairs to the body. The + must become %2B,
  // because a form reader takes a bare + for a space.
  EXPECT_EQ(q.substr(q.find("\r\n\r\n") + 4), "contact=%E5%BC%A0%E4%B8%89%40%E4%BE%8B%E5%AD%90.cn&captchaKey=k%2B1");
  // Cleared parameters are gone from the next request.
  r.request.ClearParams();
  r.request.Execute();
  std::string q2 = s.Requests().at(1);
  EXPECT_EQ(q2.substr(q2.find("\r\n\r\n") + 4), "");
}

TEST(Rest, AReplyIsTakenAsItCame) {
  struct Case {
    std::string status, type, body;
    int code;
    const char16_t* text;
    bool json;
  } cases[] = {
      {"500 Internal Server Error", "text/plain", "status 500\n", 500, u"Internal Server Error", false},
      {"404 Not Here", "text/html", "<html></html>", 404, u"Not Here", false},
      {"302 Found\r\nLocation: http://127.0.0.1:1/elsewhere", "text/html", "", 302, u"Found", false},
      {"200 OK", "text/html", "<html>not json</html>", 200, u"OK", false},
      {"200 OK", "application/json", "[1, \"two\"]", 200, u"OK", true},
  };
  // A fresh server for every row makes the request count of 1 that row's own. An error status
  // counts as a reply, so Execute must return normally for 404 and 500 too. The 302 row carries
  // its Location header inside the status string.
  for (const Case& c : cases) {
    TinyServer s(Reply(c.status, c.type, c.body));
    Rest r(s.Url());
    r.request.Resource = u"x";
    ASSERT_NO_THROW(r.request.Execute()) << c.status;
    EXPECT_EQ(r.response.StatusCode(), c.code) << c.status;
    EXPECT_EQ(r.response.StatusText(), c.text) << c.status;
    EXPECT_EQ(r.response.Content(), vcl::FromUtf8(c.body)) << c.status;
    EXPECT_EQ(r.response.JSONValue() != nullptr, c.json) << c.status;
    EXPECT_EQ(s.Requests().size(), 1u) << "a redirect is not followed";
  }
}

TEST(Rest, AReplyIsCutAtOneMegabyte) {
  std::string body(1536 * 1024, 'x');
  TinyServer s(Reply("200 OK", "text/plain", body));
  Rest r(s.Url());
  ASSERT_NO_THROW(r.request.Execute());
  // The body sent is 1536 * 1024 = 1,572,864 bytes; the surplus is dropped without an exception
  // and the status stays readable.
  EXPECT_EQ(r.response.RawBytes().size(), TRESTRequest::kMaxReply);
  EXPECT_EQ(r.response.StatusCode(), 200);
}

TEST(Rest, NoReplyIsAnExceptionWithCurlsTextAndAnEmptyResponse) {
  int port;
  {
    // The server lives only to learn a port number. It is destroyed at the end of the block, so a
    // later connection there finds no listener unless another program takes the port in between.
    TinyServer gone("");
    port = gone.port;
  }
  Rest r("http://127.0.0.1:" + std::to_string(port));
  // Leftovers of an earlier reply: the failed Execute has to wipe them, or a caller would read
  // status 200 beside an error.
  r.response.SetReply(200, "OK", "text/plain", "old");
  try {
    r.request.Execute();
    ADD_FAILURE() << "no exception";
  } catch (const ERESTException& e) {
    // Leaving out the first letter matches both Connect and connect.
    EXPECT_NE(std::string(e.what()).find("onnect"), std::string::npos) << e.what();
  }
  EXPECT_EQ(r.response.StatusCode(), 0);
  EXPECT_EQ(r.response.StatusText(), u"");
  EXPECT_EQ(r.response.Content(), u"");
  // A reply slower than the read time-out.
  TinyServer slow(Reply("200 OK", "text/plain", "late"), 600);
  Rest t(slow.Url());
  t.client.ReadTimeout = 150;
  EXPECT_THROW(t.request.Execute(), ERESTException);
}

TEST(Rest, OnlyWebAddressesAreFetched) {
  for (const char* base : {"file:///etc", "ftp://127.0.0.1", "gopher://127.0.0.1", "/etc/passwd", ""}) {
    Rest r(base);
    r.request.Resource = u"passwd";
    EXPECT_THROW(r.request.Execute(), ERESTException) << base;
  }
  // A request that was given no client fails with the same exception type as a refused address.
  TRESTRequest lone(nullptr);
  EXPECT_THROW(lone.Execute(), ERESTException);
}

TEST(Json, ObjectsKeepTheirPairsInOrderWithDuplicates) {
  auto v = TJSONValue::ParseJSONValue("\xEF\xBB\xBF {\"b\": 1, \"a\": {\"x\": [true, null]}, \"b\": \"2\", \"中\": -0.0e3}");
  ASSERT_NE(v, nullptr);
  TJSONObject* o = v->AsObject();
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->Count(), 4);
  const char* names[] = {"b", "a", "b", "中"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(o->Pairs(i)->name, names[i]);
  // An index past either end answers null instead of throwing.
  EXPECT_EQ(o->Pairs(4), nullptr);
  EXPECT_EQ(o->Pairs(-1), nullptr);
  EXPECT_EQ(o->GetValue(u"b")->Value(), u"1");  // the first of a name
  EXPECT_EQ(o->Pairs(2)->value->Value(), u"2");
  EXPECT_EQ(o->GetValue(u"中")->Value(), u"-0.0e3");
  EXPECT_EQ(o->GetValue(u"none"), nullptr);
  TJSONArray* arr = o->GetValue(u"a")->AsObject()->GetValue(u"x")->AsArray();
  ASSERT_NE(arr, nullptr);
  ASSERT_EQ(arr->Count(), 2);
  EXPECT_EQ(arr->Items(0)->GetKind(), TJSONValue::jvTrue);
  EXPECT_EQ(arr->Items(0)->Value(), u"true");
  EXPECT_EQ(arr->Items(1)->Value(), u"null");
  EXPECT_EQ(arr->Items(2), nullptr);
  // Asking for the wrong kind answers null, so AsObject and AsArray double as type checks.
  EXPECT_EQ(arr->AsObject(), nullptr);
}

TEST(Json, TextThatIsNoJsonAnswersNothing) {
  // The two pairs of strings pin both sides of the limit: kMaxDepth nested arrays parse, one more
  // does not.
  std::string deep(TJSONValue::kMaxDepth + 1, '['), closing(TJSONValue::kMaxDepth + 1, ']');
  std::string fits(TJSONValue::kMaxDepth, '['), fitsClosing(TJSONValue::kMaxDepth, ']');
  const std::string bad[] = {"", "   ", "{", "{\"a\":1,}", "{\"a\":1} x", "'a'", "{\"a\":\"\xFF\"}", "NaN",
                             "<html></html>", deep + closing};
  for (const std::string& t : bad) EXPECT_EQ(TJSONValue::ParseJSONValue(t), nullptr) << t.substr(0, 20);
  EXPECT_NE(TJSONValue::ParseJSONValue(fits + fitsClosing), nullptr);
  // The C++ literal keeps the backslashes, so the reader itself has to turn the two JSON escapes
  // into é and a line feed.
  auto s = TJSONValue::ParseJSONValue("\"a\\u00e9\\n\"");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Value(), u"aé\n");
}

TEST(Base64, OnlyStrictTextDecodes) {
  // TR== and TWF= have the right shape but stray bits. Q is 16, binary 010000, whose last four
  // bits are unused and zero; R is 17, 010001, and would give the same M from a second spelling,
  // so strict decoding refuses it.
  struct Case {
    const char* text;
    bool ok;
    const char* bytes;
  } cases[] = {
      {"", true, ""},          {"TWFu", true, "Man"},   {"TWE=", true, "Ma"},     {"TQ==", true, "M"},
      {"TWFuTWE=", true, "ManMa"}, {"TWE", false, ""},   {"TW=u", false, ""},     {"TQ=A", false, ""},
      {"TR==", false, ""},     {"TWF=", false, ""},     {"TW Fu", false, ""},    {"TWFu\n", false, ""},
      {"TW-_", false, ""},     {"====", false, ""},     {"TQ==TWFu", false, ""}, {"T===", false, ""},
  };
  for (const Case& c : cases) {
    // Starting with three bytes shows that a refusal also empties the output: each failing row
    // expects no bytes.
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_EQ(vcl::DecodeBase64(c.text, out), c.ok) << c.text;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
  }
  std::vector<uint8_t> all;
  ASSERT_TRUE(vcl::DecodeBase64("AAECA/z9/v8=", all));
  EXPECT_EQ(all, (std::vector<uint8_t>{0, 1, 2, 3, 0xFC, 0xFD, 0xFE, 0xFF}));
}

}  // namespace
