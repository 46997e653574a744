// The list of textures (the instrument parts of style segments) of the texture dialog: each row
// shows the texture's instrument, its style's tag and its segment's tag, with a collect icon
// that adds it to the favourite textures or removes it. A click chooses a texture; a double
// click auditions it: the texture becomes the only part of every stage of its segment kind,
// the composition library composes that, and the engine's demo player plays the result.
#pragma once
#include <vector>

#include "ListViewBase.h"
#include "SwitchTextureForm.h"

struct tagStage;

typedef std::function<void(tagTextureInfo* Sender)> TTextureChangedEvent;

class TListViewPattern : public TListViewBase {
 public:
  // stages: the song's stages the auditions run over (null: one stage of its own); not owned.
  // startBar: the bar an audition plays from.
  TListViewPattern(TComponent* Owner, bool drum, std::vector<tagStage*>* stages, int startBar);
  ~TListViewPattern() override;
  UnicodeString ClassName() const override { return u"TListViewPattern"; }

  // A new choice, by a click.
  TTextureChangedEvent OnTextureChanged;
  // Set by the owner, who then calls RefreshRows: the rows (not owned), the chosen texture, and
  // the instrument id and program of auditions (0xFF none).
  std::vector<tagTextureInfo*>* FItems = nullptr;
  tagTextureInfo* FCurrent = nullptr;
  uint8_t FInstrument = 0xFF;
  uint8_t FProgram = 0xFF;

  // The audition of a row's texture (FPlayRow becomes its row); with null, of FCurrent.
  void CellLDClick(TStateBtn* cell) override;
  int PlayRow() const { return FPlayRow; }
  // The instrument column names the drum kit for drum textures.
  void SetDrum(bool drum) { FDrum = drum; }

 protected:
  intptr_t CellHeight(TTableView* Sender, int row) override;
  intptr_t RowCount(TTableView* Sender) override;
  int CellData(TStateBtn* cell) override;
  void DrawCell(TStateBtn* cell, int state, TRect r, TCanvas* canvas) override;
  void CellLClick(TStateBtn* cell) override;
  int IconsNum(TStateBtn* row) override;
  int IconsBounds(TStateBtn* icon, TRect& r) override;
  void DrawIcon(TStateBtn* icon, int state, TRect r, TCanvas* canvas) override;
  void IconLClick(TStateBtn* icon) override;

 private:
  TStateBtn* FHintCell = nullptr;
  std::vector<tagStage*>* FStages;
  int FStartBar;
  int FPlayRow = -1;
  bool FDrum;
};
