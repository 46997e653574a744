/*
 * Builds a form showing the skin controls in their different states from a layout text embedded
 * here. Load registers the control classes, then gives the layout loader two ways back into the
 * form: a table from object names to the form's pointer members, and a callback that ties event
 * names to counters. The names in the text, the table and the handler map must therefore agree.
 * Once loaded, user actions on the wired controls raise the counters, which a test can compare.
 * HoverPoint reads one of the bound members, so it needs a successful Load first.
 */
#include "Gallery.h"

#include <functional>
#include <map>

#include "Layout.h"

namespace {

// The raw string goes to the loader verbatim, its indentation and first # line included. The
// controls sit inside m_panDialog, so their Left and Top count from that panel, and colours are
// written blue first, as in TColor. Most states are set by properties (Up, Down, Enabled,
// Checked), but m_btnCapHover has nothing that sets it apart: its look needs the mouse at
// HoverPoint. m_btnCapCut puts a long caption in a width of 60. Where an object has both a start
// value and a handler, the handler's line comes after the value.
const char* kGallery = R"(# Every control in its looks.
object GalleryForm: TForm
  Left = 40
  Top = 30
  ClientWidth = 560
  ClientHeight = 266
  BorderStyle = bsNone
  Color = $002F2A27
  ShowHint = True
  Font.Name = 'Tahoma'
  Font.Height = -11
  Font.Color = $00BDAA9C
  object m_panDialog: TGeneralDialogPanel
    Align = alClient
    Caption = '控件一览'
    Color = $004D4641
    Font.Name = 'Tahoma'
    Font.Size = 9
    Font.Color = $00CFB9AB
    OnCanceled = DialogCanceled
    object m_lblImages: TLabel
      Left = 12
      Top = 37
      Caption = '图片按钮'
      Transparent = True
      Font.Color = $00BDAA9C
    end
    object m_btnNew: TPNGButton
      Left = 84
      Top = 34
      Hint = '新建风格'
      ShowHint = True
      ImgStates = 3
      PngImg = resource 'imgNewStyle'
    end
    object m_btnNewUp: TPNGButton
      Left = 110
      Top = 34
      ImgStates = 3
      PngImg = resource 'imgNewStyle'
      Up = True
    end
    object m_btnNewDown: TPNGButton
      Left = 136
      Top = 34
      ImgStates = 3
      PngImg = resource 'imgNewStyle'
      Down = True
    end
    object m_btnMenu: TPNGButton
      Left = 172
      Top = 39
      ImgStates = 4
      PngImg = resource 'ImgUpMenu'
    end
    object m_btnMenuUp: TPNGButton
      Left = 198
      Top = 39
      ImgStates = 4
      PngImg = resource 'ImgUpMenu'
      Up = True
    end
    object m_btnMenuDown: TPNGButton
      Left = 224
      Top = 39
      ImgStates = 4
      PngImg = resource 'ImgUpMenu'
      Down = True
    end
    object m_btnMenuOff: TPNGButton
      Left = 250
      Top = 39
      ImgStates = 4
      PngImg = resource 'ImgUpMenu'
      Enabled = False
    end
    object m_btnSub: TPNGButton
      Left = 282
      Top = 38
      ImgStates = 2
      PngImg = resource 'ImgSubMenu'
      ModalResult = mrNone
    end
    object m_btnTab: TPNGButton
      Left = 302
      Top = 34
      ImgStates = 3
      PngImg = resource 'imgTabSelect'
    end
    object m_btnTabUp: TPNGButton
      Left = 332
      Top = 34
      ImgStates = 3
      PngImg = resource 'imgTabSelect'
      Up = True
      Visible = True
    end
    object m_lblCaptions: TLabel
      Left = 12
      Top = 70
      Caption = '标题按钮'
      Transparent = True
      Font.Color = $00BDAA9C
    end
    object m_btnCap: TCapButton
      Left = 84
      Top = 64
      Width = 75
      Height = 24
      Caption = '4/4'
      FontSize = 8
      BorderColor = $0083807D
      InterFrameColor = $00302E2C
      InterColor = $0058504A
    end
    object m_btnCapHover: TCapButton
      Left = 165
      Top = 64
      Width = 75
      Height = 24
      Caption = '3/4'
      FontSize = 8
    end
    object m_btnCapDown: TCapButton
      Left = 246
      Top = 64
      Width = 75
      Height = 24
      Caption = '120'
      Down = True
    end
    object m_btnCapOff: TCapButton
      Left = 327
      Top = 64
      Width = 75
      Height = 24
      Caption = '6/8'
      Enabled = False
    end
    object m_btnCapCut: TCapButton
      Left = 408
      Top = 64
      Width = 60
      Height = 24
      Caption = 'Acoustic Guitar'
    end
    object m_btnCapPng: TCapButton
      Left = 476
      Top = 66
      ImgStates = 3
      PngImg = resource 'imgAlphaChord'
      EnablePNG = True
    end
    object m_lblTexts: TLabel
      Left = 12
      Top = 104
      Caption = '文字按钮'
      Transparent = True
      Font.Color = $00BDAA9C
    end
    object m_btnOk: TTextButton
      Left = 84
      Top = 98
      Width = 75
      Height = 25
      Text = '确定'
      ModalResult = mrOk
      FontName = 'Tahoma'
      FontSize = 8
      OnClick = OkClick
    end
    object m_btnCancel: TTextButton
      Left = 165
      Top = 98
      Width = 75
      Height = 25
      Text = '取消'
      ModalResult = mrCancel
      Down = True
    end
    object m_btnApply: TTextButton
      Left = 246
      Top = 98
      Width = 75
      Height = 25
      Text = '应用'
      ImgStates = 4
      Enabled = False
    end
    object m_btnImport: TTextButton
      Left = 327
      Top = 98
      Width = 75
      Height = 25
      Text = '导入伴奏风格文件'
    end
    object m_lblChecks: TLabel
      Left = 12
      Top = 136
      Caption = '复选框'
      Transparent = True
      Font.Color = $00BDAA9C
    end
    object m_ckLogin: TCKBox
      Left = 84
      Top = 134
      Width = 90
      Height = 18
      Caption = '自动登录'
      BoxColor = $00302E2C
      Font.Color = $00BDAA9C
    end
    object m_ckAgree: TCKBox
      Left = 180
      Top = 134
      Width = 90
      Height = 18
      Caption = '同意协议'
      BoxColor = $00393430
      Checked = True
      Font.Color = $00DACBBF
      OnChange = AgreeChange
    end
    object m_ckNoMore: TCKBox
      Left = 276
      Top = 134
      Width = 110
      Height = 18
      Caption = '下次不再提示'
      BoxColor = $00333333
      Checked = True
      Enabled = False
      Font.Color = $00CFBAAB
    end
    object m_ckSquare: TCKBox
      Left = 392
      Top = 134
      Width = 80
      Height = 18
      Caption = 'AutoBox'
      BoxColor = $00302E2C
      AutoBox = False
      Checked = True
      Font.Color = $00BDAA9C
    end
    object m_lblRadios: TLabel
      Left = 12
      Top = 162
      Caption = '单选按钮'
      Transparent = True
      Font.Color = $00BDAA9C
    end
    object m_rbAsio: TRadioBtn
      Left = 84
      Top = 160
      Width = 70
      Height = 17
      Caption = 'ASIO'
      TabOrder = 0
      Font.Color = $00BDAA9C
      OnClick = RadioClick
    end
    object m_rbDirect: TRadioBtn
      Left = 160
      Top = 160
      Width = 100
      Height = 17
      Caption = 'DirectSound'
      Checked = True
      TabOrder = 1
      Font.Color = $00BDAA9C
      OnClick = RadioClick
    end
    object m_rbWasapi: TRadioBtn
      Left = 266
      Top = 160
      Width = 90
      Height = 17
      Caption = 'WASAPI'
      TabOrder = 2
      Font.Color = $00BDAA9C
      OnClick = RadioClick
    end
    object m_lblSliders: TLabel
      Left = 12
      Top = 195
      Caption = '滑块'
      Transparent = True
      Font.Color = $00BDAA9C
    end
    object m_tbTempo: TSkinTrackBar
      Left = 84
      Top = 186
      Width = 160
      Height = 30
      Hint = '120'
      ParentColor = True
      Orientation = True
      Max = 200
      Min = 50
      PageSize = 5
      Position = 120
      OnChange = TempoChange
    end
    object m_tbOff: TSkinTrackBar
      Left = 254
      Top = 186
      Width = 160
      Height = 30
      Enabled = False
      Max = 100
      Min = 0
      PageSize = 1
      Position = 30
    end
    object m_tbVolume: TSkinTrackBar
      Left = 520
      Top = 130
      Width = 24
      Height = 90
      Orientation = False
      Max = 100
      Min = 0
      Position = 70
    end
    object m_lblFields: TLabel
      Left = 12
      Top = 233
      Caption = '输入框'
      Transparent = True
      Font.Color = $00BDAA9C
    end
    object m_edtUser: TLineEdit
      Left = 84
      Top = 228
      Width = 124
      Height = 24
      Color = $00EDE8E4
      Font.Color = $00302E2C
      BorderColor = $005F5954
      ShadowColor = $004C463F
      HintText = '请输入用户名'
      HintColor = $00594D43
      MaxLength = 31
      NumberMax = -1
      NumberMin = -1
      TabOrder = 0
    end
    object m_edtName: TLineEdit
      Left = 214
      Top = 228
      Width = 124
      Height = 24
      Color = $00EDE8E4
      Font.Color = $00302E2C
      Alignment = taLeftJustify
      CharCase = ecNormal
      HideSelection = False
      MaxLength = 36
      NumberMax = -1
      NumberMin = -1
      Text = 'Harmora'
      OnChange = NameChange
    end
    object m_edtPass: TLineEdit
      Left = 344
      Top = 228
      Width = 100
      Height = 24
      Color = $00EDE8E4
      Font.Color = $00302E2C
      MaxLength = 16
      PasswordChar = '*'
      NumberMax = -1
      NumberMin = -1
      Text = 'secret'
    end
    object m_edtTempo: TLineEdit
      Left = 450
      Top = 228
      Width = 40
      Height = 24
      Color = $00EDE8E4
      Font.Color = $00302E2C
      MaxLength = 3
      NumbersOnly = True
      OEMConvert = False
      ReadOnly = False
      NumberMax = 200
      NumberMin = 50
      Text = '120'
    end
    object m_udTempo: TUpDown
      Left = 492
      Top = 229
      Width = 16
      Height = 22
      Hint = '速度'
      Min = 50
      Max = 200
      Position = 120
      OnClick = TempoStep
    end
    object m_udBars: TUpDown
      Left = 516
      Top = 232
      Width = 32
      Height = 16
      Orientation = udHorizontal
      OnClick = TempoStep
    end
  end
end
)";

}  // namespace

// Returns the loader's result and passes `error` through to it. The classes are registered before
// the text is read, because the text names them by class. To add a control that tests can reach,
// add its object to the text, a member to the form and a row to the table below; a new handler
// name also needs an entry in `handlers`.
bool TGalleryForm::Load(std::string& error) {
  RegisterSkinControls();
  vcl::TLayoutBinder b;
  // Each row gives the address of a member, so that the loader can store the created object there.
  // The cast removes the compiler's type check: the member's type must be the class the text gives
  // to that name, and a wrong pairing would still compile. The captions' labels (m_lblImages and
  // the like) have no row, as the form keeps no pointer to them.
  std::map<std::string, TComponent**> f = {
      {"m_panDialog", reinterpret_cast<TComponent**>(&m_panDialog)},
      {"m_btnNew", reinterpret_cast<TComponent**>(&m_btnNew)},
      {"m_btnNewUp", reinterpret_cast<TComponent**>(&m_btnNewUp)},
      {"m_btnNewDown", reinterpret_cast<TComponent**>(&m_btnNewDown)},
      {"m_btnMenu", reinterpret_cast<TComponent**>(&m_btnMenu)},
      {"m_btnMenuUp", reinterpret_cast<TComponent**>(&m_btnMenuUp)},
      {"m_btnMenuDown", reinterpret_cast<TComponent**>(&m_btnMenuDown)},
      {"m_btnMenuOff", reinterpret_cast<TComponent**>(&m_btnMenuOff)},
      {"m_btnSub", reinterpret_cast<TComponent**>(&m_btnSub)},
      {"m_btnTab", reinterpret_cast<TComponent**>(&m_btnTab)},
      {"m_btnTabUp", reinterpret_cast<TComponent**>(&m_btnTabUp)},
      {"m_btnCap", reinterpret_cast<TComponent**>(&m_btnCap)},
      {"m_btnCapHover", reinterpret_cast<TComponent**>(&m_btnCapHover)},
      {"m_btnCapDown", reinterpret_cast<TComponent**>(&m_btnCapDown)},
      {"m_btnCapOff", reinterpret_cast<TComponent**>(&m_btnCapOff)},
      {"m_btnCapCut", reinterpret_cast<TComponent**>(&m_btnCapCut)},
      {"m_btnCapPng", reinterpret_cast<TComponent**>(&m_btnCapPng)},
      {"m_btnOk", reinterpret_cast<TComponent**>(&m_btnOk)},
      {"m_btnCancel", reinterpret_cast<TComponent**>(&m_btnCancel)},
      {"m_btnApply", reinterpret_cast<TComponent**>(&m_btnApply)},
      {"m_btnImport", reinterpret_cast<TComponent**>(&m_btnImport)},
      {"m_ckLogin", reinterpret_cast<TComponent**>(&m_ckLogin)},
      {"m_ckAgree", reinterpret_cast<TComponent**>(&m_ckAgree)},
      {"m_ckNoMore", reinterpret_cast<TComponent**>(&m_ckNoMore)},
      {"m_ckSquare", reinterpret_cast<TComponent**>(&m_ckSquare)},
      {"m_rbAsio", reinterpret_cast<TComponent**>(&m_rbAsio)},
      {"m_rbDirect", reinterpret_cast<TComponent**>(&m_rbDirect)},
      {"m_rbWasapi", reinterpret_cast<TComponent**>(&m_rbWasapi)},
      {"m_tbTempo", reinterpret_cast<TComponent**>(&m_tbTempo)},
      {"m_tbOff", reinterpret_cast<TComponent**>(&m_tbOff)},
      {"m_tbVolume", reinterpret_cast<TComponent**>(&m_tbVolume)},
      {"m_edtUser", reinterpret_cast<TComponent**>(&m_edtUser)},
      {"m_edtName", reinterpret_cast<TComponent**>(&m_edtName)},
      {"m_edtPass", reinterpret_cast<TComponent**>(&m_edtPass)},
      {"m_edtTempo", reinterpret_cast<TComponent**>(&m_edtTempo)},
      {"m_udTempo", reinterpret_cast<TComponent**>(&m_udTempo)},
      {"m_udBars", reinterpret_cast<TComponent**>(&m_udBars)},
  };
  b.fields = f;
  // The handlers by name, each given to the event its control has.
  std::map<std::string, std::function<void()>> handlers = {
      {"OkClick", [this] { ++okClicks; }},          {"DialogCanceled", [this] { ++canceled; }},
      {"AgreeChange", [this] { ++agreeChanges; }},  {"RadioClick", [this] { ++radioClicks; }},
      {"TempoChange", [this] { ++tempoChanges; }},  {"NameChange", [this] { ++nameChanges; }},
      {"TempoStep", [this] { ++tempoSteps; }},
  };
  // Called with a component, the event and the handler's name from the text; true means the event
  // was assigned. It holds its own copy of the handler map, so it doesn't depend on Load's local
  // one. The handlers themselves hold `this`, so the form must be alive whenever an event fires.
  // For m_tbTempo with OnChange = TempoChange, the name is found, the casts to the up-down, panel
  // and check box types give null, and the track bar case assigns the event.
  b.connect = [handlers](TComponent* t, const std::string& event, const std::string& name) {
    auto h = handlers.find(name);
    // An unknown handler name is refused before the control's type is looked at, so a misspelt
    // name in the text gives false whatever the control.
    if (h == handlers.end()) return false;
    auto run = h->second;
    // The sender is dropped, so controls sharing a handler share one count: the three radio
    // buttons all raise radioClicks, and both up-downs raise tempoSteps.
    TNotifyEvent notify = [run](TObject*) { run(); };
    // The up-down comes first because its OnClick takes a second argument, the button type, which
    // a TNotifyEvent doesn't accept. Left to the general OnClick case at the end, it would be
    // given the plain control event instead of its own.
    if (auto* u = dynamic_cast<TUpDown*>(t); u && event == "OnClick") {
      u->OnClick = [run](TObject*, TUDBtnType) { run(); };
      return true;
    }
    // The comma expression assigns the event and then returns true. Type and event must both
    // match; otherwise the next case is tried.
    if (auto* p = dynamic_cast<TGeneralDialogPanel*>(t); p && event == "OnCanceled") return p->OnCanceled = notify, true;
    // OnChange is tried class by class, since each of these three controls is reached through its
    // own type. Another control with an OnChange needs a case of its own here, or its line in the
    // text will end in false.
    if (auto* c = dynamic_cast<TCKBox*>(t); c && event == "OnChange") return c->OnChange = notify, true;
    if (auto* k = dynamic_cast<TSkinTrackBar*>(t); k && event == "OnChange") return k->OnChange = notify, true;
    if (auto* e = dynamic_cast<TLineEdit*>(t); e && event == "OnChange") return e->OnChange = notify, true;
    // The general case for OnClick, which serves m_btnOk and the radio buttons. It must stay after
    // the up-down's case, as it takes any control.
    if (auto* c = dynamic_cast<TControl*>(t); c && event == "OnClick") return c->OnClick = notify, true;
    // The handler is known, but this control has no such event here, for example OnChange on a
    // TPNGButton.
    return false;
  };
  // The binder has to be complete by now, as both the fields and the callback are used while the
  // text is read. The form itself is the root that the text's outermost object describes.
  return vcl::LoadLayout(this, kGallery, b, error);
}

// A point inside m_btnCapHover in the form's client coordinates, for placing the mouse so that the
// button shows its hover look. A caller that injects screen coordinates must add the form's
// origin.
TPoint TGalleryForm::HoverPoint() const {
  // (20, 12) is halfway down the button's 24 rows and well inside its width of 75. With the button
  // at (165, 64) and the panel filling the form, the result is (185, 76). The const_cast is there
  // because this method is const while ClientToParent is given the form as a plain pointer;
  // nothing is changed through it here.
  TPoint p = m_btnCapHover->ClientToParent(TPoint(20, 12), const_cast<TGalleryForm*>(this));
  return p;
}
