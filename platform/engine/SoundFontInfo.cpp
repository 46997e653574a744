/*
 * Finds a sound font's name and presets by hopping from chunk header to chunk header, so the
 * sample data is skipped by seeking. ReadFontInfo first walks the file and keeps the raw preset
 * table, then closes it and sorts the records into melodic and drum lists. Lengths are checked
 * against the enclosing chunk before they are followed.
 */
#include "SoundFontInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "Bytes.h"

namespace audiomotor {

namespace {

// Reads len bytes at off from the open file; false when the file is shorter.
bool ReadAt(FILE* f, long off, void* out, size_t len) {
  return std::fseek(f, off, SEEK_SET) == 0 && std::fread(out, 1, len, f) == len;
}

// The name may fill its field with no closing zero, so the search for one stops at n.
std::string CleanName(const char* p, size_t n) {
  std::string s(p, strnlen(p, n));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

}  // namespace

bool ReadFontInfo(const std::string& path, FontInfo& out) {
  out = FontInfo();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  long fileSize = std::ftell(f);
  uint8_t head[12];
  bool ok = fileSize >= 12 && ReadAt(f, 0, head, 12) && std::memcmp(head, "RIFF", 4) == 0 &&
            std::memcmp(head + 8, "sfbk", 4) == 0;
  std::vector<uint8_t> phdr;
  if (ok) {
    // The smaller of the real size and the size the header states bounds the walk, so a cut-off
    // file isn't followed past its end.
    long riffEnd = std::min<long>(fileSize, 8 + long(hm::GetLe32(head + 4)));
    // Walk the top-level LIST chunks; only INFO/INAM and pdta/phdr are read.
    long pos = 12;
    while (pos + 8 <= riffEnd) {
      uint8_t ch[12];
      if (!ReadAt(f, pos, ch, 8)) break;
      long len = long(hm::GetLe32(ch + 4));
      long body = pos + 8;
      // Where long has 32 bits, a length of 2 GB or more turns negative.
      if (len < 0 || body + len > riffEnd) break;
      if (std::memcmp(ch, "LIST", 4) == 0 && len >= 4 && ReadAt(f, body, ch + 8, 4)) {
        bool info = std::memcmp(ch + 8, "INFO", 4) == 0;
        bool pdta = std::memcmp(ch + 8, "pdta", 4) == 0;
        long sub = body + 4, end = body + len;
        while ((info || pdta) && sub + 8 <= end) {
          uint8_t sh[8];
          if (!ReadAt(f, sub, sh, 8)) break;
          long slen = long(hm::GetLe32(sh + 4));
          if (slen < 0 || sub + 8 + slen > end) break;
          if (info && std::memcmp(sh, "INAM", 4) == 0 && slen > 0 && slen < 4096) {
            std::vector<char> name(size_t(slen) + 1, 0);
            if (ReadAt(f, sub + 8, name.data(), size_t(slen))) out.name = CleanName(name.data(), size_t(slen));
          }
          // A preset record is 38 bytes, so a table of any other multiple is passed over.
          if (pdta && std::memcmp(sh, "phdr", 4) == 0 && slen % 38 == 0 && slen <= 38 * 65536) {
            phdr.resize(size_t(slen));
            if (!ReadAt(f, sub + 8, phdr.data(), phdr.size())) phdr.clear();
          }
          // RIFF chunks are padded to even lengths: one of 5 bytes moves sub on by 8 + 5 + 1 = 14.
          sub += 8 + slen + (slen & 1);
        }
      }
      pos = body + len + (len & 1);
    }
  }
  std::fclose(f);
  // Two records are the least that hold a preset: one for it and one that closes the table.
  if (!ok || phdr.size() < 38 * 2) return false;
  // One preset per program: the lowest bank wins, so bank 0 comes before its variations.
  std::map<int, PresetInfo> melodic, drums;
  size_t count = phdr.size() / 38 - 1;  // the last record ends the table
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = phdr.data() + i * 38;
    PresetInfo pi{CleanName(reinterpret_cast<const char*>(p), 20), hm::GetLe16(p + 22), hm::GetLe16(p + 20)};
    if (pi.program > 127) continue;
    auto& target = pi.bank == 128 ? drums : melodic;
    auto it = target.find(pi.program);
    // With equal banks the earlier record stays. Program 5 in bank 8 and then in bank 0 ends up as
    // bank 0.
    if (it == target.end() || it->second.bank > pi.bank) target[pi.program] = pi;
  }
  // The map is ordered by its key, so both lists come out by rising program number.
  for (auto& kv : melodic) out.melodic.push_back(kv.second);
  for (auto& kv : drums) out.drums.push_back(kv.second);
  return !out.melodic.empty() || !out.drums.empty();
}

}  // namespace audiomotor
