// The second half of the local service: the style catalogue with its records and data, the
// recommended list, shared styles, uploads, ratings, questions and notices. Everything lives
// in the state folder as small text files the tests may edit, and style files in styles/.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Service.h"
#include "StarterStyles.h"  // the shared starter catalogue

namespace hmservice {
namespace {

// An unopenable file answers false and leaves out as it was; an empty file is a success with no
// bytes, so callers that need a fixed record check the size themselves.
bool ReadFile(const std::string& path, Bytes& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), long(data.size()));
}

// Splits a state file into fields, skipping empty lines and those starting with '#'; a missing
// file gives no lines. The two separators differ: a space takes any run of whitespace as one gap,
// while a tab keeps empty fields in the middle but drops an empty last one. So
// "5001\t2\t0\ttext\t" gives four fields, not five, and readers must test the field count before
// using an index.
std::vector<std::vector<std::string>> Lines(const std::string& path, char sep = ' ') {
  std::vector<std::vector<std::string>> out;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> parts;
    std::stringstream ss(line);
    std::string p;
    if (sep == ' ') {
      while (ss >> p) parts.push_back(p);
    } else {
      while (std::getline(ss, p, sep)) parts.push_back(p);
    }
    out.push_back(parts);
  }
  return out;
}

// A field the line does not have, or one that is not a number, counts as 0. Base 0 lets the files
// use hex, so "0x10" is 16, but it also makes a leading zero octal: "010" is 8.
long Num(const std::vector<std::string>& v, size_t i) { return i < v.size() ? std::strtol(v[i].c_str(), nullptr, 0) : 0; }

// The packed transfer form of a 1,780-byte information record.
Bytes PackInfo(const Bytes& r) {
  // The record must have its full 1,780 bytes, since nothing below checks an index; StyleDetail
  // tests the size first. The layout is 20 header bytes, three texts, two 8-byte fields, an 8-byte
  // list and, from 244, four groups of 384 bytes (244 + 4 * 384 = 1,780).
  Body b;
  b.raw(r.data(), 20);
  const size_t at[3] = {20, 60, 100}, field[3] = {40, 40, 120};
  for (int t = 0; t < 3; ++t) {
    // Each text is sent as a length byte and its bytes without the closing zero. The search stops
    // one byte before the field's end, so a 40-byte field sends at most 39.
    size_t n = 0;
    while (n < field[t] - 1 && r[at[t] + n]) ++n;
    b.u8(uint8_t(n)).raw(&r[at[t]], n);
  }
  b.u8(8).raw(&r[220], 8).u8(8).raw(&r[228], 8);
  // The list ends at the first byte of 0x80 or more, or after eight bytes when there is no such
  // mark.
  size_t listed = 0;
  while (listed < 8 && r[236 + listed] < 0x80) ++listed;
  b.u8(uint8_t(listed)).raw(&r[236], listed);
  for (int k = 0; k < 4; ++k) {
    uint8_t c = r[16 + size_t(k)];
    // The count byte has two forms. A value from 0 to 15 is a plain count, doubled for the last
    // two groups: 2 in group 2 means entries 0 to 3. From 16 on the low half counts entries from
    // 0, and in the last two groups the high half counts entries from 4: 0x21 in group 2 sends
    // entry 0, then entries 4 and 5.
    int g1 = int8_t(c) < 16 ? (k >= 2 ? 2 * c : c) : c & 15, g2 = int8_t(c) < 16 || k < 2 ? 0 : c >> 4;
    auto entry = [&](int e) {
      // A group holds eight slots of 48 bytes, and a slot up to 16 triples. A first byte of 0x80
      // or more ends the slot early, and the number of triples goes ahead of them.
      size_t base = 244 + size_t(k) * 384 + size_t(e) * 48, n = 0;
      while (n < 16 && r[base + 3 * n] < 0x80) ++n;
      b.u8(uint8_t(n)).raw(&r[base], 3 * n);
    };
    for (int e = 0; e < g1; ++e) entry(e);
    for (int e = 0; e < g2; ++e) entry(4 + e);
  }
  return b.b;
}

// The packed transfer form of a 4,360-byte shared-style record.
Bytes PackShare(const Bytes& r) {
  // Works like PackInfo on another layout: a 64-byte header with the group counts at 12, the texts
  // from 64, and four groups of 1,024 bytes from 264 (264 + 4 * 1,024 = 4,360). The size must have
  // been checked before.
  Body b;
  b.raw(r.data(), 64);
  const size_t at[3] = {64, 104, 144}, field[3] = {40, 40, 120};
  for (int t = 0; t < 3; ++t) {
    size_t n = 0;
    while (n < field[t] - 1 && r[at[t] + n]) ++n;
    b.u8(uint8_t(n)).raw(&r[at[t]], n);
  }
  for (int k = 0; k < 4; ++k) {
    uint8_t c = r[12 + size_t(k)];
    // The same count rule as in PackInfo, so the two must be changed together.
    int g1 = int8_t(c) < 16 ? (k >= 2 ? 2 * c : c) : c & 15, g2 = int8_t(c) < 16 || k < 2 ? 0 : c >> 4;
    auto entry = [&](int e) {
      // A slot is 128 bytes, up to 16 items of 8. An item whose first four bytes are all zero ends
      // it; ShareRecord puts the source style's id there, so an item with id 0 would cut the list
      // short.
      size_t base = 264 + size_t(k) * 1024 + size_t(e) * 128, n = 0;
      while (n < 16 && (r[base + 8 * n] | r[base + 8 * n + 1] | r[base + 8 * n + 2] | r[base + 8 * n + 3])) ++n;
      b.u8(uint8_t(n)).raw(&r[base], 8 * n);
    };
    for (int e = 0; e < g1; ++e) entry(e);
    for (int e = 0; e < g2; ++e) entry(4 + e);
  }
  return b.b;
}

// A shared style recombined from parts of a starter style.
Bytes ShareRecord(const starterstyles::StarterStyle& from) {
  // The zero fill matters: it ends the texts and the item list, and leaves the other three groups
  // with a count of 0.
  Bytes r(4360, 0);
  uint16_t listing = 1;
  int16_t meter = int16_t(from.meter);
  std::memcpy(&r[4], &listing, 2);
  std::memcpy(&r[8], &meter, 2);
  // PackShare reads this count for group 0 and so sends slot 0, the one filled from offset 264
  // below.
  r[12] = 1;  // one accompaniment
  std::string author = "Harmora", name = "共享 " + from.name, desc = "重新组合的 " + from.name;
  // The copies stop at 39 and 119 bytes, so that a zero always remains behind the text in its 40-
  // or 120-byte field.
  std::memcpy(&r[64], author.data(), std::min<size_t>(author.size(), 39));
  std::memcpy(&r[104], name.data(), std::min<size_t>(name.size(), 39));
  std::memcpy(&r[144], desc.data(), std::min<size_t>(desc.size(), 119));
  for (size_t p = 0; p < from.parts.size() && p < 16; ++p) {  // parts taken from the source style
    size_t at = 264 + p * 8;
    std::memcpy(&r[at], &from.id, 4);
    r[at + 4] = from.parts[p].channel;
    r[at + 5] = from.parts[p].program;
    r[at + 6] = from.parts[p].volume;
  }
  return r;
}

}  // namespace

// Fills the state folder on the first run. The folder itself must exist, as mkdir makes one level.
void EnsureCatalogue(const std::string& folder) {
  std::string stylesDir = folder + "/styles";
  ::mkdir(stylesDir.c_str(), 0755);
  struct stat st{};
  // An existing catalogue file marks the folder as filled, and nothing is written again; this
  // keeps the lines a test has edited or appended.
  if (::stat((folder + "/catalogue").c_str(), &st) == 0) return;
  const std::vector<starterstyles::StarterStyle>& styles = starterstyles::Catalogue();
  std::ofstream cat(folder + "/catalogue");
  cat << "# id status score extra date\n";
  std::ofstream rec(folder + "/recommended");
  for (const starterstyles::StarterStyle& s : styles) {
    WriteFile(stylesDir + "/" + std::to_string(s.id) + ".info", Bytes(s.info.begin(), s.info.end()));
    WriteFile(stylesDir + "/" + std::to_string(s.id) + ".ksd", s.blob);
    cat << s.id << " " << s.status << " " << s.score << " 0 " << s.date << "\n";
    if (s.recommended) rec << s.id << " ";
  }
  rec << "\n";
  std::ofstream shares(folder + "/shares");
  shares << "# id listing meter date\n";
  int32_t shareId = 7001;
  // The first two starter styles become shares 7001 and 7002, each dated like its source.
  for (size_t i = 0; i < styles.size() && i < 2; ++i, ++shareId) {
    WriteFile(stylesDir + "/share" + std::to_string(shareId) + ".rec", ShareRecord(styles[i]));
    shares << shareId << " 1 " << int(styles[i].meter) << " " << styles[i].date << "\n";
  }
  std::ofstream(folder + "/notices") << "0\t1\t0\t欢迎使用 Harmora\t新的伴奏风格已经上线。\n"
                                     << "0\t2\t0\t维护通知\t服务将于周日凌晨维护。\n";
  std::ofstream(folder + "/questions") << "1\t0\t6\t如何导入旋律？\t在“文件”菜单选择导入 MIDI 文件。\n"
                                       << "2\t0\t6\t如何更换风格？\t在风格面板双击一个风格。\n"
                                       << "3\t0\t6\t如何注册账户？\t点击“点击登录”，选择“注册新用户”，"
                                          "输入手机号码或邮箱，获取注册验证码后设置密码。\n";
  std::ofstream(folder + "/qnaversion") << "3\n";
}

// Sends what is newer than the dates the client holds: counts and new dates go in the body, the
// entries themselves through a transfer.
Answer Service::StyleUpdate(const Request& q) {
  Answer a;
  uint32_t user = q.U32(4), held = q.U32(8), held2 = q.U32(12);
  if (!KnownLogin(user)) {
    a.status = 3;  // the service does not know this login
    return a;
  }
  // Later lines win, so a test can withdraw or change a style by appending a line.
  std::map<int32_t, std::vector<long>> cat, shares;
  for (auto& l : Lines(folder_ + "/catalogue")) cat[int32_t(Num(l, 0))] = {Num(l, 1), Num(l, 2), Num(l, 3), Num(l, 4)};
  for (auto& l : Lines(folder_ + "/shares")) shares[int32_t(Num(l, 0))] = {Num(l, 1), Num(l, 2), Num(l, 3)};
  Body content;
  uint16_t n = 0, m = 0;
  // The new dates start from the held ones, so a client with nothing to fetch gets its own date
  // back. A second date of 0xFFFFFFFF means that no shares are asked for, and is answered with 0.
  uint32_t newDate = held, newDate2 = held2 == 0xFFFFFFFFu ? 0 : held2;
  for (auto& [id, v] : cat) {
    // The date must be strictly later: with 100 held, an entry of 100 is skipped and one of 101 is
    // sent. A changed line therefore needs a newer date as well, or the client won't hear of it.
    if (uint32_t(v[3]) <= held) continue;
    content.u32(uint32_t(id)).u16(uint16_t(v[0])).u16(uint16_t(v[1])).u32(uint32_t(v[2]));
    ++n;
    newDate = std::max(newDate, uint32_t(v[3]));
  }
  if (held2 != 0xFFFFFFFFu) {
    for (auto& [id, v] : shares) {
      if (uint32_t(v[2]) <= held2) continue;
      content.u32(uint32_t(id)).u16(uint16_t(v[0])).u16(uint16_t(v[1]));
      ++m;
      newDate2 = std::max(newDate2, uint32_t(v[2]));
    }
  }
  Answer offer = Offer(content.b);
  a.body = Body().u16(n).u16(m).u32(newDate).u32(newDate2).raw(offer.body).b;
  return a;
}

Answer Service::StyleDetail(const Request& q) {
  // The upper half of the first word picks the list; 3 stands for the shares, and other values
  // read a catalogue style.
  uint32_t list = q.U32(0) >> 16;
  int32_t id = int32_t(q.U32(4));
  Bytes rec;
  std::string base = folder_ + "/styles/";
  if (list == 3) {
    // A record of the wrong size is answered like a missing one, because the packing reads at
    // fixed offsets.
    if (!ReadFile(base + "share" + std::to_string(id) + ".rec", rec) || rec.size() != 4360) {
      Answer a;
      a.status = 0x8008;
      return a;
    }
    return Offer(PackShare(rec));
  }
  if (!ReadFile(base + std::to_string(id) + ".info", rec) || rec.size() != 1780) {
    Answer a;
    a.status = 0x8008;
    return a;
  }
  return Offer(PackInfo(rec));
}

Answer Service::StyleData(const Request& q) {
  int32_t id = int32_t(q.U32(4));
  Bytes blob;
  if (!ReadFile(folder_ + "/styles/" + std::to_string(id) + ".ksd", blob)) {
    Answer a;
    a.status = 0x8008;
    return a;
  }
  // The file goes out as it is, without packing; an empty one becomes an offer with id 0 and size
  // 0.
  return Offer(std::move(blob));
}

Answer Service::Recommended(const Request&) {
  Body b;
  std::vector<uint32_t> ids;
  // The ids may stand on one line or on several; they are joined in file order and sent in the
  // body itself, without a transfer.
  for (auto& l : Lines(folder_ + "/recommended"))
    for (size_t i = 0; i < l.size(); ++i) ids.push_back(uint32_t(Num(l, i)));
  b.u32(uint32_t(ids.size()));
  for (uint32_t id : ids) b.u32(id);
  Answer a;
  a.body = b.b;
  return a;
}

Answer Service::StyleScore(const Request& q) {
  uint32_t user = q.U32(0), style = q.U32(4);
  uint16_t list = q.U16(8);
  int16_t score = int16_t(q.U16(10));
  Answer a;
  // KnownLogin accepts user 0, so it is refused here separately: a rating has to belong to
  // somebody.
  if (!KnownLogin(user) || user == 0) {
    a.status = 0x8007;
    return a;
  }
  std::string path = folder_ + "/ratings";
  std::map<std::string, long> ratings;
  for (auto& l : Lines(path)) ratings[l[0] + " " + l[1] + " " + l[2]] = Num(l, 3);
  std::string key = std::to_string(user) + " " + std::to_string(style) + " " + std::to_string(list);
  // A rating is in hundredths of a star, one star to ten; a negative one only asks.
  if (score >= 0 && (score < 100 || score > 1000)) {
    a.status = 0x8007;
    return a;
  }
  // The map changes before the mean is taken, so the answer already counts the new rating. A
  // second rating by the same user replaces the first, and the file is rewritten whole.
  if (score >= 0) {
    ratings[key] = score;
    std::ofstream f(path);
    for (auto& [k, v] : ratings) f << k << " " << v << "\n";
  }
  long sum = 0, count = 0;
  // The leading space keeps style 2 from matching the ratings of style 12.
  std::string suffix = " " + std::to_string(style) + " " + std::to_string(list);
  for (auto& [k, v] : ratings)
    if (k.size() > suffix.size() && k.compare(k.size() - suffix.size(), suffix.size(), suffix) == 0) {
      sum += v;
      ++count;
    }
  auto it = ratings.find(key);
  // Without a rating by this user the field is -1, which travels as 65535.
  int16_t mine = it == ratings.end() ? -1 : int16_t(it->second);
  // Adding half the count rounds to the nearest: 200 and 301 give (501 + 1) / 2 = 251.
  int16_t all = count ? int16_t((sum + count / 2) / count) : 0;  // the rounded mean, same unit
  a.body = Body().u16(uint16_t(mine)).u16(uint16_t(all)).b;
  return a;
}

Answer Service::UploadStyle(const Request& q) {
  uint32_t kind = q.U32(0), id = q.U32(4), size = q.U32(8);
  Answer a;
  if (id == 0 || size > 1000000) {
    a.status = 0x8007;
    return a;
  }
  // This just opens the transfer; the bytes arrive through UploadChunk, which stores them under
  // the meta name. A later upload with the same kind and id overwrites that file.
  uint32_t tid = nextTransfer_++;
  Transfer t;
  t.upload = true;
  t.expected = size;
  t.meta = "style_" + std::to_string(kind) + "_" + std::to_string(id) + ".bin";
  transfers_[tid] = std::move(t);
  Log("upload style: kind=" + std::to_string(kind) + " id=" + std::to_string(id) + " size=" + std::to_string(size));
  a.body = Body().u32(tid).b;
  return a;
}

Answer Service::QnAUpdate(const Request& q) {
  uint32_t held = q.U32(4), user = q.U32(8), count = std::min<uint32_t>(q.U32(12), 80);
  std::set<uint32_t> own;
  for (uint32_t i = 0; i < count; ++i) own.insert(q.U32(16 + 4 * i));
  Answer a;
  if (!KnownLogin(user)) {
    a.status = 3;
    return a;
  }
  uint32_t version = 1;
  for (auto& l : Lines(folder_ + "/qnaversion")) version = uint32_t(Num(l, 0));
  Body blob;
  uint32_t entries = 0;
  Body list;
  for (auto& l : Lines(folder_ + "/questions", '\t')) {
    if (l.size() < 3) continue;
    uint32_t id = uint32_t(Num(l, 0)), kind = uint32_t(Num(l, 1)), op = uint32_t(Num(l, 2));
    std::string question = l.size() > 3 ? l[3] : "", answer = l.size() > 4 ? l[4] : "";
    bool common = op == 6 || op == 5;
    // Entries with op 5 or 6 go to everybody whose held version is below the current one, so
    // editing them takes effect once the qnaversion number is raised. Others go to a client that
    // names their id, and not before they have an answer; the version plays no part for them.
    if (common ? held >= version : (!own.count(id) || answer.empty())) continue;
    list.u32(id).u32(kind).u32(op);
    // An entry with op 5 carries its three numbers and no texts.
    if (op != 5) list.u32(uint32_t(question.size())).raw(question.data(), question.size()).u32(uint32_t(answer.size())).raw(answer.data(), answer.size());
    ++entries;
  }
  Bytes content;
  if (entries) content = Body().u32(entries).raw(list.b).b;
  Answer offer = Offer(content);
  a.body = Body().u32(version).raw(offer.body).b;
  return a;
}

Answer Service::Question(const Request& q) {
  uint32_t kind = q.U32(8);
  std::string text = q.Text(12, q.body.size());
  Answer a;
  if (text.empty()) {
    a.status = 0x8007;
    return a;
  }
  // Asked questions are numbered after the highest id in the file, from 5001 on, which keeps them
  // apart from the low starter ids.
  uint32_t id = 5000;
  for (auto& l : Lines(folder_ + "/questions", '\t')) id = std::max(id, uint32_t(Num(l, 0)));
  ++id;
  std::string clean = text;
  // Tabs and line ends separate fields and records in the file, so one left in the text would
  // break the line apart.
  std::replace(clean.begin(), clean.end(), '\t', ' ');
  std::replace(clean.begin(), clean.end(), '\n', ' ');
  // Op 0 makes it a personal question for QnAUpdate. The answer field stays empty, so nothing is
  // sent back until somebody writes an answer after the last tab.
  std::ofstream(folder_ + "/questions", std::ios::app) << id << "\t" << kind << "\t0\t" << clean << "\t\n";
  Log("question " + std::to_string(id));
  a.body = Body().u32(id).b;
  return a;
}

// Compares the ids the client holds with the file. If it holds 1 and 9 and the file lists 1 and 2,
// the answer has 2 with its texts and 9 with the flag 1 and no texts; 1 is left out.
Answer Service::NoticeUpdate(const Request& q) {
  uint32_t kind = q.U32(0), count = std::min<uint32_t>(q.U32(4), 80);
  std::set<uint32_t> held;
  for (uint32_t i = 0; i < count; ++i) held.insert(q.U32(8 + 4 * i));
  std::set<uint32_t> listed;
  Body list;
  uint32_t entries = 0;
  for (auto& l : Lines(folder_ + "/notices", '\t')) {
    if (l.size() < 5 || uint32_t(Num(l, 0)) != kind) continue;
    uint32_t id = uint32_t(Num(l, 1));
    // Must come before the test for held ids, or a notice that the client holds and the file still
    // lists would be reported as gone.
    listed.insert(id);
    if (held.count(id)) continue;
    list.u32(id).u16(0).u16(uint16_t(Num(l, 2))).u32(uint32_t(l[3].size())).raw(l[3].data(), l[3].size())
        .u32(uint32_t(l[4].size())).raw(l[4].data(), l[4].size());
    ++entries;
  }
  for (uint32_t id : held)
    if (!listed.count(id)) {
      list.u32(id).u16(1);
      ++entries;
    }
  Bytes content;
  if (entries) content = Body().u32(entries).raw(list.b).b;
  return Offer(content);
}

}  // namespace hmservice
