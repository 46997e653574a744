/*
 * Holds notices and question-and-answer records in memory and mirrors them to small binary files
 * that open with a four-byte magic. Load sets the path and reads the records, update blobs are
 * merged in later, and the copying methods hand records out into fixed-size entries. The public
 * methods take the store's lock; the private helpers and the List methods expect it to be held
 * already. Merged notices are written at the end of the merge, while merged questions stay in
 * memory until SetListVersion or another save of their list writes them.
 */
#include "HelpStores.h"

#include <algorithm>
#include <cstring>

#include "Bytes.h"
#include "Files.h"
#include "ServiceTrace.h"
#include "Text.h"

namespace wirelo {
namespace {

// A file whose first four bytes differ is ignored, and the store then starts empty.
const char kNoticeMagic[4] = {'N', 't', 'c', 1};
const char kQnAMagic[4] = {'Q', 'n', 'A', 1};

// A length-prefixed text, bounded by what is left and by the stored-text limit.
bool ReadText(hm::ByteReader& r, std::string& out) {
  uint32_t len = r.U32();
  // The length is checked against the remaining bytes before the text is touched, so a damaged
  // length ends the read.
  if (!r.ok() || !r.Has(len)) return false;
  size_t keep = len < kMaxStoredText ? len : kMaxStoredText;
  keep = hm::Utf8CutLength(reinterpret_cast<const char*>(r.here()), len, keep);
  out.assign(reinterpret_cast<const char*>(r.here()), keep);
  // Skips the stored length, not the kept one: of a 70,000-byte text at most 65,536 bytes are
  // kept, yet the reader moves on by 70,000 and the next field still starts in the right place.
  return r.Skip(len);
}

// Writes the layout ReadText expects: four bytes of length, then the text with no closing zero.
void WriteText(hm::ByteWriter& w, const std::string& s) {
  w.U32(uint32_t(s.size()));
  w.Bytes(s.data(), s.size());
}

std::string HelpFolder(const std::string& base) {
  std::string folder = base + "/Help/";
  // Made on load already, so that a later save finds its folder.
  hm::MakeFolders(folder);
  return folder;
}

}  // namespace

// ---- notices ----

void NoticeStore::Load(const std::string& baseFolder) {
  std::lock_guard<std::mutex> g(lock_);
  changed_ = false;
  // A set path marks the store as loaded. Reading again would append the same records a second
  // time; Release clears the path and so allows a new load.
  if (!path_.empty()) return;
  path_ = HelpFolder(baseFolder) + "notice.ntc";
  std::vector<uint8_t> data;
  // The path stays set even when no file exists yet, so the first save can create it.
  if (!hm::ReadFile(path_, data)) return;
  hm::ByteReader r(data.data(), data.size());
  char magic[4];
  if (!r.Bytes(magic, 4) || std::memcmp(magic, kNoticeMagic, 4) != 0) return;
  uint32_t count = r.U32();
  for (uint32_t i = 0; i < count && r.ok(); ++i) {
    Record rec;
    rec.id = r.U32();
    rec.kind = r.U32();
    rec.read = r.U16();
    rec.extra = r.U16();
    if (!r.ok() || !ReadText(r, rec.title) || !ReadText(r, rec.text)) break;  // keep what was whole
    records_.push_back(std::move(rec));
  }
}

// Rewrites the whole file from memory. Before Load and after Release the path is empty and nothing
// is written.
void NoticeStore::SaveLocked() {
  if (path_.empty()) return;
  hm::ByteWriter w;
  w.Bytes(kNoticeMagic, 4);
  w.U32(uint32_t(records_.size()));
  for (const Record& rec : records_) {
    w.U32(rec.id);
    w.U32(rec.kind);
    w.U16(rec.read);
    w.U16(rec.extra);
    WriteText(w, rec.title);
    WriteText(w, rec.text);
  }
  hm::WriteFileAtomic(path_, w.data().data(), w.size());
}

// Drops the memory copy only; the file stays for the next Load.
void NoticeStore::Release() {
  std::lock_guard<std::mutex> g(lock_);
  records_.clear();
  path_.clear();
  ServiceTrace("Noticefio released.\n");
}

std::string NoticeStore::Path() {
  std::lock_guard<std::mutex> g(lock_);
  return path_;
}

// On entry count holds the room in ids, on return the number written. A null count means no room,
// so ids is not touched.
int NoticeStore::HeldIds(int32_t* count, int32_t* ids, int32_t kind) {
  std::lock_guard<std::mutex> g(lock_);
  int32_t room = count ? *count : 0, n = 0;
  for (const Record& rec : records_) {
    if (n >= room) break;
    if (rec.kind == uint32_t(kind)) ids[n++] = int32_t(rec.id);
  }
  if (count) *count = n;
  return 0;
}

int NoticeStore::ApplyUpdate(size_t size, const uint8_t* blob, int32_t kind) {
  std::lock_guard<std::mutex> g(lock_);
  // A null blob is read as an empty one, whatever size says.
  hm::ByteReader r(blob, blob ? size : 0);
  uint32_t entries = r.U32();
  for (uint32_t i = 0; i < entries && r.ok(); ++i) {
    uint32_t id = r.U32();
    uint16_t op = r.U16();
    if (!r.ok()) break;
    // Op 0 adds a record and carries a 16-bit value and two texts; another op deletes and carries
    // nothing more, so the next entry follows at once.
    if (op == 0) {
      Record rec{id, uint32_t(kind), 0, 0, {}, {}};
      rec.extra = r.U16();
      if (!r.ok() || !ReadText(r, rec.title) || !ReadText(r, rec.text)) break;
      records_.push_back(std::move(rec));
    } else {
      // Id and kind together name a notice: the same id under another kind stays.
      records_.erase(std::remove_if(records_.begin(), records_.end(),
                                    [&](const Record& x) { return x.id == id && x.kind == uint32_t(kind); }),
                     records_.end());
    }
    changed_ = true;
  }
  if (changed_) SaveLocked();
  ServiceTrace("Update %u notice.\n", entries);
  return 0;
}

// On return count holds the number of matching notices, not the number copied. With room for 2 and
// 5 matches, two entries are filled and count becomes 5; null entries ask for the count alone.
int NoticeStore::CopyNotices(int32_t* count, NoticeEntry* entries, int32_t kind) {
  std::lock_guard<std::mutex> g(lock_);
  int32_t room = count ? *count : 0, n = 0;
  for (Record& rec : records_) {
    if (rec.kind != uint32_t(kind)) continue;
    if (entries && n < room) {
      hm::CopyToField(entries[n].title, sizeof entries[n].title, rec.title);
      hm::CopyToField(entries[n].text, sizeof entries[n].text, rec.text);
      // Only notices handed out are read; a count-only query marks nothing.
      if (kind == 0 && rec.read == 0) {
        rec.read = 1;
        changed_ = true;
      }
    }
    ++n;
  }
  if (count) *count = n;
  if (changed_) SaveLocked();
  return 0;
}

// CopyNotices marks notices of kind 0 alone as read, so handing out another kind does not lower
// its count.
int NoticeStore::CountUnread(int32_t kind) {
  std::lock_guard<std::mutex> g(lock_);
  int n = 0;
  for (const Record& rec : records_)
    if (rec.kind == uint32_t(kind) && rec.read == 0) ++n;
  return n;
}

// ---- questions and answers ----

QnAStore::Record* QnAStore::List::Find(uint32_t id) {
  auto it = std::lower_bound(records.begin(), records.end(), id, [](const Record& r, uint32_t v) { return r.id < v; });
  return it != records.end() && it->id == id ? &*it : nullptr;
}

void QnAStore::List::Insert(Record r) {
  // The upper bound puts a record after those with the same id, keeping the ascending order on
  // which the binary searches in Find and Remove depend.
  auto it = std::upper_bound(records.begin(), records.end(), r.id, [](uint32_t v, const Record& x) { return v < x.id; });
  records.insert(it, std::move(r));
}

bool QnAStore::List::Remove(uint32_t id) {
  auto it = std::lower_bound(records.begin(), records.end(), id, [](const Record& r, uint32_t v) { return r.id < v; });
  if (it == records.end() || it->id != id) return false;
  // Erases one record, the first of those with this id.
  records.erase(it);
  return true;
}

void QnAStore::LoadList(List& list) {
  std::vector<uint8_t> data;
  if (!hm::ReadFile(list.path, data)) return;
  hm::ByteReader r(data.data(), data.size());
  char magic[4];
  if (!r.Bytes(magic, 4) || std::memcmp(magic, kQnAMagic, 4) != 0) return;
  // Set only once the magic matches, so a missing or foreign file leaves version 0.
  list.version = r.U32();
  uint32_t count = r.U32();
  for (uint32_t i = 0; i < count && r.ok(); ++i) {
    Record rec;
    rec.id = r.U32();
    rec.state = r.U32();
    rec.kind = r.U32();
    if (!r.ok() || !ReadText(r, rec.question) || !ReadText(r, rec.answer)) break;
    list.Insert(std::move(rec));  // kept in id order even when the file was not
  }
}

void QnAStore::Load(const std::string& baseFolder) {
  std::lock_guard<std::mutex> g(lock_);
  common_.changed = own_.changed = false;
  // Both paths are set together, so the common one answers for both lists.
  if (!common_.path.empty()) return;
  std::string folder = HelpFolder(baseFolder);
  common_.path = folder + "common.qna";
  own_.path = folder + "local.qna";
  LoadList(common_);
  LoadList(own_);
}

void QnAStore::SaveLocked(List& list) {
  if (list.path.empty()) return;
  hm::ByteWriter w;
  w.Bytes(kQnAMagic, 4);
  w.U32(list.version);
  w.U32(uint32_t(list.records.size()));
  for (const Record& rec : list.records) {
    w.U32(rec.id);
    w.U32(rec.state);
    w.U32(rec.kind);
    WriteText(w, rec.question);
    WriteText(w, rec.answer);
  }
  hm::WriteFileAtomic(list.path, w.data().data(), w.size());
}

void QnAStore::Release() {
  std::lock_guard<std::mutex> g(lock_);
  // A fresh List also resets the version and empties the path, which lets Load run again.
  common_ = List();
  own_ = List();
  ServiceTrace("QnAfio released.\n");
}

std::string QnAStore::Path(bool own) {
  std::lock_guard<std::mutex> g(lock_);
  return own ? own_.path : common_.path;
}

uint32_t QnAStore::ListVersion() {
  std::lock_guard<std::mutex> g(lock_);
  // Without a version in the common list the answer is 0 whatever the own list says: common 0 and
  // own 7 give 0, common 5 and own 7 give 7.
  if (common_.version == 0) return 0;
  return common_.version > own_.version ? common_.version : own_.version;
}

int QnAStore::OwnQuestionIds(int32_t* count, int32_t* ids) {
  std::lock_guard<std::mutex> g(lock_);
  int32_t room = count ? *count : 0, n = 0;
  for (const Record& rec : own_.records) {
    if (n >= room) break;
    ids[n++] = int32_t(rec.id);
  }
  if (count) *count = n;
  return 0;
}

// An entry starts with id, kind and op, four bytes each. Op 5 deletes from both lists, op 6 puts
// the record in the common list, and another op puts it in the own list with op as its state.
int QnAStore::ApplyUpdate(size_t size, const uint8_t* blob) {
  std::lock_guard<std::mutex> g(lock_);
  hm::ByteReader r(blob, blob ? size : 0);
  uint32_t entries = r.U32();
  for (uint32_t i = 0; i < entries && r.ok(); ++i) {
    uint32_t id = r.U32(), kind = r.U32(), op = r.U32();
    if (!r.ok()) break;
    if (op == 5) {
      if (common_.Remove(id)) common_.changed = true;
      if (own_.Remove(id)) own_.changed = true;
      // A delete carries no texts; reading them here would eat into the next entry.
      continue;
    }
    Record rec{id, op, kind, {}, {}};
    if (!ReadText(r, rec.question) || !ReadText(r, rec.answer)) break;
    if (op == 6) {
      if (Record* c = common_.Find(id)) {
        c->kind = kind;
        c->state = 6;
        c->question = rec.question;
        c->answer = rec.answer;
      } else {
        // The user's own copy takes the answer and the state but keeps its question and kind.
        if (Record* o = own_.Find(id)) {
          o->state = 6;
          o->answer = rec.answer;
          own_.changed = true;
        }
        common_.Insert(rec);
      }
      common_.changed = true;
    } else {
      if (Record* o = own_.Find(id))
        *o = rec;
      else
        own_.Insert(rec);
      own_.changed = true;
    }
  }
  ServiceTrace("Update %u qna.\n", entries);
  return 0;
}

void QnAStore::SetListVersion(uint32_t v) {
  std::lock_guard<std::mutex> g(lock_);
  if (common_.changed && v != common_.version) {
    common_.version = v;
    SaveLocked(common_);
  }
  // Runs after the common list may have taken v. With common 5 changed, own 4 unchanged and v 6,
  // common becomes 6 and own is left alone; with neither changed, own takes the 6. ListVersion
  // reports 6 both times.
  if (own_.changed || (v != own_.version && v != common_.version)) {
    own_.version = v;
    SaveLocked(own_);
  }
}

int QnAStore::CopyQuestions(int32_t* count, QnAEntry* entries, bool own, int32_t kind) {
  std::lock_guard<std::mutex> g(lock_);
  List& list = own ? own_ : common_;
  int32_t room = count ? *count : 0, n = 0;
  for (const Record& rec : list.records) {
    // The kind filters the own list only, and a record of kind 0 passes for whichever kind is
    // asked.
    if (own && rec.kind != uint32_t(kind) && rec.kind != 0) continue;
    if (entries && n < room) {
      hm::CopyToField(entries[n].question, sizeof entries[n].question, rec.question);
      hm::CopyToField(entries[n].answer, sizeof entries[n].answer, rec.answer);
    }
    ++n;
  }
  if (count) *count = n;
  return 0;
}

// Stores a new question with state 0 and an empty answer and saves at once, without waiting for a
// version. A null question is kept as an empty text.
int QnAStore::KeepQuestion(uint32_t id, int32_t kind, const char* question) {
  std::lock_guard<std::mutex> g(lock_);
  Record rec{id, 0, uint32_t(kind), {}, {}};
  std::string q = question ? question : "";
  rec.question = q.substr(0, hm::Utf8CutLength(q.c_str(), q.size(), kMaxStoredText));
  own_.Insert(std::move(rec));  // in id order, wherever the service's ids fall
  SaveLocked(own_);
  return 0;
}

}  // namespace wirelo
