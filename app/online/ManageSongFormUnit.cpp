/*
 * Builds the closing window of a song upload, in a success form or a limit form. The constructor
 * picks the text and the link, and for a success tries ShowQRcode, which widens the window and
 * adds a panel for the code. A click on the link or the Enter key ends in GoManageClick, which
 * opens m_strLink. The QR panel and its buffer are plain owning pointers, released together by
 * FormDestroy from the destructor.
 */
#include "ManageSongFormUnit.h"

#include <stdexcept>

#include "FormFields.h"
#include "OnlineKit.h"

TQRcodePanel* g_pSongQRPanel = nullptr;

namespace {
constexpr TColor kFormFont = 0x00172B3C, kLink = 0x00E97543, kLinkHot = 0x00ECB464;
constexpr size_t kAddressBuffer = 256;  // the page addresses' buffers, the QR text's as well
}  // namespace

TManageSongForm::TManageSongForm(TComponent* AOwner, uint32_t songId, bool uploaded) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_pGenenalBKG", &m_pGenenalBKG}, std::pair{"m_ImgFlag", &m_ImgFlag},
                      std::pair{"m_lbMsg", &m_lbMsg}, std::pair{"m_lbGoManage", &m_lbGoManage});
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnKeyDown" && handler == "FormKeyDown")
      return OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); }, true;
    // Run by the destructor while the window is still whole: the form's own OnDestroy comes
    // after this class is gone.
    if (target == this && event == "OnDestroy" && handler == "FormDestroy") return true;
    if (target != m_lbGoManage) return false;
    if (event == "OnClick" && handler == "GoManageClick")
      return m_lbGoManage->OnClick = [this](TObject* s) { GoManageClick(s); }, true;
    if (event == "OnMouseEnter" && handler == "GoManageMouseEnter")
      return m_lbGoManage->OnMouseEnter = [this](TObject* s) { GoManageMouseEnter(s); }, true;
    if (event == "OnMouseLeave" && handler == "GoManageMouseLeave")
      return m_lbGoManage->OnMouseLeave = [this](TObject* s) { GoManageMouseLeave(s); }, true;
    return false;
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TManageSongForm", b, err)) throw std::runtime_error("TManageSongForm: " + err);
  m_pGenenalBKG->Font()->SetSize(FontSize9);
  m_lbMsg->Font()->SetSize(FontSize9);

  const std::string id = std::to_string(songId);
  // An upload with id 0 fits neither branch: the caption from the layout stays and m_strLink
  // remains empty.
  if (uploaded && songId != 0) {
    UnicodeString msg = u"歌曲上传成功\r\n\r\n请进入网站";
    // QR_Encode is a pointer that is null without the encoder, so it is tested before ShowQRcode
    // calls through it. The text mentions scanning only when a code really shows. For song 42 the
    // code holds the song page's address followed by "42", while the link ends in "&musicId=42".
    if (QR_Encode && ShowQRcode(WebPageAddress(WEB_PAGE_SONG) + id)) msg += u"（或扫描二维码）";
    msg += u"试听和分享";
    std::string share = WebPageAddress(WEB_PAGE_SONG_SHARE);
    // Without the page's address a link of the id alone would open nothing useful.
    if (!share.empty()) m_strLink = vcl::FromUtf8(share + "&musicId=" + id);
    m_lbMsg->SetCaption(msg);
  } else if (!uploaded) {
    m_lbMsg->SetCaption(u"您上传的未发布歌曲数量已达上限\r\n\r\n请进入网站处理");
    m_strLink = vcl::FromUtf8(WebPageAddress(WEB_PAGE_MANAGE_SONGS));
  }
  Font()->SetColor(kFormFont);
  m_lbGoManage->Font()->SetColor(kLink);
  MakeLabelsTransparent(this);
}

TManageSongForm::~TManageSongForm() { FormDestroy(nullptr); }

bool TManageSongForm::ShowQRcode(const std::string& text) {
  // At most 255 bytes pass, which leaves room for the closing zero in a buffer of 256.
  if (text.size() >= kAddressBuffer) return false;
  m_pQRBuffer = new uint8_t[QR_BUFFER_SIZE]();
  int n = QR_Encode(text.c_str(), m_pQRBuffer);
  if (n < 1 || n > QR_MAX_WIDTH) {
    delete[] m_pQRBuffer;
    m_pQRBuffer = nullptr;
    return false;
  }
  g_pSongQRPanel = new TQRcodePanel(nullptr, u"歌曲二维码");
  // The side is taken before the window grows: a client area of 400 by 200 becomes 600 wide, and
  // the panel fills it from 400 to 600.
  const int side = ClientHeight();
  SetClientWidth(ClientWidth() + side);
  g_pSongQRPanel->SetParent(this);
  g_pSongQRPanel->SetBounds(ClientWidth() - side, 0, side, side);
  g_pSongQRPanel->ModuleCount = n;
  g_pSongQRPanel->Modules = m_pQRBuffer;
  g_pSongQRPanel->Show();
  return true;
}

// The panel goes before the buffer, because it was given the buffer's pointer. Both pointers are
// nulled, so a second call does nothing.
void TManageSongForm::FormDestroy(TObject*) {
  delete g_pSongQRPanel;
  g_pSongQRPanel = nullptr;
  delete[] m_pQRBuffer;
  m_pQRBuffer = nullptr;
}

// Closes with mrOk even when there is no link to open.
void TManageSongForm::GoManageClick(TObject*) {
  if (!m_strLink.empty()) OpenWebAddressOf(Handle(), vcl::ToUtf8(m_strLink));
  SetModalResult(mrOk);
}

void TManageSongForm::GoManageMouseEnter(TObject*) {
  // The cursor is set for the whole screen object and not for the label, so GoManageMouseLeave has
  // to put it back.
  Screen->SetCursor(crHandPoint);
  m_lbGoManage->Font()->SetColor(kLinkHot);
}

void TManageSongForm::GoManageMouseLeave(TObject*) {
  Screen->SetCursor(crDefault);
  m_lbGoManage->Font()->SetColor(kLink);
}

void TManageSongForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_RETURN) GoManageClick(m_lbGoManage);
  else if (Key == VK_ESCAPE) SetModalResult(mrCancel);
}
