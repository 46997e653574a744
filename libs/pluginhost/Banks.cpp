// Bank files stored from and recalled into plug-ins, and the library's text preset lists.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "FxBank.h"
#include "Internal.h"
#include "Text.h"

namespace plugvane {

namespace {

// Carries a plug-in's programs to and from bank files in two forms: one opaque chunk when the
// effect's flags announce chunks, otherwise a name and parameter values per program. The second
// form steps the effect through its programs, because name and parameter calls act on the selected
// one, and then selects the earlier program again. Saving stamps the effect's unique ID into the
// bank, and loading compares it before the plug-in is changed. VM_StorePreset and VM_RecallPreset
// answer 1 for success, VM_HandlePreset 0. The last two exports write a parameter list as text and
// read back a file's first line.
constexpr size_t kMaxPath = 1023;

// Reads at most 1023 bytes, so a longer path is cut rather than refused. Callers rule out null
// first, since strnlen needs a real pointer.
std::string CutPath(const char* path) { return std::string(path, strnlen(path, kMaxPath)); }

// The program walk: begin, switch, end.
void Walk(PluginHandle* h, int program) {
  // Begin and end bracket the switch so that the plug-in knows a program change is under way. The
  // number is not checked against the program count here.
  Dispatch(h, vst2::effBeginSetProgram);
  Dispatch(h, vst2::effSetProgram, 0, program);
  Dispatch(h, vst2::effEndSetProgram);
}

// A negative count from the plug-in becomes 0, which keeps sizes and loop limits from going below
// zero.
int ParamCount(const PluginHandle* h) { return std::max(0, h->effect->numParams); }
int ProgramCount(const PluginHandle* h) { return std::max(0, h->effect->numPrograms); }

void AskProgramName(PluginHandle* h, FxProgram& p) {
  // VST2 allows 24 characters for a program name, but plug-ins are known to write more, hence the
  // large buffer. Zeroing it gives an empty name when the plug-in writes nothing.
  char answer[512];
  std::memset(answer, 0, sizeof answer);
  Dispatch(h, vst2::effGetProgramName, 0, 0, answer);
  answer[sizeof answer - 1] = 0;
  hm::CopyToField(p.name, kProgramNameSize, answer);
}

void ReadParams(PluginHandle* h, FxProgram& p, int n) {
  vst2::Effect* e = h->effect;
  // Values outside 0.0 to 1.0 are clamped before they are stored; without a getParameter function
  // each one is stored as 0.0.
  for (int j = 0; j < n && j < int(p.values.size()); ++j)
    p.values[size_t(j)] = e->getParameter ? std::clamp(e->getParameter(e, j), 0.0f, 1.0f) : 0.0f;
}

// Sets a program's parameters from a bank program: values up to the first program's count and
// the plug-in's own, 0.0 past the program's own count.
void WriteParams(PluginHandle* h, const FxProgram& p, int n) {
  vst2::Effect* e = h->effect;
  if (!e->setParameter) return;
  int limit = std::min(n, ParamCount(h));
  // With n = 10, a program of 8 values and a plug-in of 12 parameters, limit is 10: 0 to 7 get
  // their values, 8 and 9 get 0.0, and 10 and 11 stay as they are.
  for (int j = 0; j < limit; ++j)
    e->setParameter(e, j, size_t(j) < p.values.size() ? p.values[size_t(j)] : 0.0f);
}

void SetName(PluginHandle* h, const FxProgram& p) {
  // The plug-in gets a writable copy with a forced terminator, as a name that fills the whole
  // field may have none.
  char name[kProgramNameSize];
  std::memcpy(name, p.name, sizeof name);
  name[sizeof name - 1] = 0;
  Dispatch(h, vst2::effSetProgramName, 0, 0, name);
}

void Stamp(CFxBank& bank, const PluginHandle* h) {
  bank.uniqueId = h->effect->uniqueID;
  bank.pluginVersion = h->effect->version;
}

bool HasChunks(const PluginHandle* h) { return (h->effect->flags & vst2::kFlagProgramChunks) != 0; }

// Under the plug-in lock. 0 when written, 1 otherwise.
int SaveBankToFile(PluginHandle* h, const char* path) {
  if (!h->effect || !path) return 1;
  CFxBank bank;
  if (HasChunks(h)) {
    void* data = nullptr;
    // Index 0 asks for the whole bank, not one program. The memory stays the plug-in's, so it is
    // copied and not freed here.
    intptr_t len = Dispatch(h, vst2::effGetChunk, 0, 0, &data);
    // If this test fails the bank stays empty, and the check after the branches returns 1 before a
    // file is written.
    if (len > 0 && len < INT32_MAX && data && bank.SetChunkSize(int(len))) {
      bank.SetProgramCount(ProgramCount(h));
      bank.SetCurrentProgram(int(Dispatch(h, vst2::effGetProgram)));
      std::memcpy(bank.Chunk().data(), data, size_t(len));
    }
  } else if (bank.SetRegularSize(ProgramCount(h), ParamCount(h))) {
    int current = int(Dispatch(h, vst2::effGetProgram));
    int n = bank.FirstParamCount();
    for (int i = 0; i < bank.ProgramCount(); ++i) {
      FxProgram& p = *bank.ProgramAt(i);
      Walk(h, i);
      AskProgramName(h, p);
      ReadParams(h, p, n);
    }
    // Reading left the last program selected; this goes back to the one the user had.
    Walk(h, current);
  }
  if (bank.Empty()) return 1;
  Stamp(bank, h);
  return bank.SaveBank(CutPath(path)) ? 0 : 1;
}

// Under the plug-in lock. 0 when applied, 1 otherwise; a bad file touches nothing.
int LoadBankFromFile(PluginHandle* h, const char* path) {
  if (!h->effect || !path) return 1;
  CFxBank bank(CutPath(path).c_str());
  if (bank.Empty() || bank.uniqueId != h->effect->uniqueID) return 1;
  // A chunk means something only to a plug-in that takes chunks, so this is settled before the
  // first dispatch.
  if (bank.IsChunk() && !HasChunks(h)) return 1;
  vst2::PatchChunkInfo info;
  std::memset(&info, 0, sizeof info);
  info.version = 1;
  info.pluginUniqueID = h->effect->uniqueID;
  info.pluginVersion = bank.pluginVersion;
  info.numElements = bank.ProgramCount();
  Dispatch(h, vst2::effBeginLoadBank, 0, 0, &info);
  if (bank.IsChunk()) {
    Dispatch(h, vst2::effBeginSetProgram);
    Dispatch(h, vst2::effSetChunk, 0, intptr_t(bank.Chunk().size()), bank.Chunk().data());
    Dispatch(h, vst2::effEndSetProgram);
  } else {
    int current = int(Dispatch(h, vst2::effGetProgram));
    int n = bank.FirstParamCount();
    // The smaller count wins: a file of 64 programs fills 16 in a plug-in that has 16, and a file
    // of 8 leaves programs 8 to 15 alone.
    int programs = std::min(int(bank.Programs().size()), ProgramCount(h));
    for (int i = 0; i < programs; ++i) {
      Walk(h, i);
      SetName(h, bank.Programs()[size_t(i)]);
      WriteParams(h, bank.Programs()[size_t(i)], n);
    }
    Walk(h, current);
  }
  int wanted = bank.CurrentProgram();
  // Runs last so that the bank's own choice overrides the restored selection. It counts only for
  // format versions above 1 and within the plug-in's range.
  if (bank.Version() > 1 && wanted >= 0 && wanted < ProgramCount(h)) Walk(h, wanted);
  return 0;
}

// A parameter name as one attribute value: no line break, no quote that ends the value.
std::string AttributeText(const char* name) {
  std::string out;
  for (const char* p = name; *p; ++p) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative, fall below 0x20 and turn
    // into spaces; the cast keeps them whole.
    unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c < 0x20 || c == 0x7F ? ' ' : char(c);
    }
  }
  return out;
}

}  // namespace

}  // namespace plugvane

using namespace plugvane;

extern "C" {

int VM_StorePreset(const char* path, int, uint32_t handle) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  if (!path || !handle) return 0;
  HandleRef h(handle);
  if (!h || !h->effect) return 0;
  CFxBank bank;
  if (HasChunks(h.get())) {
    void* data = nullptr;
    int len = ReadPluginChunk(h.get(), &data, false);
    if (len > 0 && data && bank.SetChunkSize(len)) std::memcpy(bank.Chunk().data(), data, size_t(len));
  } else if (bank.SetRegularSize(ProgramCount(h.get()), ParamCount(h.get()))) {
    // The lock covers the walk through the programs and ends with this block, so the file is
    // written without it.
    PluginGuard g(h->pluginLock);
    int current = int(Dispatch(h.get(), vst2::effGetProgram));
    int n = bank.FirstParamCount();
    // With a single program there is nothing to switch to, so it is read where it stands.
    if (bank.ProgramCount() > 1) {
      for (int i = 0; i < bank.ProgramCount(); ++i) {
        FxProgram& p = *bank.ProgramAt(i);
        Walk(h.get(), i);
        AskProgramName(h.get(), p);
        ReadParams(h.get(), p, n);
      }
      Walk(h.get(), current);
    } else if (bank.ProgramCount() == 1) {
      AskProgramName(h.get(), *bank.ProgramAt(0));
      ReadParams(h.get(), *bank.ProgramAt(0), n);
    }
  }
  if (bank.Empty()) return 0;
  Stamp(bank, h.get());
  return bank.SaveBank(CutPath(path)) ? 1 : 0;
}

int VM_RecallPreset(const char* path, uint32_t handle) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  if (!path || !handle) return 0;
  HandleRef h(handle);
  if (!h || !h->effect) return 0;
  // The file is read and checked before the plug-in lock is taken.
  CFxBank bank(CutPath(path).c_str());
  if (bank.Empty() || bank.uniqueId != h->effect->uniqueID) return 0;
  if (bank.IsChunk()) {
    if (!HasChunks(h.get()) || bank.Chunk().empty()) return 0;
    return WritePluginChunk(h.get(), bank.Chunk().data(), int(bank.Chunk().size()), false) > 0 ? 1 : 0;
  }
  PluginGuard g(h->pluginLock);
  int current = int(Dispatch(h.get(), vst2::effGetProgram));
  int n = bank.FirstParamCount();
  const auto& programs = bank.Programs();
  if (programs.size() > 1) {
    int count = std::min(int(programs.size()), ProgramCount(h.get()));
    for (int i = 0; i < count; ++i) {
      Walk(h.get(), i);
      SetName(h.get(), programs[size_t(i)]);
      WriteParams(h.get(), programs[size_t(i)], n);
    }
    Walk(h.get(), current);
  } else if (programs.size() == 1) {
    // A one-program bank goes into whichever program is selected now, and that program keeps its
    // name.
    WriteParams(h.get(), programs[0], n);
  }
  return 1;
}

int VM_HandlePreset(uint32_t handle, const char* path, int load) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 1;
  HandleRef h(handle);
  if (!h || !h->effect) return 1;  // an unknown handle is a failure, not "done"
  // Neither helper locks, so the lock is held here for the whole job, file access included.
  PluginGuard g(h->pluginLock);
  return load ? LoadBankFromFile(h.get(), path) : SaveBankToFile(h.get(), path);
}

int VM_StoreOldPreset(const char* path, int, uint32_t handle) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  // An empty path would write into whatever the current folder is: nothing is written.
  if (!path || !*path || !handle) return 0;
  int count;
  {
    HandleRef h(handle);
    if (!h || !h->effect) return 0;
    // Only the count is taken under this reference. The block drops it before the loop, whose
    // calls look the plug-in up by handle number.
    count = ParamCount(h.get());
  }
  std::string file = CutPath(path);
  std::string text;
  char line[2048];
  std::snprintf(line, sizeof line, "<preset number=\"%d\" />\r\n", count);
  text += line;
  for (int i = 0; i < count; ++i) {
    ParamInfo info;
    // Zeroed so that the name is an empty string if the call below fills nothing in.
    std::memset(&info, 0, sizeof info);
    VM_GetParamInfo(handle, i, &info);
    float value = VM_GetParam(handle, i);
    std::snprintf(line, sizeof line, "<param index=\"%d\" name=\"%s\" value=\"%f\" />\r\n", i,
                  AttributeText(info.name).c_str(), double(value));
    text += line;
  }
  text += "</effect>\r\n";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the expression so that the file is closed even after a short write. It
  // also flushes, so its failure counts as a failed save.
  ok = std::fclose(f) == 0 && ok;
  return ok ? 1 : 0;
}

int VM_ReadPresetInfo(const char* path, char* text) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  if (!path || !*path || !text) return 0;
  // The text is both input and output: the line is appended to what the caller already has there,
  // in a buffer of VM_TEXT_SIZE bytes.
  size_t have = strnlen(text, VM_TEXT_SIZE);
  if (have >= VM_TEXT_SIZE) return 0;  // not a text of the agreed size
  std::FILE* f = std::fopen(CutPath(path).c_str(), "rb");
  if (!f) return 0;
  char line[kMaxPath + 1];
  bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!got) return 0;
  size_t len = std::strlen(line);
  // A CR LF ending shrinks to LF: four bytes "ab", CR, LF become three.
  if (len >= 2 && line[len - 1] == '\n' && line[len - 2] == '\r') {
    line[len - 2] = '\n';
    line[--len] = 0;
  }
  // One byte is set aside for the terminator: with have = 10, room is VM_TEXT_SIZE - 11.
  size_t room = VM_TEXT_SIZE - 1 - have;
  size_t keep = hm::Utf8CutLength(line, len, room);
  std::memcpy(text + have, line, keep);
  text[have + keep] = 0;
  return 1;
}

}  // extern "C"
