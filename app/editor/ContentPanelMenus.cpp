// The canvas's commands as menus: the right-click menu of what lies under the pointer, the
// view's items the main window appends to its Edit menu, and the whole Track menu. Every build
// starts from nothing and reads the selection as it is at that moment, so an item is enabled
// exactly when its command would act. Items hand their tag to the command (-1 for none).
#include <algorithm>
#include <string>

#include "AudioTrack.h"
#include "Compose.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "Instruments.h"
#include "MenuUnit.h"
#include "MidiTrack.h"
#include "UseStylePanel.h"

using namespace model;

namespace {


// The commands the items run; the tag is the item's.
enum Command {
  CmdAddTrack, CmdDeleteTracks, CmdHideTracks, CmdShowTracks, CmdMute, CmdSolo, CmdExportTrack, CmdSelectAll,
  CmdCopyAudio, CmdCutAudio, CmdDeleteAudio, CmdPasteAudio, CmdRecordStart, CmdRecordEnd, CmdClearRecordStart,
  CmdClearRecordEnd, CmdInsertAudioFile, CmdTrackFx, CmdTrackVst, CmdLocalFx, CmdLocalVst, CmdInsertTexture,
  CmdDeleteTexture, CmdReplaceTexture, CmdReplaceInstrument, CmdReplaceTrackTexture, CmdReplaceTrackInstrument,
  CmdCopyBars, CmdCutBars, CmdInsertEmptyBar, CmdPasteBars, CmdDeleteBars, CmdBarKey, CmdCopyChords,
  CmdPasteChords, CmdSameChord,
};

// Maps a command to its canvas method. Each enumerator has a case; one added without a case would
// give an item that does nothing when clicked. Methods that take no argument drop the tag, so
// their items pass -1.
void Run(TContentPanel* c, Command command, int tag) {
  switch (command) {
    case CmdAddTrack: c->AddTrack(tag); break;
    case CmdDeleteTracks: c->DeleteTracks(tag); break;
    case CmdShowTracks: c->ShowTracks(tag); break;
    case CmdHideTracks: c->HideTracks(tag); break;
    case CmdMute: c->MuteSelectedTrack(); break;
    case CmdSolo: c->SoloSelectedTrack(); break;
    case CmdExportTrack: c->ExportTrack(); break;
    case CmdCopyAudio: c->CopyAudio(); break;
    case CmdCutAudio: c->CutAudio(); break;
    case CmdDeleteAudio: c->DeleteAudio(); break;
    case CmdPasteAudio: c->PasteAudio(); break;
    case CmdInsertAudioFile: c->InsertAudioFile(); break;
    case CmdTrackFx: c->AddBuiltinTrackFx(tag); break;
    case CmdTrackVst: c->AddVstTrackFx(tag); break;
    case CmdLocalFx: c->ProcessRangeWithBuiltinFx(tag); break;
    case CmdLocalVst: c->ProcessRangeWithVstFx(tag); break;
    case CmdInsertTexture: c->InsertTexture(tag); break;
    case CmdDeleteTexture: c->DeleteTexture(tag); break;
    // ReplaceTexture and ChangeInstrument get a fixed 1 rather than the tag, which is -1 for both
    // of their items.
    case CmdReplaceTexture: c->ReplaceTexture(1); break;
    case CmdReplaceInstrument: c->ChangeInstrument(1); break;
    case CmdReplaceTrackTexture: c->ReplaceTrackTexture(); break;
    case CmdReplaceTrackInstrument: c->ChangeTrackInstrument(); break;
    case CmdSelectAll: c->SelectAll(); break;
    case CmdRecordStart: c->SetRecordStart(); break;
    case CmdRecordEnd: c->SetRecordEnd(); break;
    case CmdClearRecordStart: c->ClearRecordStart(); break;
    case CmdClearRecordEnd: c->ClearRecordEnd(); break;
    case CmdCopyBars: c->CopyBars(); break;
    case CmdCutBars: c->CutBars(); break;
    case CmdInsertEmptyBar: c->InsertEmptyBar(); break;
    case CmdPasteBars: c->PasteBars(); break;
    case CmdDeleteBars: c->DeleteBars(); break;
    case CmdBarKey: c->SetBarKey(tag); break;
    case CmdCopyChords: c->CopyChords(); break;
    case CmdPasteChords: c->PasteChords(); break;
    case CmdSameChord: c->SameAsPreviousChord(); break;
  }
}

// Adds to a menu or under an item alike.
struct Items {
  // While under is null, items go straight into the menu; otherwise they go below that item. The
  // struct holds plain pointers, owns nothing and is passed around by value.
  TContentPanel* canvas;
  TMenuPanel* menu;
  CMenuItem* under;
  CMenuItem* Add(const UnicodeString& caption, const UnicodeString& shortcut, Command command, int tag,
                 bool enabled = true) {
    TContentPanel* c = canvas;
    // The canvas is copied to a local and captured by value. Capturing the member would capture
    // this Items, which is often a temporary gone before the click. The canvas itself must outlive
    // the menu's items. The item's tag comes back as the handler's argument.
    TMenuClickEvent click = [c, command](int32_t t) { Run(c, command, t); };
    CMenuItem* item = under ? under->AddSubItem(caption, shortcut, click, tag, nullptr)
                            : menu->AddItem(caption, shortcut, click, tag, nullptr);
    item->m_enabled = enabled;
    return item;
  }
  // An item that only holds sub-items.
  CMenuItem* Holder(const UnicodeString& caption, bool enabled) {
    // With a null handler and tag -1, a click on a holder runs no command. Callers hand the
    // returned item to Under to fill it.
    CMenuItem* item = under ? under->AddSubItem(caption, UnicodeString(), nullptr, -1, nullptr)
                            : menu->AddItem(caption, UnicodeString(), nullptr, -1, nullptr);
    item->m_enabled = enabled;
    return item;
  }
  // Honours under as the other two do, so the line lands in the submenu being filled and not in
  // the menu above it.
  void Separator() {
    if (under)
      under->AddSubItem(u"-", UnicodeString(), nullptr, -1, nullptr);
    else
      menu->AddItem(u"-", UnicodeString(), nullptr, -1, nullptr);
  }
  // Returns a new target and leaves this one unchanged, so a caller can go on adding at its own
  // level after filling a submenu.
  Items Under(CMenuItem* item) const { return Items{canvas, menu, item}; }
};

// In semitone order from C. The index is the tag that CmdBarKey passes to SetBarKey, so 6 is #F,
// and reordering the names would change which key an item sets.
const char16_t* const kKeyNames[12] = {u"C", u"bD", u"D", u"bE", u"E", u"F", u"#F", u"G", u"bA", u"A", u"bB", u"B"};
// The built-in effects by menu position; the last one only works on a range.
const char16_t* const kFxNames[10] = {u"回声", u"失真", u"旋转", u"混响", u"压缩",
                                      u"哇音", u"合唱", u"均衡", u"移相", u"变调"};

// Builds the two effect submenus for either a range or a whole track; the caller chooses between
// them through the two commands. fxCount must not exceed 10, the length of kFxNames, and the
// built-in effect's tag is its index there.
void AddEffects(Items at, int fxCount, Command fx, Command vst) {
  Items f = at.Under(at.Holder(u"Fx音效", true));
  for (int i = 0; i < fxCount; ++i) f.Add(kFxNames[i], UnicodeString(), fx, i);
  // With no plug-in in the list the holder stays visible but disabled, as it would open an empty
  // submenu.
  Items v = at.Under(at.Holder(u"VST音效", !VstEffectList.empty()));
  for (size_t i = 0; i < VstEffectList.size(); ++i) {
    const VstPluginRecord* p = VstEffectList[i];
    // The tag is the position in VstEffectList when the menu was built, so it is tied to the
    // list's order at that moment.
    v.Add(TContentPanel::VstMenuCaption(p->path, !p->programs.empty()), UnicodeString(), vst, int(i));
  }
}

// Takes an index outside the stages, including -1, and answers false. Callers rely on this when
// they pass s - 1 for the first stage or the result of a failed stage search.
bool IsMelodyStageIndex(int s) { return s >= 0 && s < SongOpus.StageCount() && SongOpus.stages[size_t(s)]->IsMelodyStage(); }

// Decides which audio tracks the Track menu sees. With StagePreset 0 that is track 0 alone, and
// only once it has bars; with another preset it is tracks 1 and up, and track 0 is skipped. The
// two cases never mix.
bool AudioCounts(int index) {
  const TAudioTrack* t = SongAudio->Track(index);
  return t && (::StagePreset == 0 ? index == 0 && !t->bars.empty() : index >= 1);
}

// What the texture items of a MIDI row read over the stages of the selection.
struct TextureState {
  // These defaults also stand for "no usable selection". With used and melody false, inserting,
  // deleting and replacing the selected texture are all disabled, whatever noDrumClash says.
  bool used = false, melody = false, noDrumClash = true;
};

// Folds the stages under the selection into three flags. One stage is enough to set used or
// melody, and one is enough to clear noDrumClash, so a mixed range can be used and melodic at
// once.
TextureState TextureStateOf(const TContentPanel* c, int track) {
  TextureState st;
  if (c->SelFirstBar < 0 || c->SelLastBar <= 0 || track < 0 || track >= int(SongMidi->tracks.size())) return st;
  const TMidiTrack* t = SongMidi->tracks[size_t(track)];
  const bool drumTrack = TContentPanel::IsDrumTrack(t);
  const int from = FindStageOfBar(c->SelFirstBar, nullptr), to = FindStageOfBar(c->SelLastBar, nullptr);
  // A start before the first stage is raised to 0 so that the index stays valid. If the last bar
  // lies in no stage, to is negative and the loop does not run.
  for (int s = std::max(from, 0); s <= to; ++s) {
    const tagOpusStage* stage = SongOpus.stages[size_t(s)];
    if (std::find(t->stages.begin(), t->stages.end(), s) != t->stages.end()) st.used = true;
    if (stage->IsMelodyStage()) st.melody = true;
    // A clash needs both sides: a drum track, and a stage whose first part has srcChannel 9. The
    // later parts of the stage are not looked at.
    if (drumTrack && !stage->parts.empty() && stage->parts.front()->srcChannel == 9) st.noDrumClash = false;
  }
  return st;
}

}  // namespace

// Turns a plug-in's path into a caption: "fx/Room.v2.dll" becomes "Room.v2", with " ..." added
// when the plug-in has programs. A null path is treated as an empty name.
UnicodeString TContentPanel::VstMenuCaption(const char* path, bool hasPrograms) {
  std::string name(path ? path : "");
  const size_t slash = name.find_last_of("/\\");
  // The folder goes before the extension is searched for. Otherwise a dot in a folder name, as in
  // "fx.v2/Room", would cut the name there.
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of('.');
  // A name that is all extension keeps it, rather than showing nothing.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  UnicodeString caption = vcl::FromUtf8(name);
  if (hasPrograms) caption += u" ...";
  return caption;
}

// Looks for a chord directly before the selection's start. A beat above 0 has one in the same bar,
// and a bar after its stage's first has one in the bar before. At a stage's very first beat the
// stage before must carry a melody; for stage 0 the index passed is -1, which gives false.
bool TContentPanel::PreviousChordExists() const {
  if (SelFirstBeat > 0) return true;
  int first = 0;
  const int s = FindStageOfBar(SelFirstBar, &first);
  if (s < 0) return false;
  return SelFirstBar != first || IsMelodyStageIndex(s - 1);
}

void TContentPanel::AddTrackItems(TMenuPanel* menu) {
  Items at{this, menu, nullptr};
  // In the add, delete, hide and show commands, tag 1 means audio tracks and tag 0 MIDI tracks.
  // Adding audio is disabled once the count reaches kMaxAudioTracks.
  at.Add(u"新增音频轨道", UnicodeString(), CmdAddTrack, 1, SongAudio->Count() < kMaxAudioTracks);
  at.Add(u"新增MIDI轨道...", UnicodeString(), CmdAddTrack, 0);
}

// Serves two menus. The Edit menu may come with no row selected: r is then null and its items are
// greyed out. The right-click menu does not disable its items, so its caller must pass a shown row
// and have selected it first, since the mute, solo and export items carry no row.
void TContentPanel::AddRowItems(TMenuPanel* menu, int row, bool editMenu) {
  Items at{this, menu, nullptr};
  const tagShowTrack* r = row >= 0 && row < RowCount() ? ShownRows[size_t(row)] : nullptr;
  const bool muted = r && r->track && r->track->Muted(), soloed = r && r->track && r->track->Soloed();
  const UnicodeString un = muted ? u"取消" : u"", unSolo = soloed ? u"取消" : u"";
  if (editMenu) {
    const bool on = r != nullptr;
    at.Add(un + u"所选轨道静音", UnicodeString(), CmdMute, -1, on);
    at.Add(unSolo + u"所选轨道独奏", UnicodeString(), CmdSolo, -1, on);
    // 256 + row names one shown row, which keeps it apart from the tags 0 and 1 for a whole kind:
    // row 3 gives 259. Without a row the sum is 255, but the item is disabled then.
    at.Add(u"删除所选轨道", UnicodeString(), CmdDeleteTracks, 256 + row, on);
    at.Add(u"隐藏所选轨道", UnicodeString(), CmdHideTracks, 256 + row, on);
    at.Separator();
    at.Add(u"全选", u"Ctrl+A", CmdSelectAll, -1, on);
    return;
  }
  at.Add(muted ? u"取消静音" : u"静音", UnicodeString(), CmdMute, -1);
  at.Add(soloed ? u"取消独奏" : u"独奏", UnicodeString(), CmdSolo, -1);
  at.Add(u"删除该轨道", UnicodeString(), CmdDeleteTracks, 256 + row);
  at.Add(u"隐藏该轨道", UnicodeString(), CmdHideTracks, 256 + row);
  at.Add(u"轨道导出为...", UnicodeString(), CmdExportTrack, -1);
}

// Expects an audio row to be selected; the items act on the selection and not on a row passed in.
void TContentPanel::AddAudioItems(TMenuPanel* menu) {
  Items at{this, menu, nullptr};
  // One set end is enough for a range, because an audio selection may have just a start or just an
  // end with the other side left at -1.
  const bool range = SelFirstBar >= 0 || SelLastBar >= 0, clip = ClipFirstBar >= 0;
  at.Add(u"复制所选音频", u"Ctrl+C", CmdCopyAudio, -1, range);
  at.Add(u"剪切所选音频", u"Ctrl+X", CmdCutAudio, -1, range);
  at.Add(u"删除所选音频", u"Ctrl+Del", CmdDeleteAudio, -1, range);
  if (clip) {
    at.Separator();
    // The first literal is wrapped in UnicodeString because two plain literals cannot be joined
    // with +.
    at.Add(UnicodeString(u"粘贴") + (ClipIsCut ? u"剪切的音频" : u"复制的音频"), u"Ctrl+V", CmdPasteAudio, -1);
  }
  at.Separator();
  at.Add(u"设为录音起点", UnicodeString(), CmdRecordStart, -1);
  at.Add(u"设为录音终点", UnicodeString(), CmdRecordEnd, -1);
  // Each of the two clearing items depends on its own end, so a selection with just a start
  // enables the first and not the second.
  at.Add(u"取消录音起点", UnicodeString(), CmdClearRecordStart, -1, SelFirstBar >= 0);
  at.Add(u"取消录音终点", UnicodeString(), CmdClearRecordEnd, -1, SelLastBar >= 0);
  at.Separator();
  at.Add(u"插入音频片段...", u"Ctrl+Ins", CmdInsertAudioFile, -1);
  // Without a range the holder is disabled and its submenus are not built at all.
  CMenuItem* local = at.Holder(u"局部音效处理", range);
  if (range) AddEffects(at.Under(local), 10, CmdLocalFx, CmdLocalVst);
  AddEffects(at.Under(at.Holder(u"添加轨道音效", true)), 9, CmdTrackFx, CmdTrackVst);
}

void TContentPanel::AddMidiItems(TMenuPanel* menu, int track, bool editMenu) {
  Items at{this, menu, nullptr};
  const TextureState st = TextureStateOf(this, track);
  // Inserting needs a range in which the track has no texture yet. If the selection covers two
  // stages and the track is used in one of them, inserting is off while deleting is on.
  at.Add(u"插入织体...", u"Ctrl+Ins", CmdInsertTexture, -1, !st.used && st.melody && st.noDrumClash);
  at.Add(u"删除所选织体", u"Ctrl+Del", CmdDeleteTexture, -1, st.used);
  at.Add(u"更换所选织体...", UnicodeString(), CmdReplaceTexture, -1, st.used && st.melody);
  at.Add(u"更换所选乐器/音色...", UnicodeString(), CmdReplaceInstrument, -1, st.used);
  // The right-click menu keeps this enabled whatever the selection, while the Edit menu ties it to
  // a used melody stage in the range.
  at.Add(u"更换轨道织体...", UnicodeString(), CmdReplaceTrackTexture, -1, !editMenu || (st.used && st.melody));
  at.Add(u"更换轨道乐器/音色...", UnicodeString(), CmdReplaceTrackInstrument, -1);
}

void TContentPanel::AddBarItems(TMenuPanel* menu) {
  Items at{this, menu, nullptr};
  const bool bars = SelFirstBar >= 0, clip = ClipFirstBar >= 0;
  const int lastStage = SelLastBar >= 0 ? FindStageOfBar(SelLastBar, nullptr) : -1;
  // Copying and cutting are refused when the last selected bar lies in an outro. The stage of the
  // last bar alone decides; deleting and inserting an empty bar stay possible.
  const bool copyable = bars && !(lastStage >= 0 && SongOpus.stages[size_t(lastStage)]->kind == SEGMENT_KIND_OUTRO);
  at.Add(u"复制小节", u"Ctrl+C", CmdCopyBars, -1, copyable);
  at.Add(u"剪切小节", u"Ctrl+X", CmdCutBars, -1, copyable);
  at.Separator();
  at.Add(u"插入空小节", u"Ctrl+Ins", CmdInsertEmptyBar, -1, bars);
  if (clip)
    at.Add(UnicodeString(u"插入") + (ClipIsCut ? u"剪切的小节" : u"复制的小节"), u"Ctrl+V", CmdPasteBars, -1, bars);
  at.Add(u"删除所选小节", u"Ctrl+Del", CmdDeleteBars, -1, bars);
  at.Separator();
  CMenuItem* keys = at.Holder(u"改变所选小节调号", bars);
  if (bars)
    for (int k = 0; k < 12; ++k) at.Under(keys).Add(kKeyNames[k], UnicodeString(), CmdBarKey, k);
}

// First ends whatever the left button or the brush had begun, then empties the menu, finds the
// area under the pointer, selects there unless the press lies inside the selection, and builds the
// items from the result. The selection has to be settled first because the item builders read it.
void TContentPanel::RightButtonPress(int x, int y) {
  TMenuPanel* menu = PopupMenu ? PopupMenu : PopupMenuPanel;
  if (BrushDragActive) {
    BrushDragActive = false;
    Screen->SetCursor(crDefault);
  }
  // An unfinished drag is dropped together with its half-made selection, through the setter that
  // fits the view.
  if (DragSelecting) {
    DragSelecting = false;
    if (ViewMode == VIEW_TRACK)
      SetTrackRange(-1, -1, -1, -1, false);
    else
      SetBarSelection(-1, -1);
  }
  SetMouseCapture(false);
  PressBar = PressPos = -1;
  BrushItem = nullptr;
  if (!menu) return;
  // Emptied before the early returns, so a press that shows no menu leaves no items from the
  // previous one behind.
  menu->ClearItems(-1);
  if (ViewMode == VIEW_NONE || BarCount == 0) return;
  int area = AREA_NONE;
  const int hit = HitTest(x, y, &area, true);
  // A hit packs two numbers: the bar in the low 16 bits and the position inside it above them. Bar
  // 5 at position 60 arrives as 60 * 65536 + 5 = 3932165.
  const int bar = hit < 0 ? -1 : hit & 0xFFFF, inX = hit < 0 ? 0 : hit >> 16;
  Items at{this, menu, nullptr};
  if (hit < 0 || area == AREA_NONE || area == AREA_RULER) {
    if (VerticalLayout) return;
    AddTrackItems(menu);  // menu A
  } else {
    const int view = area == AREA_BAR_ROW ? VIEW_STYLE : area == AREA_CHORD_ROW ? VIEW_CHORD : VIEW_TRACK;
    if (view != VIEW_TRACK) SelectTrack(-1, -1, -1, true);
    // The view is switched before the items are built, because the bar and chord branches below
    // test ViewMode.
    if (view != ViewMode) SendToMain(UM_SET_VIEW, WPARAM(view));
    if (area >= AREA_HEADER) {  // menu B: the header or a toggle of row n
      // The bases are tried from the highest down, since a solo area also passes the tests for
      // mute and header. AREA_MUTE + 2 gives row 2.
      const int row = (area >= AREA_SOLO ? area - AREA_SOLO : area >= AREA_MUTE ? area - AREA_MUTE : area - AREA_HEADER);
      SelectTrack(row, -1, -1, true);
      AddRowItems(menu, row, false);
      at.Separator();
      AddTrackItems(menu);
    } else if (area >= AREA_TRACK) {  // menu C
      const int row = area - AREA_TRACK;
      // A press inside the present range keeps it, so the commands act on what the user selected.
      // The test that one end is set comes first because InsideTrackRange with open ends accepts a
      // missing selection too.
      const bool keep = row == SelRow && (SelFirstBar >= 0 || SelLastBar >= 0) && InsideTrackRange(bar, inX, true);
      if (!keep) SelectTrack(row, bar, inX, true);
      PressX = x;
      PressY = y;
      AddRowItems(menu, row, false);
      at.Separator();
      at.Add(u"全选", u"Ctrl+A", CmdSelectAll, -1);
      if (ShownRows[size_t(row)]->kind == 1)
        AddAudioItems(menu);
      else
        AddMidiItems(menu, ShownRows[size_t(row)]->index, false);
    } else if (area == AREA_BAR_ROW) {  // menu D
      // A press on the bars held in the clipboard selects that whole span again, whatever was
      // selected before.
      if (ClipFirstBar >= 0 && bar >= ClipFirstBar && bar <= ClipLastBar) {
        SetBarSelection(ClipFirstBar, ClipLastBar);
      } else if (ViewMode == VIEW_STYLE) {
        // As a click there would select: the bar, or a whole stage that carries no melody.
        PressBar = bar;
        // ReleaseInSelection takes its bar from PressBar, so the field is set for the call and
        // reset afterwards; left set, it would look like a press in progress.
        ReleaseInSelection();
        PressBar = -1;
      }
      AddBarItems(menu);
      bool melody = false;
      if (SelFirstBar >= 0)
        for (int s = FindStageOfBar(SelFirstBar, nullptr); s >= 0 && s <= FindStageOfBar(SelLastBar, nullptr); ++s)
          melody = melody || IsMelodyStageIndex(s);
      // One melody stage among those selected is enough here.
      at.Add(u"添加乐器织体...", UnicodeString(), CmdInsertTexture, -1, SelFirstBar >= 0 && melody);
      at.Separator();
      at.Add(u"全选", u"Ctrl+A", CmdSelectAll, -1);
    } else {  // menu E, the chord row
      const int beat = BeatAtX(inX);
      // Compares bar and beat as a pair, both ends included. With a selection from bar 4 beat 2 to
      // bar 6 beat 1, bar 4 beat 1 is outside, every beat of bar 5 is inside, and bar 6 beat 2 is
      // outside.
      const bool inside = SelFirstBar >= 0 &&
                          (bar > SelFirstBar || (bar == SelFirstBar && beat >= SelFirstBeat)) &&
                          (bar < SelLastBar || (bar == SelLastBar && beat <= SelLastBeat));
      const bool melody = IsMelodyStageIndex(FindStageOfBar(bar, nullptr));
      if (!inside && melody && ViewMode == VIEW_CHORD) {
        // As a click there would select: the beat, or as many as the clipboard holds.
        PressBar = bar;
        PressPos = inX;
        ReleaseInSelection();
        PressBar = PressPos = -1;
      }
      // Outside the selection and off the melody stages there is no chord to act on, so the three
      // chord items are greyed out. The export item stays enabled.
      const bool live = inside || melody;
      at.Add(u"复制和弦", u"Ctrl+C", CmdCopyChords, -1, live && SelFirstBar >= 0);
      at.Add(u"粘贴和弦", u"Ctrl+V", CmdPasteChords, -1, live && ClipFirstBar >= 0);
      at.Separator();
      at.Add(u"与前一和弦相同", u"Ctrl+Del", CmdSameChord, -1, live && PreviousChordExists());
      at.Separator();
      at.Add(u"导出伴奏...", UnicodeString(), CmdExportTrack, -1);
    }
  }
  menu->SetParent(this);
  menu->Popup(x, y);
}

// Appends below the items already in the menu and so does not clear it, unlike BuildTrackMenu.
// When disabled or without bars it adds nothing, not even the separator.
void TContentPanel::BuildEditMenu(TMenuPanel* menu, bool enable) {
  if (!menu || !enable || BarCount == 0) return;
  Items at{this, menu, nullptr};
  at.Separator();
  if (ViewMode == VIEW_CHORD) {
    at.Add(u"复制和弦", u"Ctrl+C", CmdCopyChords, -1, SelFirstBar >= 0);
    at.Add(u"粘贴和弦", u"Ctrl+V", CmdPasteChords, -1, SelFirstBar >= 0 && ClipFirstBar >= 0);
    at.Separator();
    // The beat is tested first because PreviousChordExists assumes a selection and would otherwise
    // look up the stage of bar -1.
    at.Add(u"与前一和弦相同", u"Ctrl+Del", CmdSameChord, -1, SelFirstBeat >= 0 && PreviousChordExists());
  } else if (ViewMode == VIEW_STYLE) {
    AddBarItems(menu);
    at.Separator();
    at.Add(u"全选", u"Ctrl+A", CmdSelectAll, -1);
  } else {
    AddRowItems(menu, SelRow, true);
    // AddRowItems copes with a missing row, but ShownRows is indexed here, so without a valid row
    // the audio or MIDI items are left out.
    if (SelRow >= 0 && SelRow < RowCount()) {
      if (ShownRows[size_t(SelRow)]->kind == 1)
        AddAudioItems(menu);
      else
        AddMidiItems(menu, ShownRows[size_t(SelRow)]->index, true);
    }
  }
}

// Rebuilds the whole menu. The four headings are added even when it is disabled, so they stay
// visible in grey with nothing below them.
void TContentPanel::BuildTrackMenu(TMenuPanel* menu, bool enable) {
  if (!menu) return;
  menu->ClearItems(-1);
  const bool on = enable && BarCount > 0;
  Items at{this, menu, nullptr};
  CMenuItem* add = at.Holder(u"新增", on);
  CMenuItem* del = at.Holder(u"删除", on);
  CMenuItem* hide = at.Holder(u"隐藏", on);
  CMenuItem* show = at.Holder(u"显示", on);
  if (!on) return;
  const bool horizontal = !VerticalLayout;
  bool audioShown = false, midiShown = false;
  std::vector<int> audioHidden, midiHidden;
  for (int i = 0; i < SongAudio->Count(); ++i) {
    if (!AudioCounts(i)) continue;
    (SongAudio->Track(i)->Hidden() ? audioHidden.push_back(i) : void(audioShown = true));
  }
  // Both arms of the conditional must have the same type. push_back returns void, so the
  // assignment is cast to void as well.
  for (size_t i = 0; i < SongMidi->tracks.size(); ++i)
    (SongMidi->tracks[i]->Hidden() ? midiHidden.push_back(int(i)) : void(midiShown = true));
  const bool midi = !SongMidi->tracks.empty();
  if (!horizontal) midiHidden.clear();  // the vertical layout shows no MIDI track anyway
  at.Under(add).Add(u"音频轨道", UnicodeString(), CmdAddTrack, 1, SongAudio->Count() < kMaxAudioTracks);
  at.Under(add).Add(u"MIDI轨道...", UnicodeString(), CmdAddTrack, 0, horizontal);
  // Follows the rule of AudioCounts: with a stage preset, track 0 does not count, so a Count of 1
  // means there is nothing to delete.
  const bool audioDeletable = ::StagePreset == 0 ? AudioCounts(0) : SongAudio->Count() > 1;
  at.Under(del).Add(u"全部音频轨道", UnicodeString(), CmdDeleteTracks, 1, audioDeletable);
  at.Under(del).Add(u"全部MIDI轨道", UnicodeString(), CmdDeleteTracks, 0, horizontal && midi);
  at.Under(hide).Add(u"全部音频轨道", UnicodeString(), CmdHideTracks, 1, audioShown);
  at.Under(hide).Add(u"全部MIDI轨道", UnicodeString(), CmdHideTracks, 0, horizontal && midiShown);
  // Single tracks get their own tag blocks: 512 + i for audio and 768 + i for MIDI. Audio track 2
  // gives 514 and the first MIDI track 768. An audio index of 256 or more would run into the MIDI
  // block.
  Items s = at.Under(show);
  s.Add(u"全部音频轨道", UnicodeString(), CmdShowTracks, 1, !audioHidden.empty());
  s.Add(u"全部MIDI轨道", UnicodeString(), CmdShowTracks, 0, !midiHidden.empty());
  if (!audioHidden.empty()) s.Separator();
  for (int i : audioHidden)
    // Track 0 stands for the song's one audio track while it has no stage structure.
    s.Add(u"音频轨道 " + vcl::FromUtf8(std::to_string(i == 0 ? 1 : i)), UnicodeString(), CmdShowTracks, 512 + i);
  if (!midiHidden.empty()) s.Separator();
  // MIDI captions count from 1 while the tag keeps the index from 0. Audio captions show the index
  // itself, as audio tracks already start at 1 under a preset.
  for (int i : midiHidden) s.Add(u"MIDI轨道 " + vcl::FromUtf8(std::to_string(i + 1)), UnicodeString(), CmdShowTracks, 768 + i);
}
