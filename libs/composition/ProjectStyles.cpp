// The styles a song uses, embedded in its project file and restored from it.
#include <algorithm>

#include "ArrangixState.h"
#include "Trace.h"

using namespace arrangix;

namespace {

// Keeps only the segments (and versions) a song uses.
void Prune(CStyle& style, int count, const SegmentUse* entries) {
  // The wanted numbers of each kind, in the callers' form. Entries with a kind above 3 are
  // ignored.
  std::vector<int> wanted[4];
  for (int i = 0; i < count; ++i)
    if (entries[i].kind < 4) wanted[entries[i].kind].push_back(entries[i].number);
  // Uses up one entry per match. Duplicates do no harm, because each group is looked up once at
  // most.
  auto take = [](std::vector<int>& list, int number) {
    auto it = std::find(list.begin(), list.end(), number);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
  };
  for (int k = 0; k < 4; ++k) {
    auto& list = style.segments[k];
    for (auto& seg : list) {
      if (!seg->variants[0].empty() && !(seg->number <= 3 || k < 2 ? take(wanted[k], seg->number) : false)) {
        seg->variants[0].clear();
        seg->length = 0;
      }
      // Group 1 is listed under its number plus 4, so entry 5 keeps group 1 of segment 1.
      if (!seg->variants[1].empty() && !(k >= 2 && take(wanted[k], seg->number + 4))) {
        seg->variants[1].clear();
        seg->minorLength = 0;
      }
    }
    // The lengths set to 0 above mark what is gone: a segment leaves the list when neither group
    // has a length.
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& s) { return s->length == 0 && s->minorLength == 0; }),
               list.end());
  }
}

}  // namespace

// On entry length holds the buffer's capacity, and on success the bytes written. It is 0 after any
// failure.
HM_EXPORT int CM_ProjBackupStyle(int kind, int id, int entryCount, SegmentUse* entries, uint32_t* length,
                                 uint8_t* buffer) {
  if (!length) return -1;
  const uint32_t capacity = *length;
  *length = 0;
  try {
    ModuleState& st = State();
    if (!buffer || (entryCount > 0 && !entries)) return -1;
    if (entryCount < 0) entryCount = 0;
    auto style = std::make_unique<CStyleCreator>(-1, 0);
    if (kind == -1) {
      // A copy: saving a project must not take segments away from the style being edited.
      auto temp = FindTempStyle(id);
      if (!temp) return -1;
      std::vector<uint8_t> text;
      // Writing the style as text and reading it back gives an independent copy; variantCount is
      // then carried over separately.
      if (int r = temp->EncodeText(text)) return r;
      if (int r = style->DecodeText(text.data(), text.size())) return r;
      style->variantCount = temp->variantCount;
    } else {
      std::vector<uint8_t> data;
      if (!ReadStoreData(kind, id, data)) return -1;
      DebugTrace("Decode style %d-%d.\n", kind, id);
      if (int r = style->Decode(int(data.size()), data.data(), st.uncompress)) return r;
    }
    Prune(*style, entryCount, entries);
    // Encode takes the capacity and gives back the size through the same variable, so it works on
    // a local one and length changes only on success.
    uint32_t written = capacity;
    int r = style->Encode(buffer, &written, st.compress);
    if (r == 0) *length = written;
    return r;
  } catch (...) {
    return -1;
  }
}

HM_EXPORT int CM_ProjRestoreStyle(int length, const uint8_t* data) {
  try {
    ModuleState& st = State();
    if (length <= 0 || !data) return -1;
    // Takes the next number without advancing the counter, so data that fails to decode uses up no
    // id. From a counter of 1, the first restored style gets 1 and the next one 2.
    auto style = std::make_shared<CStyleCreator>(-1, st.tempStyleCounter);
    if (style->Decode(length, data, st.uncompress) != 0) return -1;
    st.tempStyles.push_back(style);
    int id = st.tempStyleCounter;
    // 0 is the custom style's own number.
    if (++st.tempStyleCounter == 0) st.tempStyleCounter = 1;
    return id;
  } catch (...) {
    return -1;
  }
}
