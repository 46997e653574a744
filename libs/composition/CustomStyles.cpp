// Temporary styles (the custom style being edited and the styles restored from projects) and
// local style saving.
#include <algorithm>
#include <cstring>

#include "ArrangixState.h"
#include "CustomStyles.h"
#include "Trace.h"

namespace arrangix {

// Keeps the temporary styles in State().tempStyles, where id 0 is the custom style being edited,
// and saves, changes or deletes local styles through callbacks in the same state. Adding or
// deleting a segment first goes through PrepareCustom, which reuses the custom style or rebuilds
// it from a named source. Kinds 0 and 1 have segments 0 to 7; kinds 2 and 3 have four segments
// with two groups each, so callers' numbers 4 to 7 mean group 1. DeleteSegment may only record a
// key in freedSegments, and CM_AddTempSegment reuses such a slot once no number is free.
void SetTempoMeter(CStyleCreator& style, int meter, int bpm) {
  // Microseconds per beat, rounded: 120 bpm gives 500000 and 90 bpm gives 666667.
  int32_t micros = bpm > 0 ? int32_t(60000000.0 / bpm + 0.5) : (style.tempo > 0 ? style.tempo : 500000);
  if (style.meter == kMeterNotSet) {
    // A meter outside 0 to 3 leaves the style unset, so a later call can still choose both meter
    // and tempo.
    style.meter = uint8_t(meter >= 0 && meter <= 3 ? meter : kMeterNotSet);
    style.tempo = micros;
    return;
  }
  // Another tempo keeps the style's, so the segments added so far stay; segments of another
  // meter cannot live in one style.
  if (meter >= 0 && meter <= 3 && meter != style.meter) {
    style.Clear();
    // Keys name a segment by kind and number only, so they must go together with the segments they
    // stood for.
    style.freedSegments.clear();
  }
}

namespace {

void RemoveFreedKey(CStyleCreator& style, uint32_t key) {
  auto& f = style.freedSegments;
  f.erase(std::remove(f.begin(), f.end(), key), f.end());
}

bool HasKey(const CStyleCreator& style, uint32_t key) {
  return std::find(style.freedSegments.begin(), style.freedSegments.end(), key) != style.freedSegments.end();
}

// The list owns its segments, so seg dangles once this returns.
void EraseSegment(CStyleCreator& style, int kind, StyleSegment* seg) {
  auto& list = style.segments[kind];
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == seg) {
      list.erase(it);
      return;
    }
}

// Removes a segment (or one group of it) for good, whatever room its kind has.
void DeleteForReal(CStyleCreator& style, int kind, int number) {
  // Number 5 of kind 2 is group 1 of segment 1, while number 5 of kind 0 is simply segment 5.
  int group = kind >= 2 && number > 3 ? 1 : 0;
  StyleSegment* seg = style.FindSegment(kind, group ? number - 4 : number);
  if (!seg) return;
  if (kind < 2) {
    EraseSegment(style, kind, seg);
    return;
  }
  seg->variants[group].clear();
  GroupLength(*seg, group) = 0;
  // Both groups share one segment object, so it goes only when the other group is empty too.
  if (seg->variants[1 - group].empty()) EraseSegment(style, kind, seg);
}

// Here number is the segment's own number, 0 to 3 for kinds 2 and 3, with the group apart. A
// segment of kind 0 or 1 that holds nothing but a drum track still counts as taken.
bool NumberTaken(const CStyleCreator& style, int kind, int number, int group) {
  const StyleSegment* seg = style.FindSegment(kind, number);
  if (!seg) return false;
  if (!seg->variants[group].empty()) return true;
  return kind < 2 && seg->drumTrack != nullptr;
}

// The custom style being edited, made afresh from a shared or local style when one is named.
std::shared_ptr<CStyleCreator> PrepareCustom(int sourceKind, int sourceId) {
  ModuleState& st = State();
  // Naming a source replaces the custom style, and earlier edits to it are lost. Without a source
  // the edits go on in the present one.
  if (sourceKind != -1 && sourceKind != 0 && sourceId != 0) {
    auto& temps = st.tempStyles;
    // The old style 0 leaves the list first, so that a search for id 0 finds the new one.
    temps.erase(std::remove_if(temps.begin(), temps.end(), [](const auto& s) { return s->id == 0; }), temps.end());
    auto style = std::make_shared<CStyleCreator>(-1, 0);
    temps.push_back(style);
    std::vector<uint8_t> data;
    if (ReadStoreData(sourceKind, sourceId, data)) {
      DebugTrace("Decode style %d-%d.\n", sourceKind, sourceId);
      if (style->Decode(int(data.size()), data.data(), st.uncompress) != 0)
        DebugTrace("Decode style %d-%d failed.\n", sourceKind, sourceId);
      DropUnusedSegments(*style, sourceKind, sourceId);
    }
    return style;
  }
  if (auto s = FindTempStyle(0)) return s;
  auto style = std::make_shared<CStyleCreator>(-1, 0);
  st.tempStyles.push_back(style);
  return style;
}

}  // namespace

// Takes the number in the callers' form. While the kind has room, the segment stays in the list
// and only its key is recorded; in a full kind it is removed at once. A second call for a recorded
// key does nothing.
void DeleteSegment(CStyleCreator& style, int kind, int number) {
  if (kind < 0 || kind > 3 || number < 0 || number > 7) return;
  const uint32_t key = SegmentKey(kind, number);
  if (HasKey(style, key)) return;
  int group = kind >= 2 && number > 3 ? 1 : 0;
  StyleSegment* seg = style.FindSegment(kind, group ? number - 4 : number);
  if (!seg) return;
  const size_t count = style.segments[kind].size();
  if (kind < 2) {
    if (count < 8) {
      style.freedSegments.push_back(key);
    } else {
      EraseSegment(style, kind, seg);
    }
    return;
  }
  // A group that is already empty gets no key and falls through, which clears its length or
  // removes the whole segment.
  if (count < 4 && !seg->variants[group].empty()) {
    style.freedSegments.push_back(key);
    return;
  }
  seg->variants[group].clear();
  if (!seg->variants[1 - group].empty()) {
    GroupLength(*seg, group) = 0;
  } else {
    EraseSegment(style, kind, seg);
  }
}

// Works out which segments of the source its own local record plays, then passes the other numbers
// to DeleteSegment, which ignores numbers that have no segment.
void DropUnusedSegments(CStyleCreator& style, int sourceKind, int sourceId) {
  // Only local records carry a part table of the layout read here.
  if (!IsLocalKind(sourceKind)) return;
  const CachedInfo* info = GetCachedInfo(sourceKind, sourceId);
  if (!info || info->record.size() < CM_LOCAL_INFO_SIZE) return;
  const uint8_t* r = info->record.data();
  for (int k = 0; k < 4; ++k) {
    bool used[8] = {};
    uint8_t count = r[kLocalCounts + k];
    // Group 1 starts at slot 4, so with two variants it covers slots 4 and 5.
    for (int g = 0; g < (k < 2 ? 1 : 2); ++g)
      for (int s = g * 4; s < g * 4 + VariantCount(count, k, g); ++s)
        for (int p = 0; p < 16; ++p) {
          LocalPart part = ReadLocalPart(r, k, s, p);
          // An id of 0 ends the part list, except with kind -1: that is the custom style, whose
          // own number is 0, and the list goes on after it.
          if (part.id == 0 && part.kind != -1) break;
          if (part.kind == sourceKind && part.id == sourceId && part.segment < 8) used[part.segment] = true;
        }
    for (int n = 0; n < 8; ++n)
      if (!used[n]) DeleteSegment(style, k, n);
  }
}

}  // namespace arrangix

using namespace arrangix;

// Returns the segment's length in bars, or -1 with a reason in flags where one is known. On entry
// segmentNumber matters only for kinds 2 and 3, where it selects the group; on success it receives
// the number chosen, in the callers' form.
HM_EXPORT int CM_AddTempSegment(int sourceKind, int sourceId, const char* path, int meter, int tempo, int kind,
                                int* segmentNumber, int* flags, uint8_t* partList) {
  try {
    if (kind < 0 || kind > 3 || !segmentNumber || !path) return -1;
    int dummyFlags = 0;
    if (!flags) flags = &dummyFlags;
    auto style = PrepareCustom(sourceKind, sourceId);
    SetTempoMeter(*style, meter, tempo);
    int group = 0;
    if (kind < 2) {
      style->variantCount = 1;
    } else {
      group = *segmentNumber > 3 ? 1 : 0;
    }
    const int limit = kind < 2 ? 8 : 4;
    int number = -1;
    for (int n = 0; n < limit && number < 0; ++n)
      if (!NumberTaken(*style, kind, n, group)) number = n;
    if (number < 0) {
      // With each number taken, the first freed slot of the same kind and group is emptied and
      // reused.
      for (uint32_t key : style->freedSegments) {
        int k = int(key & 0xFFFF), n = int(key >> 16);
        if (k != kind || (kind >= 2 && (n > 3 ? 1 : 0) != group)) continue;
        // The key is a copy, so it outlives its removal from the vector. The loop has to end after
        // this, as the erase invalidates its iterators.
        RemoveFreedKey(*style, key);
        DeleteForReal(*style, kind, n);
        number = kind >= 2 && n > 3 ? n - 4 : n;
        break;
      }
    }
    if (number < 0) {
      *flags |= SEGFLAG_NO_SLOT;
      return -1;
    }
    const int callerNumber = number + (group ? 4 : 0);
    // A key left here would mark the new segment as deleted already, and DeleteSegment would then
    // ignore it.
    RemoveFreedKey(*style, SegmentKey(kind, callerNumber));
    int r = ImportSegment(*style, path, group, kind, number);
    if (r != 0) {
      int flag = r == CM_ERR_BAD_DATA ? SEGFLAG_BAD_MIDI
                 : r == CM_ERR_METER_MISMATCH ? SEGFLAG_METER
                 : r == CM_ERR_NO_TRACK ? SEGFLAG_NO_TRACK
                                         : 0;
      DebugTrace("Import segment returns %d.\n", r);
      *flags |= flag;
      // A refused file leaves nothing behind that a later save or compose would pick up.
      DeleteForReal(*style, kind, callerNumber);
      return -1;
    }
    // Beats are counted in quarters: meter 3 has three of them, which is two of the
    // one-and-a-half-quarter beats used by CutDrumNotes.
    const int beats = style->meter == 0 ? 4 : style->meter == 2 ? 2 : 3;
    const int32_t bar = style->division * beats;
    StyleSegment* seg = style->FindSegment(kind, number);
    if (!seg || bar <= 0) return -1;
    int32_t& len = GroupLength(*seg, group);
    // Rounds up to whole bars: with a bar of 1920 ticks, a length of 1921 becomes 3840, or 2 bars.
    len = (len + bar - 1) / bar * bar;
    const int bars = len / bar;
    int bad = 0;
    // No segment may pass 16 bars; kind 1 must fit in one bar and kind 0 needs at least two.
    if (bars > 16 || (kind == 1 && bars > 1)) bad = SEGFLAG_TOO_LONG;
    else if (kind == 0 && bars <= 1) bad = SEGFLAG_TOO_SHORT;
    if (bad) {
      *flags |= bad;
      DeleteForReal(*style, kind, callerNumber);
      return -1;
    }
    // Three bytes per part, the drum track first. The buffer must have room for 17 parts, or 51
    // bytes, with kinds 0 and 1, and for 16 parts with the others.
    if (partList) {
      uint8_t* p = partList;
      auto put = [&](const CTemplateTrack& t) {
        *p++ = t.channel;
        *p++ = t.program == kNotSet ? 0 : t.program;
        *p++ = std::min<uint8_t>(t.volume, 127);
      };
      if (kind < 2 && seg->drumTrack) put(*seg->drumTrack);
      size_t n = 0;
      for (const auto& t : seg->variants[group])
        if (n++ < 16) put(*t);
    }
    *segmentNumber = callerNumber;
    return bars;
  } catch (...) {
    // No exception may leave an exported function, so each one becomes -1.
    return -1;
  }
}

// Returns 0 even when there is no such segment. A named source makes the custom style afresh
// before the deletion.
HM_EXPORT int CM_DeleteTempSegment(int sourceKind, int sourceId, int kind, int number) {
  try {
    if (kind < 0 || kind > 3) return -1;
    auto style = PrepareCustom(sourceKind, sourceId);
    DeleteSegment(*style, kind, number);
    return 0;
  } catch (...) {
    return -1;
  }
}

HM_EXPORT int CM_DeleteTempStyle(int id) {
  ModuleState& st = State();
  auto& temps = st.tempStyles;
  temps.erase(std::remove_if(temps.begin(), temps.end(), [&](const auto& s) { return id == -1 || s->id == id; }),
              temps.end());
  // With the list empty, numbering restarts at 1, since 0 belongs to the custom style.
  if (id == -1) st.tempStyleCounter = 1;
  return 0;
}

HM_EXPORT int CM_SaveLocalStyle(tagProStyle* style) {
  try {
    ModuleState& st = State();
    if (!style || !style->info || !st.saveLocalStyle) return -1;
    const uint8_t* r = style->info;
    bool refersCustom = false;
    for (int k = 0; k < 4 && !refersCustom; ++k)
      for (int s = 0; s < 8 && !refersCustom; ++s)
        for (int p = 0; p < 16; ++p) {
          // The first part with id 0 settles each slot: kind -1 means the custom style is used,
          // and another kind is the end of the list.
          LocalPart part = ReadLocalPart(r, k, s, p);
          if (part.id != 0) continue;
          refersCustom = part.kind == -1;
          break;
        }
    std::vector<uint8_t> data;
    uint32_t length = 0;
    // Style data is encoded only when the record plays the custom style. Otherwise the callback
    // gets a null pointer and length 0.
    if (refersCustom) {
      auto custom = FindTempStyle(0);
      if (!custom) return CM_ERR_NO_STYLE;
      data.resize(kWorkBufferSize);
      length = uint32_t(data.size());
      int e = custom->Encode(data.data(), &length, st.compress);
      if (e != 0) return e;
      if (style->kind != -1) DropDecodedStyle(style->kind, style->id);
    }
    int result = st.saveLocalStyle(style, int(length), refersCustom ? data.data() : nullptr);
    if (result != 0) return result;
    // Reached only after a successful save, so a failed one keeps the cached record.
    DropCachedInfo(style->kind, style->id);
    return 0;
  } catch (...) {
    return -1;
  }
}

HM_EXPORT int CM_ChangeLocalStyle(tagProStyle* style) {
  ModuleState& st = State();
  if (!st.changeLocalStyle || !style) return -1;
  int r = st.changeLocalStyle(style);
  // The next question reads the changed record, and the next compose the style again.
  DropCachedInfo(style->kind, style->id);
  DropDecodedStyle(style->kind, style->id);
  return r;
}

HM_EXPORT int CM_DeleteLocalStyle(int kind, int id) {
  ModuleState& st = State();
  if (!st.deleteLocalStyle) return -1;
  int r = st.deleteLocalStyle(kind, id);
  // The store may delete other local styles with it without saying which.
  DropCachedLocalInfos();
  DropDecodedLocalStyles();
  return r;
}
