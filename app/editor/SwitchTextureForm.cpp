/*
 * Narrows style parts to one instrument and leaves the picked texture in Result for the caller. A
 * click in a list sets FFamily, FInstrument and FProgram, GetProgramRange turns the program into a
 * range, and FillTextureList rebuilds FTextures from the three style lists. A texture picked in
 * TextureList comes back through TextureSelected, which traces the part to its origin style and
 * updates the buttons. The lists read the form's vectors through pointers, so their rows are
 * refreshed after a refill and the current entry is dropped before the records are freed.
 */
#include "SwitchTextureForm.h"

#include <stdexcept>

#include "FavorTextures.h"
#include "FormFields.h"
#include "Globalunit.h"
#include "Instruments.h"
#include "SkinControls.h"
#include "StyleLists.h"
#include "StyleRecords.h"
#include "Text.h"

// Must stay ascending and end at 127: GetProgramRange takes the first bound that is not below the
// program, so the last one guarantees a group for programs up to 127.
const uint8_t SimilarInstrumentBounds[75] = {
    5,   7,   10,  15,  20,  23,  25,  27,  28,  30,  31,  39,  40,  41,  42,  43,  45,  46,  47,
    51,  54,  55,  56,  57,  58,  59,  60,  63,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,
    77,  78,  79,  87,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109,
    110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
};

namespace {

// Channels count from 0 here, so 9 is General MIDI's drum channel 10.
constexpr int kDrumChannel = 9;
constexpr int kParts = 16;
constexpr int kVariants = 8;
constexpr TColor kGrey = 0x005D5D5D;

const char* const kFamilies[16] = {"钢琴", "音阶打击乐器", "风琴",     "吉他",     "贝司",     "弦乐",
                                   "合奏/合唱", "铜管",     "簧管",     "木管",     "合成主音", "合成背景",
                                   "合成效果", "民间乐器", "打击乐器", "声音效果"};

// Null when DefaultFontIndex names no loaded sound font; the drum code then has no presets to
// list.
const SoundFontRecord* SongLibrary() {
  return DefaultFontIndex >= 0 && size_t(DefaultFontIndex) < SoundFontList.size() ? SoundFontList[size_t(DefaultFontIndex)]
                                                                                   : nullptr;
}

// Kind and id together identify a style, so two records with the same pair count as one. Two nulls
// are equal, a null and a style are not.
bool SameStyle(const tagProStyle* a, const tagProStyle* b) {
  return a == b || (a && b && a->kind == b->kind && a->id == b->id);
}

bool IsPublished(const tagProStyle* s) { return s->kind == STYLE_KIND_STORE; }
bool IsShared(const tagProStyle* s) { return s->kind == STYLE_KIND_SHARED; }

}  // namespace

TSwitchTextureForm::TSwitchTextureForm(TComponent* AOwner, int barOffset, std::vector<tagStage*>* stages, int variant,
                                       int channel, tagProStyle* style, int trackProgram, int trackPort, int program,
                                       uint8_t mask)
    : TForm(AOwner),
      FBarOffset(barOffset),
      FStages(stages),
      FInitVariant(variant),
      FInitChannel(channel),
      FInitStyle(style),
      FTrackProgram(trackProgram),
      FTrackPort(trackPort),
      FInitProgram(program),
      FMask(mask),
      FReplace(trackProgram >= 0) {
  // Set ahead of Init, which chooses between the drum and the General MIDI lists by it.
  FDrum = channel == kDrumChannel;
  vcl::TLayoutBinder b;
  b.fields = FieldMap(
      std::pair{"m_BKGPanel", &m_BKGPanel}, std::pair{"m_lbType", &m_lbType}, std::pair{"m_panType", &m_panType},
      std::pair{"m_lbProg", &m_lbProg}, std::pair{"m_panProg", &m_panProg}, std::pair{"m_lbOri", &m_lbOri},
      std::pair{"m_ckPlay", &m_ckPlay}, std::pair{"m_ckReplaceProg", &m_ckReplaceProg},
      std::pair{"m_lbTexture", &m_lbTexture}, std::pair{"m_panTextureHead", &m_panTextureHead},
      std::pair{"m_btnSimilar", &m_btnSimilar}, std::pair{"m_btnFavour", &m_btnFavour},
      std::pair{"m_panTexture", &m_panTexture}, std::pair{"m_lbIntro", &m_lbIntro}, std::pair{"m_cbDrum", &m_cbDrum},
      std::pair{"m_btnInit", &m_btnInit}, std::pair{"m_btnTry", &m_btnTry}, std::pair{"m_btnCancel", &m_btnCancel});
  // Turns the handler names of the layout into calls; a false return reports a pair of event and
  // handler that this form does not know.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnCreate" && handler == "FormCreate")
      return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    auto* c = dynamic_cast<TControl*>(target);
    if (!c || event != "OnClick") return false;
    using H = void (TSwitchTextureForm::*)(TObject*);
    // The comma expression stores the handler and then yields true. The member pointer is copied
    // into the lambda because the table ends with the loop.
    for (auto [name, h] : {std::pair<const char*, H>{"DoPartternInit", &TSwitchTextureForm::DoPartternInit},
                           {"DoPartternUse", &TSwitchTextureForm::DoPartternUse},
                           {"CurProgPlayClick", &TSwitchTextureForm::CurProgPlayClick},
                           {"ReplaceProgClick", &TSwitchTextureForm::ReplaceProgClick},
                           {"DrumClick", &TSwitchTextureForm::DrumClick},
                           {"FilterToggleClick", &TSwitchTextureForm::FilterToggleClick}})
      if (handler == name) return c->OnClick = [this, h = h](TObject* s) { (this->*h)(s); }, true;
    return false;
  };
  std::string err;
  // The layout has to be loaded before the lists are made, since they take m_panType and m_panProg
  // as parents.
  if (!controls::LoadFormLayout(this, "TSwitchTextureForm", b, err)) throw std::runtime_error("TSwitchTextureForm: " + err);

  FamilyList = new TListViewText(this);
  InstrumentList = new TListViewText(this);
  for (auto [list, pan] : {std::pair{FamilyList, m_panType}, std::pair{InstrumentList, m_panProg}}) {
    list->SetParent(pan);
    list->SetAlign(alClient);
    list->OnCellLClick = [this, list = list](TStateBtn* cell) { ListClick(list, cell->Index); };
  }
  // The lists hold the address of these vectors, so a refill needs only RefreshRows and no new
  // assignment.
  FamilyList->FItems = &FFamilyRows;
  InstrumentList->FItems = &FInstrumentRows;
  // The pointer over a list gives it the keyboard (its wheel and arrows).
  for (TWinControl* w : {static_cast<TWinControl*>(m_panType), static_cast<TWinControl*>(m_panProg),
                         static_cast<TWinControl*>(m_panTexture)})
    w->OnMouseEnter = [w](TObject*) {
      // The child is looked up when the pointer enters, because m_panTexture gets its list only in
      // the first FillTextureList.
      if (w->ControlCount() > 0)
        if (auto* c = dynamic_cast<TWinControl*>(w->Controls(0))) c->SetFocus();
    };
  // Without a track program there is no current sound to audition with or to keep, so both check
  // boxes are out of use.
  if (!FReplace) {
    SetCaption(u"乐器织体添加");
    m_BKGPanel->SetCaption(u"乐器织体添加");
    m_lbIntro->SetCaption(u"所选织体仅添加至相应类型的段落");
    m_ckPlay->SetEnabled(false);
    m_ckReplaceProg->SetEnabled(false);
    for (TControl* c : {static_cast<TControl*>(m_ckPlay), static_cast<TControl*>(m_ckReplaceProg),
                        static_cast<TControl*>(m_lbOri)})
      c->Font()->SetColor(kGrey);
  }
  // Also creates TextureList, through FillTextureList, which the click handlers use without a null
  // test.
  Init();
  // Without an initial channel there is no current texture to go back to. Drums are offered only
  // in that case, and only when bit 7 of the mask is set.
  m_btnInit->SetVisible(FInitChannel >= 0);
  m_cbDrum->SetVisible((FMask & 0x80) && FInitChannel < 0);
  m_lbIntro->SetVisible(FStages && FStages->size() > 1);
  MakeLabelsTransparent(this);
}

TSwitchTextureForm::~TSwitchTextureForm() {
  if (::MM_Stop) ::MM_Stop();
  // The list reads the records: it goes first.
  delete TextureList;
  TextureList = nullptr;
  FreeTextures();
}

void TSwitchTextureForm::FormCreate(TObject*) {
  m_BKGPanel->Font()->SetSize(FontSize9);
  for (TTextButton* button : {m_btnInit, m_btnTry, m_btnCancel}) button->SetFontSize(FontSize9);
  for (TCKBox* box : {m_ckPlay, m_ckReplaceProg, m_cbDrum}) box->Font()->SetSize(FontSize9);
}

void TSwitchTextureForm::FreeTextures() {
  for (tagTextureInfo* t : FTextures) delete t;
  FTextures.clear();
}

// The first match wins. The position doubles as the row in InstrumentList, because
// FillInstrumentList adds the drum presets in the same order.
int TSwitchTextureForm::FindDrumPreset(int program) {
  const SoundFontRecord* f = SongLibrary();
  if (!f) return -1;
  for (size_t i = 0; i < f->drums.size(); ++i)
    if (f->drums[i].program == program) return int(i);
  return -1;
}

// Goes back to the constructor's program and refills from family to textures, as each list depends
// on the one before. Program 42 gives family 5 and instrument 2. A drum program without a preset
// selects no row but still lists its textures.
void TSwitchTextureForm::Init() {
  if (::MM_Stop) ::MM_Stop();
  FProgram = FInitProgram;
  if (FProgram < 0 || FProgram > 127) {
    // Style records from the service may carry any byte: above 127 there is no program.
    FProgram = -1;
    FFamily = FInstrument = -1;
  } else if (FDrum) {
    FFamily = 0;
    FInstrument = FindDrumPreset(FProgram);
  } else {
    FFamily = FProgram / 8;
    FInstrument = FProgram % 8;
  }
  FillFamilyList();
  FillInstrumentList();
  FillTextureList();
}

// The rows are bare pointers into texts, so texts must be complete before the call and stay
// unchanged until the rows are built again; a string added later could move the others.
void TSwitchTextureForm::ShowTexts(TListViewText* list, std::vector<std::string>& texts, std::vector<const char*>& rows,
                                   int selected) {
  rows.clear();
  for (const std::string& s : texts) rows.push_back(s.c_str());
  list->IndSel = selected;
  list->RefreshRows(-1, 12, 0);
  if (selected >= 0) list->ShowRow(selected);
}

void TSwitchTextureForm::FillFamilyList() {
  FFamilyTexts.clear();
  if (FDrum) FFamilyTexts.push_back("GM鼓");
  else
    for (const char* f : kFamilies) FFamilyTexts.push_back(f);
  ShowTexts(FamilyList, FFamilyTexts, FFamilyRows, FFamily);
}

void TSwitchTextureForm::FillInstrumentList() {
  FInstrumentTexts.clear();
  // Without a family the list is left empty.
  if (FFamily >= 0) {
    if (FDrum) {
      if (const SoundFontRecord* f = SongLibrary())
        for (const SoundFontPreset& p : f->drums) FInstrumentTexts.push_back(hm::FieldText(p.name, sizeof p.name));
    } else {
      // Eight programs make a family: family 5 lists the names 40 to 47.
      for (int i = 0; i < 8; ++i) FInstrumentTexts.push_back(vcl::ToUtf8(GmInstrumentNames[FFamily * 8 + i]));
    }
  }
  ShowTexts(InstrumentList, FInstrumentTexts, FInstrumentRows, FInstrument);
}

// A new family drops the instrument and the program, which empties the texture list until an
// instrument is picked. A click on the selected row changes nothing, so it keeps the textures and
// the audition.
void TSwitchTextureForm::ListClick(TListViewText* list, int row) {
  if (list == FamilyList) {
    if (row == FFamily && FFamily != -1) return;
    FFamily = row;
    FInstrument = -1;
    FProgram = -1;
    FillInstrumentList();
  } else {
    if (row == FInstrument) return;
    FInstrument = row;
    if (FDrum) {
      const SoundFontRecord* f = SongLibrary();
      // For drums the row is a position among the presets, not a program number, so the program is
      // read from the preset.
      FProgram = f && row >= 0 && size_t(row) < f->drums.size() ? f->drums[size_t(row)].program : -1;
    } else if (FFamily >= 0) {
      FProgram = FFamily * 8 + row;
    }
  }
  if (::MM_Stop) ::MM_Stop();
  FillTextureList();
}

// Sets the inclusive range of programs that AddStyleTextures accepts, or -1 for both ends when
// there is no program.
void TSwitchTextureForm::GetProgramRange() {
  FRangeLow = FRangeHigh = -1;
  if (FProgram < 0) return;
  if (!FSimilar) {
    FRangeLow = FRangeHigh = FProgram;
  } else if (FDrum) {
    // The groups table is for melodic programs; similar drums means all of them.
    FRangeLow = 0;
    FRangeHigh = 127;
  } else {
    int low = 0;
    // low is one above the bound last passed. For program 17 the bounds 5, 7, 10 and 15 are
    // passed, low becomes 16 and bound 20 stops the search: the range is 16 to 20.
    for (uint8_t bound : SimilarInstrumentBounds) {
      if (bound >= FProgram) {
        FRangeLow = low;
        FRangeHigh = bound;
        return;
      }
      low = bound + 1;
    }
  }
}

void TSwitchTextureForm::AddListTextures(const std::vector<tagProStyle*>& styles) {
  // Runs from the back, so the last style of a list comes first; the test before the decrement
  // makes an empty list end at once.
  for (size_t i = styles.size(); i-- > 0;) AddStyleTextures(styles[i]);
}

void TSwitchTextureForm::AddStyleTextures(tagProStyle* style) {
  if (!style || !style->info) return;
  // Published data must be on this machine: a shared style's parts live in their sources.
  if (IsPublished(style) && stylerecord::DownloadState(style) != STYLE_DOWNLOADED) return;
  // Only the segment kinds in the mask are walked: mask 1 gives 0 to 0, mask 2 gives 1 to 1, mask
  // 3 gives 0 to 1. With neither bit, first is 1 and last is 0 and the loop does not run.
  const int first = (FMask & 1) ? 0 : 1, last = (FMask & 2) ? 1 : 0;
  for (int kind = first; kind <= last; ++kind) {
    // Only the low four bits of the count are used, capped at 8 variants.
    const int variants = std::min<int>(stylerecord::SegmentCount(style, kind) & 0x0F, kVariants);
    for (int v = 0; v < variants; ++v)
      for (int part = 0; part < kParts; ++part) {
        stylerecord::Slot slot;
        if (!stylerecord::ReadSlot(style, kind, v, part, slot)) continue;
        // Drum mode takes parts of channel 9 alone, the other mode takes all but those.
        if (FDrum != (slot.channel == kDrumChannel)) continue;
        if (slot.program > 127) continue;  // names no instrument (records from the service)
        if (IsShared(style)) {
          tagProStyle* source = FindStyle(slot.kind, slot.id);
          if (!source || stylerecord::DownloadState(source) != STYLE_DOWNLOADED) continue;
        }
        // A favourite is known by its channel, not by its slot number in the variant.
        const bool favourite = IsFavorTexture(style->kind, style->id, kind, v, slot.channel);
        if (FFavourites && !favourite) continue;
        if (FRangeLow >= 0 && (slot.program < FRangeLow || slot.program > FRangeHigh)) continue;
        FTextures.push_back(new tagTextureInfo{style->kind, style->id, int8_t(kind), int8_t(v), int8_t(part),
                                               slot.program, slot.volume, favourite});
      }
  }
}

void TSwitchTextureForm::FillTextureList() {
  FRangeLow = FRangeHigh = -1;
  // The list must let go of its current record before FreeTextures deletes it.
  if (TextureList) {
    TextureList->FCurrent = nullptr;
    TextureList->IndSel = -1;
  }
  FreeTextures();
  if (FProgram >= 0) {
    GetProgramRange();
    AddListTextures(StoreStyles);
    AddListTextures(SharedStyles);
    AddListTextures(LocalStyles);
  }
  // Made on the first call only; later changes of the drum mode reach the list through SetDrum.
  if (!TextureList) {
    TextureList = new TListViewPattern(this, FDrum, FStages, FBarOffset);
    TextureList->SetParent(m_panTexture);
    TextureList->SetAlign(alClient);
    TextureList->OnTextureChanged = [this](tagTextureInfo* t) { TextureSelected(t); };
    TextureList->FItems = &FTextures;
    // Hands the new list its audition instrument, which needs TextureList to be set.
    CurProgPlayClick(this);
  }
  int preselected = -1;
  // Looks for the texture the track plays now, to select it. The records carry no channel, so the
  // slot is read again to tell apart two parts with the same program.
  if (FInitStyle && FInitStyle->kind != STYLE_KIND_SHARED) {
    for (size_t i = 0; i < FTextures.size() && preselected < 0; ++i) {
      const tagTextureInfo* t = FTextures[i];
      if (t->styleKind != FInitStyle->kind || t->styleId != FInitStyle->id) continue;
      if (!((FMask >> t->segmentKind) & 1) || t->variant != FInitVariant || t->program != FInitProgram) continue;
      stylerecord::Slot slot;
      if (stylerecord::ReadSlot(FInitStyle, t->segmentKind, t->variant, t->part, slot) && slot.channel == FInitChannel)
        preselected = int(i);
    }
  }
  TextureList->IndSel = preselected;
  TextureList->FCurrent = preselected >= 0 ? FTextures[size_t(preselected)] : nullptr;
  TextureList->RefreshRows(-1, 12, 0);
  if (preselected >= 0) TextureList->ShowRow(preselected);
  if (m_btnInit->Visible()) m_btnInit->SetEnabled(preselected >= 0);
  // Keeps OK out of reach until a texture of the new list is picked, as Result may still describe
  // an earlier one.
  m_btnTry->SetEnabled(false);
  ShowToggles();
}

void TSwitchTextureForm::TextureSelected(tagTextureInfo* t) {
  if (!t) return;
  tagProStyle* style = FindStyle(t->styleKind, t->styleId);
  if (!style) return;
  Result.segmentKind = uint8_t(t->segmentKind);
  Result.variant = uint8_t(t->variant);
  Result.port = Result.replaceProgram ? 0xFF : uint8_t(FTrackPort);
  // Both programs start as listed; the search in the origin style below may replace styleProgram.
  Result.program = Result.styleProgram = t->program;
  Result.volume = Result.styleVolume = t->volume;
  stylerecord::Slot slot;
  stylerecord::ReadSlot(style, t->segmentKind, t->variant, t->part, slot);
  Result.channel = slot.channel;
  Result.style = style;
  if (!IsPublished(style)) {
    // A part of a shared or local style names its origin by the kind and id in its slot.
    tagProStyle* origin = FindStyle(slot.kind, slot.id);
    Result.style = origin;
    if (origin && !SameStyle(origin, style)) {
      // The part as its origin plays it: the same segment, variant and channel.
      for (int part = 0; part < kParts; ++part) {
        stylerecord::Slot o;
        if (!stylerecord::ReadSlot(origin, t->segmentKind, slot.variant, part, o)) {
          // An unreadable slot is passed over in a published origin and ends the search in another
          // one; the values of the listed part then stand.
          if (!IsPublished(origin)) break;
          continue;
        }
        if (o.channel != slot.channel) continue;
        Result.styleProgram = o.program;
        Result.volume = Result.styleVolume = o.volume;
        break;
      }
    }
  }
  UpdateTryButton();
}

// Compares the choice with the texture in use. The int fields are cut to a byte, so an initial
// channel of -1 becomes 255 and differs from each real channel.
void TSwitchTextureForm::UpdateTryButton() {
  if (!Result.style) return;
  const bool differs = !SameStyle(Result.style, FInitStyle) || Result.variant != uint8_t(FInitVariant) ||
                       Result.program != uint8_t(FProgram) || Result.channel != uint8_t(FInitChannel);
  if (m_btnInit->Visible()) m_btnInit->SetEnabled(differs);
  // A new port alone is enough here: the same texture with the instrument replaced has port 0xFF
  // where the track may have 2.
  m_btnTry->SetEnabled(differs || Result.port != uint8_t(FTrackPort));
}

// replaceProgram mirrors a check box that is not reset, so it outlives the fresh record, whose
// default is true.
void TSwitchTextureForm::ClearResult() {
  const bool replace = Result.replaceProgram;
  Result = TTextureChoice();
  Result.replaceProgram = replace;
  m_btnTry->SetEnabled(false);
  if (m_btnInit->Visible()) m_btnInit->SetEnabled(false);
}

void TSwitchTextureForm::CurProgPlayClick(TObject*) {
  // Add mode has no track sound, so the texture's own is forced; 0xFF in both fields stands for
  // it.
  const bool own = m_ckPlay->Checked() || !FReplace;
  const uint8_t instrument = own ? 0xFF : uint8_t(FTrackPort), program = own ? 0xFF : uint8_t(FTrackProgram);
  if (instrument == TextureList->FInstrument && program == TextureList->FProgram) return;
  TextureList->FInstrument = instrument;
  TextureList->FProgram = program;
  if (::MM_Stop) ::MM_Stop();
}

void TSwitchTextureForm::ReplaceProgClick(TObject*) {
  Result.replaceProgram = m_ckReplaceProg->Checked();
  // Replacing the instrument also switches the audition to the texture's own, so that it sounds
  // like the result. Clearing the box leaves m_ckPlay as it is.
  if (Result.replaceProgram && !m_ckPlay->Checked()) {
    m_ckPlay->SetChecked(true);
    CurProgPlayClick(this);
  }
  if (Result.style) {
    Result.port = Result.replaceProgram ? 0xFF : uint8_t(FTrackPort);
    UpdateTryButton();
  }
}

void TSwitchTextureForm::DrumClick(TObject*) {
  if (::MM_Stop) ::MM_Stop();
  FInitChannel = m_cbDrum->Checked() ? kDrumChannel : -1;
  FDrum = FInitChannel == kDrumChannel;
  // The list has to know the mode before Init refills it.
  TextureList->SetDrum(FDrum);
  Init();
  ClearResult();
}

void TSwitchTextureForm::DoPartternInit(TObject*) {
  if (::MM_Stop) ::MM_Stop();
  Init();
  // Must follow Init, whose FillTextureList may enable m_btnInit.
  ClearResult();
}

void TSwitchTextureForm::DoPartternUse(TObject*) {
  if (::MM_Stop) ::MM_Stop();
  SetModalResult(mrOk);
}

void TSwitchTextureForm::FilterToggleClick(TObject* Sender) {
  if (Sender == m_btnFavour) FFavourites = !FFavourites;
  else if (Sender == m_btnSimilar) FSimilar = !FSimilar;
  else return;
  if (::MM_Stop) ::MM_Stop();
  FillTextureList();
}

void TSwitchTextureForm::ShowToggles() {
  // Each hint tells what the next click will do, so it changes with the state.
  m_btnFavour->SetDown(FFavourites);
  m_btnFavour->SetHint(FFavourites ? u"点击显示全部相应乐器的织体" : u"点击显示收藏的相应乐器的织体");
  m_btnSimilar->SetVisible(!FDrum && FProgram >= 0);
  m_btnSimilar->SetDown(FSimilar);
  m_btnSimilar->SetHint(FSimilar ? u"点击显示相同乐器的织体" : u"点击显示相似乐器的织体");
  // At the head's right edge, 14 pixels in, the similar toggle 7 pixels left of the other.
  const int w = m_panTextureHead->Width(), h = m_panTextureHead->Height();
  // With a head 300 wide and both buttons 20 wide, the favourite toggle starts at 266 and the
  // similar one at 239.
  m_btnFavour->SetBounds(w - 14 - m_btnFavour->Width(), (h - m_btnFavour->Height()) / 2, m_btnFavour->Width(),
                         m_btnFavour->Height());
  m_btnSimilar->SetBounds(m_btnFavour->Left() - 7 - m_btnSimilar->Width(), (h - m_btnSimilar->Height()) / 2,
                          m_btnSimilar->Width(), m_btnSimilar->Height());
}
