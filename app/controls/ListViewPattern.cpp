#include "ListViewPattern.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "FavorTextures.h"
#include "Globalunit.h"

using namespace controls;

namespace {

// Row backgrounds by state (normal, hover, selected) and the column separators.
const TColor kRow[3] = {0x002F2A27, 0x00504943, 0x00000000};
const TColor kSeparator = 0x007B7B7B;
const int kRowHeight = 18;
const int kComposeBuffer = 1000000;

// The collect icons, shared by the lists alive: the first loads them, the last frees them.
TPngImage* g_collect = nullptr;
TPngImage* g_unCollect = nullptr;
int g_imageUsers = 0;

// The chords of a stage made for an audition: 32 entries of root * 4 + type (0 major, 1 minor,
// 2 dominant seventh), four bars for each of two groups of four progressions.
const uint8_t kProgressions[32] = {
    0 * 4 + 0, 9 * 4 + 1, 2 * 4 + 1, 7 * 4 + 2,  0 * 4 + 0, 9 * 4 + 1, 5 * 4 + 0, 7 * 4 + 0,
    0 * 4 + 0, 2 * 4 + 1, 5 * 4 + 0, 7 * 4 + 0,  0 * 4 + 0, 4 * 4 + 1, 9 * 4 + 1, 7 * 4 + 2,
    9 * 4 + 1, 2 * 4 + 1, 7 * 4 + 0, 4 * 4 + 0,  9 * 4 + 1, 4 * 4 + 1, 5 * 4 + 0, 7 * 4 + 0,
    9 * 4 + 1, 0 * 4 + 0, 2 * 4 + 1, 4 * 4 + 1,  9 * 4 + 1, 7 * 4 + 0, 5 * 4 + 0, 4 * 4 + 0,
};

// ---- The part entries of a style's information record (layouts: Stylvault.h) -------------

// Where a texture's part is listed in its style's record, as the composer takes it.
struct PartEntry {
  int32_t styleKind = 0, styleId = 0;
  uint8_t segment = 0, channel = 0;
};

int32_t Int32At(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

// The texture's slot inside the record: segment kind 0 to 3, variant 0 to 7, part 0 to 15.
// Anything else would read outside the record.
bool InRecord(const tagTextureInfo& t) {
  return t.segmentKind >= 0 && t.segmentKind <= 3 && t.variant >= 0 && t.variant <= 7 && t.part >= 0 && t.part <= 15;
}

PartEntry ReadEntry(const tagProStyle& style, const tagTextureInfo& t) {
  const uint8_t* r = style.info;
  const int s = t.segmentKind, v = t.variant, p = t.part;
  PartEntry e;
  if (style.kind == STYLE_KIND_STORE) {
    // 3 bytes a part; the first is its channel.
    const uint8_t* at = r + offsetof(tagStyleOrigin, info) + offsetof(tagStyleInfo, segments) + (s * 8 + v) * 48 + p * 3;
    e.styleKind = STYLE_KIND_STORE;
    e.styleId = style.id;
    e.segment = uint8_t(v);
    e.channel = at[0];
  } else if (style.kind == STYLE_KIND_SHARED) {
    // 8 bytes a part: the source style's id, its segment byte, its channel.
    const uint8_t* at = r + offsetof(tagStyleShare, parts) + (s * 8 + v) * 128 + p * 8;
    e.styleKind = STYLE_KIND_STORE;
    e.styleId = Int32At(at);
    e.segment = at[4];
    e.channel = at[5];
  } else {
    const uint8_t* at = r + offsetof(tagStyleLocal, parts) + ((s * 8 + v) * 16 + p) * sizeof(StylePartRef);
    e.styleKind = Int32At(at + offsetof(StylePartRef, kind));
    e.styleId = Int32At(at + offsetof(StylePartRef, id));
    e.segment = at[offsetof(StylePartRef, part)];
    e.channel = at[offsetof(StylePartRef, channel)];
  }
  return e;
}

// The bars of variant v of an intro (kind 2) or an ending (kind 3): the byte of the variant in
// the record's intro or ending bytes (a signed count).
int IntroBars(const tagProStyle& style, int s, int v) {
  const uint8_t* r = style.info;
  size_t at;
  if (style.kind == STYLE_KIND_STORE) {
    at = offsetof(tagStyleOrigin, info) +
         (s == 2 ? offsetof(tagStyleInfo, introBytes) : offsetof(tagStyleInfo, endingBytes)) + size_t(v);
  } else if (style.kind == STYLE_KIND_SHARED) {
    at = 0x10 + size_t(s - 2) * 8 + size_t(v);  // beside the variant counts, as in the local record
  } else {
    at = (s == 2 ? offsetof(tagStyleLocal, introBytes) : offsetof(tagStyleLocal, endingBytes)) + size_t(v);
  }
  return int8_t(r[at]);
}

// A stage of a request that owns its own chord and part arrays.
struct OwnedStage {
  std::vector<uint8_t> chords;
  std::vector<tagComposeTrack> parts;
};

void Centred(TCanvas* c, int x, const TRect& r, const UnicodeString& s) {
  int h = c->TextHeight(s.empty() ? UnicodeString(u" ") : s);
  c->TextOut(x, r.Top + (r.Height() - h) / 2, s);
}

void Separator(TCanvas* c, int x, const TRect& r) {
  c->Pen()->Style = psSolid;
  c->Pen()->Color = kSeparator;
  c->MoveTo(x, r.Top);
  c->LineTo(x, r.Bottom);
}

UnicodeString Format(const char* format, int value, const char* letter = nullptr) {
  char buf[32];
  if (letter) snprintf(buf, sizeof buf, format, letter, value);
  else snprintf(buf, sizeof buf, format, value);
  return vcl::FromUtf8(buf);
}

}  // namespace

TListViewPattern::TListViewPattern(TComponent* Owner, bool drum, std::vector<tagStage*>* stages, int startBar)
    : TListViewBase(Owner), FStages(stages), FStartBar(startBar), FDrum(drum) {
  SetShowHint(true);
  if (g_imageUsers++ == 0) {
    g_collect = new TPngImage;
    g_unCollect = new TPngImage;
    LoadArt(*g_collect, "imgCollect");
    LoadArt(*g_unCollect, "imgUnCollect");
  }
}

TListViewPattern::~TListViewPattern() {
  if (--g_imageUsers == 0) {
    delete g_collect;
    delete g_unCollect;
    g_collect = g_unCollect = nullptr;
  }
}

intptr_t TListViewPattern::CellHeight(TTableView*, int) { return kRowHeight; }

intptr_t TListViewPattern::RowCount(TTableView*) { return FItems ? intptr_t(FItems->size()) : 0; }

int TListViewPattern::CellData(TStateBtn* cell) {
  cell->SetData((*FItems)[size_t(cell->Index)]);
  return 0;
}

void TListViewPattern::DrawCell(TStateBtn* cell, int state, TRect r, TCanvas* c) {
  if (state < 0 || state > 2) return;
  auto* t = static_cast<tagTextureInfo*>(cell->Data());
  if (!t) return;
  const int u = (Width() - 47) / 5;
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = kRow[state];
  c->FillRect(r);
  c->Brush()->Style = bsClear;
  c->Font()->SetColor(GetSegmentColor(t->segmentKind, 0, false));
  UnicodeString instrument = FDrum ? UnicodeString(u"GM鼓") : t->program < 128 ? GmInstrumentNames[t->program] : UnicodeString();
  Centred(c, (3 * u - c->TextWidth(instrument)) / 2, r, instrument);
  Separator(c, 3 * u + 2, r);
  UnicodeString keep = c->Font()->Name();
  c->Font()->SetName(u"Times New Roman");
  UnicodeString style;
  if (t->styleKind == STYLE_KIND_STORE) style = Format("[%d]", t->styleId);
  else if (t->styleKind == STYLE_KIND_SHARED) style = Format("[S%d]", t->styleId);
  else if (t->styleKind != STYLE_KIND_TEMP) style = Format("[L%d] ", t->styleId & 0xFFFF);
  Centred(c, 3 * u + 4 + (u + 6 - c->TextWidth(style)) / 2, r, style);
  Separator(c, 4 * u + 12, r);
  static const char* const kLetters[4] = {"V", "F", "I", "E"};
  const char* letter = t->segmentKind >= 0 && t->segmentKind <= 3 ? kLetters[t->segmentKind] : "?";
  UnicodeString segment = Format("[%s-%d]", t->variant + 1, letter);
  Centred(c, 4 * u + 14 + (u - 6 - c->TextWidth(segment)) / 2, r, segment);
  Separator(c, 5 * u + 10, r);
  c->Font()->SetName(keep);
  c->Brush()->Style = bsSolid;
}

int TListViewPattern::IconsNum(TStateBtn*) { return 1; }

int TListViewPattern::IconsBounds(TStateBtn*, TRect& r) {
  r = TRect(Width() - 35, 1, Width() - 35 + 21, 1 + 15);
  return 0;
}

void TListViewPattern::DrawIcon(TStateBtn* icon, int state, TRect r, TCanvas* c) {
  auto* t = icon->Parent() ? static_cast<tagTextureInfo*>(icon->Parent()->Data()) : nullptr;
  if (!t) return;
  TPngImage* strip = t->collected ? g_collect : g_unCollect;
  UnicodeString hint = state == StateHover ? UnicodeString(t->collected ? u"点击取消收藏" : u"点击收藏") : UnicodeString();
  if (state >= 0 && state <= 2 && strip && !strip->Empty()) {
    c->IntersectClipRect(r);
    c->Draw(r.Left - state * (strip->Width() / 3), r.Top, strip);
    c->SelectClipRect(nullptr);
  }
  if (!hint.empty()) {
    FHintCell = icon;
    SetHint(hint);
  } else if (icon == FHintCell) {
    FHintCell = nullptr;
    SetHint(u"");
    Application->CancelHint();
  }
}

void TListViewPattern::IconLClick(TStateBtn* icon) {
  auto* t = icon->Parent() ? static_cast<tagTextureInfo*>(icon->Parent()->Data()) : nullptr;
  if (!t || !InRecord(*t)) return;
  // A style no longer found has no channel to name the texture by: nothing changes.
  tagProStyle* style = FindStyle(t->styleKind, t->styleId);
  if (!style || !style->info) return;
  t->collected = !t->collected;
  PartEntry e = ReadEntry(*style, *t);
  SetFavorTexture(t->styleKind, t->styleId, t->segmentKind, t->variant, e.channel, t->collected);
  icon->Paint(nullptr);
}

void TListViewPattern::CellLClick(TStateBtn* cell) {
  auto* t = static_cast<tagTextureInfo*>(cell->Data());
  if (!t || t == FCurrent) return;
  // A click on the row of the running audition keeps it playing.
  if (FPlayRow != IndSel && MM_Stop) MM_Stop();
  FCurrent = t;
  vcl::FireEvent(OnTextureChanged, t);
}

void TListViewPattern::CellLDClick(TStateBtn* cell) {
  tagTextureInfo* t = FCurrent;
  if (cell) {
    t = static_cast<tagTextureInfo*>(cell->Data());
    FPlayRow = cell->Index;
  }
  if (!t || !InRecord(*t)) return;
  tagProStyle* style = FindStyle(t->styleKind, t->styleId);
  if (!style || !style->info || !CM_Compose) return;
  const int s = t->segmentKind, v = t->variant;
  const PartEntry entry = ReadEntry(*style, *t);
  const int n = FStages ? int(FStages->size()) : 1;
  std::vector<tagStage> stages(static_cast<size_t>(n));
  std::vector<OwnedStage> owned(static_cast<size_t>(n));
  int bars = 0, firstMatch = -1;
  for (int i = 0; i < n; ++i) {
    tagStage& st = stages[size_t(i)];
    OwnedStage& own = owned[size_t(i)];
    if (FStages) {
      const tagStage* from = (*FStages)[size_t(i)];
      st = *from;
      if (from->chords && from->barCount > 0)
        own.chords.assign(from->chords, from->chords + size_t(from->barCount) * 8);
      if (from->parts && from->partCount > 0) own.parts.assign(from->parts, from->parts + from->partCount);
    } else {
      const int64_t now = vcl::CalendarTime();
      int count = 4;
      if (s >= 2) {
        count = IntroBars(*style, s, v);
        if (count <= 0) return;  // no bars: nothing to audition, and no array sized from it
      }
      st.kind = uint8_t(s);
      st.key = uint8_t(SongKey >= 0 && SongKey <= 11 ? SongKey : int(now % 12));
      st.barCount = count;
      const int g = int((now >> 1) & 1), p = int((now >> 2) & 3);
      own.chords.assign(size_t(count) * 8, 0);
      for (int b = 0; b < count; ++b) {
        uint8_t e = kProgressions[((g * 4 + p) * 4 + b) % 32];  // past the table it wraps around
        std::memset(&own.chords[size_t(b) * 8], e >> 2, 4);
        std::memset(&own.chords[size_t(b) * 8 + 4], e & 3, 4);
      }
    }
    if (st.kind == s) {
      tagComposeTrack part{};
      part.styleKind = entry.styleKind;
      part.styleId = entry.styleId;
      part.segment = entry.segment;
      part.sourceChannel = part.outputChannel = entry.channel;
      part.program = t->program;
      part.volume = t->volume;
      own.parts.assign(1, part);
      if (firstMatch < 0) firstMatch = bars;
    }
    st.chords = own.chords.empty() ? nullptr : own.chords.data();
    st.partCount = int(own.parts.size());
    st.parts = own.parts.empty() ? nullptr : own.parts.data();
    bars += st.barCount;
  }
  int start = FStartBar;
  if (FStartBar >= 0 && firstMatch > FStartBar) start = firstMatch;
  auto buffer = std::make_unique<uint8_t[]>(kComposeBuffer);
  uint32_t length = kComposeBuffer;
  int r = CM_Compose(&length, buffer.get(), SongMeter, SongTempo, n, stages.data(), 0, nullptr, nullptr);
  if (r != 0) {
    DebugPrint("Compose error: %d", r);
    return;
  }
  // An instrument id past the end of its list passes no record.
  const void* record = nullptr;
  if (FInstrument < 0x80) {
    if (FInstrument < SoundFontList.size()) record = SoundFontList[FInstrument];
  } else if (FInstrument != 0xFF && size_t(FInstrument - 0x80) < VstInstrumentList.size()) {
    record = VstInstrumentList[size_t(FInstrument - 0x80)];
  }
  if (MM_LoadDemo) MM_LoadDemo(buffer.get(), length);
  if (MM_PlayDemo) MM_PlayDemo(0, double(start), -1, FProgram == 0xFF ? -1 : int(FProgram), int(unsigned(FInstrument)), record);
}
