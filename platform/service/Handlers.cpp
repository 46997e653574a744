/*
 * Answers the service's numbered requests: Handle takes the lock and passes a request by its type
 * to a method that reads fields at fixed offsets and builds a status and a body. Accounts and
 * logins live in maps, loaded at the start and written back whole after a change. Larger data goes
 * through transfers_: Offer stores the bytes under an id which DownloadChunk then serves, and
 * UploadChunk collects an upload opened earlier. The request methods rely on Handle's lock and
 * must not take it again, as the mutex is not recursive; Log has a lock of its own and may be
 * called from them.
 */
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "Registrations.h"
#include "Service.h"

namespace hmservice {
namespace {

bool ReadAll(const std::string& path, Bytes& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// The seven account values travel rotated: left by (reply sequence mod 32) bits.
uint32_t Rotate(uint32_t v, uint16_t sequence) {
  unsigned n = sequence & 31u;
  // A turn by 0 is returned directly, since shifting a 32-bit value by 32 is undefined. Sequence
  // 33 turns by 1, so 0x80000001 becomes 0x00000003.
  return n ? (v << n) | (v >> (32 - n)) : v;
}

// The name is appended to a folder path, so a slash or two dots in a row are refused to keep the
// lookup in that folder; this also rules out a name such as "a..b.png".
bool PlainName(const std::string& s) {
  return !s.empty() && s.find('/') == std::string::npos && s.find("..") == std::string::npos;
}

}  // namespace

Service::Service(std::string stateFolder) : folder_(std::move(stateFolder)) {
  ::mkdir(folder_.c_str(), 0755);
  ::mkdir((folder_ + "/avatars").c_str(), 0755);
  ::mkdir((folder_ + "/uploads").c_str(), 0755);
  // The folders come first, and a mkdir that fails because the folder exists is of no concern.
  // Saved logins are read back too, so clients stay known after a restart.
  LoadAccounts();
  std::ifstream f(folder_ + "/logins");
  uint32_t id;
  std::string mac;
  while (f >> id >> mac) logins_[id] = mac;
}

// Writes a second file and renames it over the old one, so that a reader finds either the old list
// or the new one. The inner block closes the stream before the rename; otherwise the last lines
// could still be in its buffer.
void Service::SaveLogins() {
  std::string tmp = folder_ + "/logins.tmp";
  {
    std::ofstream f(tmp);
    for (auto& [id, mac] : logins_) f << id << ' ' << mac << "\n";
  }
  std::rename(tmp.c_str(), (folder_ + "/logins").c_str());
}

void Service::Log(const std::string& line) {
  std::lock_guard<std::mutex> g(logLock_);
  std::ofstream f(folder_ + "/requests.log", std::ios::app);
  f << line << "\n";
}

// Reads the file at every call, so an edit counts from the next request on. A missing file and an
// empty one both give an empty string.
std::string Service::ReadSetting(const std::string& file) {
  Bytes b;
  if (!ReadAll(folder_ + "/" + file, b)) return {};
  return std::string(b.begin(), b.end());
}

void Service::LoadAccounts() {
  std::ifstream f(folder_ + "/accounts");
  std::string line;
  while (std::getline(f, line)) {
    std::vector<std::string> p;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, '\t')) p.push_back(part);
    // An account needs all six fields. An empty avatar still counts, as it stands between tabs;
    // the number at the end keeps the last field from being empty and lost.
    if (p.size() < 6) continue;
    Account a;
    a.id = uint32_t(std::stoul(p[0]));
    a.name = p[1];
    a.digest = p[2];
    a.nick = p[3];
    a.avatar = p[4];
    a.flags = uint32_t(std::stoul(p[5]));
    // Keeps the next id above every id loaded, so that a new account cannot take over an old one's
    // number.
    if (a.id >= nextUser_) nextUser_ = a.id + 1;
    accounts_[a.name] = a;
  }
}

void Service::SaveAccounts() {
  std::string tmp = folder_ + "/accounts.tmp";
  {
    std::ofstream f(tmp);
    for (auto& [name, a] : accounts_)
      f << a.id << '\t' << a.name << '\t' << a.digest << '\t' << a.nick << '\t' << a.avatar << '\t' << a.flags << "\n";
  }
  std::rename(tmp.c_str(), (folder_ + "/accounts").c_str());
}

// Creates or updates an account. It takes the lock itself, so it must not be called from a request
// method.
void Service::SeedUser(const std::string& name, const std::string& password, const std::string& nick,
                       const std::string& avatar) {
  std::lock_guard<std::mutex> g(lock_);
  Account& a = accounts_[name];
  // Id 0 means that the map has just made this entry; an existing account keeps its number and
  // with it its logins.
  if (!a.id) a.id = nextUser_++;
  a.name = name;
  // Only the digest is kept: the hex digest of the hex digest the client sends.
  a.digest = Sha256HexOf(Sha256HexOf(Sha256HexOf(password)));
  a.nick = nick.empty() ? name : nick;
  a.avatar = avatar;
  SaveAccounts();
}

// User 0 stands for a client without a login and passes; a request that needs a real user must
// refuse 0 itself.
bool Service::KnownLogin(uint32_t userId) { return userId == 0 || logins_.count(userId) != 0; }

Answer Service::Offer(Bytes data) {
  Answer a;
  // Nothing to send is answered with id 0 and size 0, and no transfer is stored.
  if (data.empty()) {
    a.body = Body().u32(0).u32(0).b;
    return a;
  }
  uint32_t id = nextTransfer_++;
  // The size has to be taken before the data is moved into the transfer.
  uint32_t size = uint32_t(data.size());
  transfers_[id] = Transfer{std::move(data), false, 0, 0, {}};
  a.body = Body().u32(id).u32(size).b;
  return a;
}

Answer Service::Handle(const Request& q, const std::string& transport) {
  std::lock_guard<std::mutex> g(lock_);
  switch (q.type) {
    case 1: return Version(q);
    case 17: return Answer{};
    case 33: return Login(q);
    case 39: return Register(q);
    case 45: return Avatar(q);
    case 47: return Logoff(q);
    case 49: return WebPage(q);
    case 65: return UploadChunk(q);
    case 67: return DownloadChunk(q);
    case 97: return StyleUpdate(q);
    case 99: return StyleDetail(q);
    case 101: return StyleData(q);
    case 105: return Recommended(q);
    case 107: return StyleScore(q);
    case 129: return UploadStyle(q);
    case 145: return QnAUpdate(q);
    case 147: return Question(q);
    case 149: return NoticeUpdate(q);
    default: {
      // An unknown type gets the same status that the methods use for unusable arguments.
      Answer a;
      a.status = 0x8007;
      return a;
    }
  }
}

Answer Service::Version(const Request& q) {
  // "version" file: lines "current M m d b", "required M m d b", "size KB", "date Y M D", "desc text".
  uint32_t cur[4] = {0, 0, 0, 0}, req[4] = {0, 0, 0, 0}, sizeKB = 0, y = 0, mo = 0, d = 0;
  std::string desc;
  std::stringstream ss(ReadSetting("version"));
  std::string line;
  while (std::getline(ss, line)) {
    std::stringstream ls(line);
    std::string key;
    ls >> key;
    if (key == "current") ls >> cur[0] >> cur[1] >> cur[2] >> cur[3];
    if (key == "required") ls >> req[0] >> req[1] >> req[2] >> req[3];
    if (key == "size") ls >> sizeKB;
    if (key == "date") ls >> y >> mo >> d;
    if (key == "desc") {
      // Reading the key leaves the space behind it in the stream, so one leading space is removed;
      // further ones belong to the text.
      std::getline(ls, desc);
      if (!desc.empty() && desc[0] == ' ') desc.erase(0, 1);
    }
  }
  // Joins two words into one number, so that the four version parts, 16 bits each, compare in
  // order: 1.10 is above 1.9, since 0x0001000A is greater than 0x00010009. Without a version file
  // both limits are 0 and no client is too old.
  auto key = [](uint32_t a, uint32_t b) { return uint64_t(a) << 32 | b; };
  uint64_t client = key(q.U32(0), q.U32(4));
  uint64_t current = key(cur[0] << 16 | cur[1], cur[2] << 16 | cur[3]);
  uint64_t required = key(req[0] << 16 | req[1], req[2] << 16 | req[3]);
  Answer a;
  // The required version is tested first, as a client below both limits must get 3 and not 2.
  if (client < required)
    a.status = 3;
  else if (client < current)
    a.status = 2;
  if (a.status)
    a.body = Body()
                 .u32(cur[0] << 16 | cur[1])
                 .u32(cur[2] << 16 | cur[3])
                 .u32(y << 16 | mo << 8 | d)
                 .u32(sizeKB)
                 .u32(uint32_t(desc.size()))
                 .cstr(desc)
                 .b;
  return a;
}

Answer Service::Login(const Request& q) {
  Answer a;
  std::string name = q.Text(4, 32);
  std::string digest = q.Text(36, 65);
  auto it = accounts_.find(name);
  if (it == accounts_.end()) {
    a.status = 0x8006;
    Log("login refused: unknown user " + name);
    return a;
  }
  if (Sha256HexOf(digest) != it->second.digest) {
    a.status = 0x8005;
    Log("login refused: wrong password for " + name);
    return a;
  }
  Account& acc = it->second;
  // Remembering the id is what makes KnownLogin accept this user in later requests.
  logins_[acc.id] = q.MacHex();
  SaveLogins();
  Log("login ok: " + name + " id=" + std::to_string(acc.id));
  uint32_t values[7] = {acc.id, acc.flags, 0, 1000 + acc.id, 7, 9, 0};
  Body b;
  b.u32(0).field(acc.nick, 32).field(acc.avatar, 32);
  // The turn depends on the request's sequence number, so the same account gives different words
  // from one reply to the next; the two texts before them are not turned.
  for (uint32_t v : values) b.u32(Rotate(v, q.sequence));
  a.body = b.b;
  return a;
}

Answer Service::Register(const Request& q) {
  Answer a;
  std::string name = q.Text(4, 32);
  std::string digest = q.Text(36, 65);
  // A SHA-256 digest in hex has exactly 64 characters.
  if (name.empty() || digest.size() != 64) {
    a.status = 0x8007;
    return a;
  }
  if (accounts_.count(name)) {
    a.status = 0x8012;  // the name is taken
    Log("register refused: " + name + " exists");
    return a;
  }
  // Asked after the cheaper checks, so a malformed or taken name never reaches it; without a
  // registrations_ object the step is skipped.
  if (registrations_ && !registrations_->UseVerification(name)) {
    a.status = 0x8010;  // the contact has not shown it receives the code
    Log("register refused: " + name + " not verified");
    return a;
  }
  Account acc;
  acc.id = nextUser_++;
  acc.name = name;
  acc.digest = Sha256HexOf(digest);
  acc.nick = name;
  acc.value = q.U16(116);
  accounts_[name] = acc;
  // Registering also logs the new user in, so no separate login request is needed.
  logins_[acc.id] = q.MacHex();
  SaveAccounts();
  SaveLogins();
  Log("register ok: " + name + " id=" + std::to_string(acc.id));
  a.body = Body().u32(0).u32(acc.id).cstr(acc.nick).b;
  return a;
}

Answer Service::Avatar(const Request& q) {
  Answer a;
  std::string name = q.Text(0, q.body.size());
  Bytes data;
  if (!PlainName(name) || !ReadAll(folder_ + "/avatars/" + name, data)) {
    a.status = 0x8008;  // no such picture
    return a;
  }
  return Offer(std::move(data));
}

Answer Service::Logoff(const Request& q) {
  uint32_t id = q.U32(0);
  logins_.erase(id);
  SaveLogins();
  Log("logoff: id=" + std::to_string(id));
  Answer a;
  a.reply = false;
  return a;
}

std::map<uint32_t, std::string> PagePaths(const std::string& stateFolder) {
  std::map<uint32_t, std::string> pages = {
      {1, "user/center.html"},  {2, "user/songs.html"},   {3, "download.html"},
      {4, "user/notices.html"}, {5, "about.html"},        {6, "song.html?id="},
      {7, "notices/list.json"}, {8, "user/styles.html"},  {9, "user/profile.html"},
      {10, "song/share.html?from=client"}, {11, "agreement.html"}, {12, "fonts.html?x=1"},
      {13, "agreement.html"},   {14, "api/reg"},          {15, "user/reset.html"}};
  Bytes b;
  // Lines of a number and a path in the webpages file replace or add to the built-in pages; "3
  // get.html" would take the place of download.html. Lines that don't fit are ignored.
  if (ReadAll(stateFolder + "/webpages", b)) {
    std::stringstream ss(std::string(b.begin(), b.end()));
    std::string line;
    while (std::getline(ss, line)) {
      std::stringstream ls(line);
      uint32_t p;
      std::string path;
      if (ls >> p >> path) pages[p] = path;
    }
  }
  return pages;
}

Answer Service::WebPage(const Request& q) {
  std::map<uint32_t, std::string> pages = PagePaths(folder_);
  Answer a;
  auto it = pages.find(q.U32(0));
  if (it == pages.end()) {
    a.status = 0x8008;
    return a;
  }
  a.body = Body().cstr(it->second).b;
  return a;
}

Answer Service::DownloadChunk(const Request& q) {
  Answer a;
  uint32_t id = q.U32(0), chunk = q.U32(4);
  auto it = transfers_.find(id);
  if (it == transfers_.end() || it->second.upload) {
    a.status = 0x8008;
    return a;
  }
  // This chunk number ends the download and frees its data. Until then any chunk may be asked for
  // again, in any order.
  if (chunk == 0xFFFFFFFFu) {
    transfers_.erase(it);
    a.body = Body().u32(id).u32(chunk).u32(0).b;
    return a;
  }
  const size_t piece = 4096;
  const Bytes& d = it->second.data;
  size_t at = size_t(chunk) * piece;
  // For 10,000 bytes, chunks 0 and 1 are full, chunk 2 starts at 8,192 with 1,808 bytes, and chunk
  // 3 is refused.
  if (at >= d.size()) {
    a.status = 0x8008;
    return a;
  }
  size_t n = d.size() - at < piece ? d.size() - at : piece;
  a.body = Body().u32(id).u32(chunk).u32(uint32_t(n)).raw(d.data() + at, n).b;
  return a;
}

Answer Service::UploadChunk(const Request& q) {
  Answer a;
  uint32_t id = q.U32(0), chunk = q.U32(4), len = q.U32(8);
  auto it = transfers_.find(id);
  if (it == transfers_.end() || !it->second.upload) {
    a.status = 0x8008;
    return a;
  }
  Transfer& t = it->second;
  a.body = Body().u32(id).u32(chunk).b;
  // Chunks must come in order, at most 1,400 bytes behind the 12-byte header, and may not exceed
  // the announced size. A refusal changes nothing in the transfer, so the expected chunk can still
  // follow.
  if (chunk != t.nextChunk || len > 1400 || len + 12 > q.body.size() || t.data.size() + len > t.expected) {
    a.status = 0x8007;
    return a;
  }
  t.data.insert(t.data.end(), q.body.begin() + 12, q.body.begin() + 12 + long(len));
  ++t.nextChunk;
  if (t.data.size() == t.expected) {
    std::string path = folder_ + "/uploads/" + t.meta;
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(t.data.data()), long(t.data.size()));
    Log("upload complete: " + t.meta + " " + std::to_string(t.data.size()) + " bytes");
    // The reference t ends with the transfer, so the file and the log line must come first. The
    // last chunk is answered with status 5: for 3,000 bytes that is the third, after 1,400 and
    // 1,400.
    transfers_.erase(it);
    a.status = 5;
  }
  return a;
}

}  // namespace hmservice
