/*
 * Shows message text in one of two popup boxes and closes the box on a key release. Both show
 * calls switch to the GUI thread, where Prepare stores the text, sets the box's key guard, notes
 * the keys held down and pushes the members to the controls; a scope view timer may follow. Key
 * messages then reach PreTranslateMessage, which closes the popup only if the release is not from
 * a noted key, the guard is clear and this box is the one shown. The box templates and the picture
 * are registered by whichever box is constructed first.
 */
#include "menu/MessageBoxDlg.h"

#include <algorithm>
#include <mutex>

#include "menu/PopupManager.h"
#include "platform/BitmapResource.h"
#include "platform/Debug.h"
#include "platform/Keyboard.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

using namespace platform;

// One guard for each box, so clearing one does not make the other box closable.
std::atomic<int32_t> g_bMsgBoxKeyGuard{0};
std::atomic<int32_t> g_bMsgBox1KeyGuard{0};

namespace {

// The program's own string table: the hint lines.
struct ProgramString {
  UINT id;
  const char* text;
};
constexpr ProgramString kProgramStrings[] = {
    {106, "닫으려면 아무 키나 누르십시오. "},
    {107, "Appuyez sur une touche quelconque pour fermer "},
    {108, "Zum Schließen beliebige Taste drucken "},
    {109, "Premere un tasto per chiudere "},
    {110, "Presione cualquier tecla para cerrar "},
    {111, "Pressione qualquer tecla para fechar "},
    {113, "按任意鍵關閉 "},
    {114, "任意のキーを押して閉じます "},
    {115, "Press any key to close"},
};

const char* LoadProgramString(UINT id) {
  for (const ProgramString& s : kProgramStrings)
    if (s.id == id) return s.text;
  // An unknown id gives an empty string, not null, so MessageBoxHint would return it as a valid
  // hint. Each nonzero id in kHints therefore needs a row above.
  return "";
}

// Language setting -> the hint's program string (0: the built-in text).
struct HintSource {
  int language;
  UINT stringId;
};
// The string ids do not follow the order of the settings, so each pair has to be looked up by
// value: 1208 takes 107, the German line, while 1207 takes 110, the Spanish one.
constexpr HintSource kHints[] = {{1206, 115}, {1207, 110}, {1208, 107}, {1209, 109}, {1210, 108},
                                 {1211, 111}, {1212, 0},   {1213, 113}, {1214, 114}, {1215, 106}};
constexpr const char* kBuiltInHint = "按任意键关闭";

// The menus in which box 210 is ended by the soft keys, not by any key.
constexpr int kKeepBox1Menus[] = {54, 55, 35, 44, 41};

// A key released over a box closes the popup shown only while that is the box: the
// release of a key posted to a box that another popup has since replaced (the label box
// replaced by the save's result, shown from the draw thread) leaves the new one open.
bool IsShownPopup(const CDialog* box) { return GetPopupManager().m_pCurrent.load() == box; }

// A picture in the manner of a QR code: three finder squares and a fixed module pattern.
SurfacePtr QrPicture() {
  constexpr int kModules = 24, kScale = 5;  // 120 x 120 pixels
  auto picture = std::make_shared<Surface>(kModules * kScale, kModules * kScale, RGB(0xFF, 0xFF, 0xFF));
  // Gives -1 outside the 7 x 7 square at (mx, my), otherwise 1 for dark and 0 for light. The ring
  // is the distance to the nearest edge: 0 is the dark border, 1 the light gap, 2 and 3 the dark 3
  // x 3 centre.
  auto finder = [](int mx, int my, int x, int y) {
    const int dx = x - mx, dy = y - my;
    if (dx < 0 || dy < 0 || dx > 6 || dy > 6) return -1;
    const int ring = std::min(std::min(dx, dy), std::min(6 - dx, 6 - dy));
    return ring == 1 ? 0 : 1;
  };
  for (int y = 0; y < kModules; ++y) {
    for (int x = 0; x < kModules; ++x) {
      int dark = -1;
      for (auto [mx, my] : {std::pair{0, 0}, std::pair{kModules - 7, 0}, std::pair{0, kModules - 7}})
        if (dark < 0) dark = finder(mx, my, x, y);
      // Modules outside the finders follow a fixed formula, so the picture is the same on each
      // run. At (8, 0) the sum is 56, remainder 1, dark; at (9, 0) it is 63, remainder 3, light.
      if (dark < 0) dark = ((x * 7 + y * 13 + x * y) % 5) < 2;
      if (!dark) continue;
      for (int py = 0; py < kScale; ++py)
        for (int px = 0; px < kScale; ++px) picture->SetPixel(x * kScale + px, y * kScale + py, RGB(0, 0, 0));
    }
  }
  return picture;
}

void RegisterMessageBoxTemplates() {
  // Both constructors call this, and the flag keeps the second and later boxes from registering
  // the same ids again.
  static std::once_flag once;
  std::call_once(once, [] {
    constexpr DWORD kShown = WS_VISIBLE;
    RegisterBitmapResource(IDB_QRCODE, QrPicture());
    DialogTemplate box;
    box.id = CMessageBoxDlg::IDD;
    box.caption = "Message";
    box.fontFace = "Arial Unicode MS";
    box.cx = 256, box.cy = 118;
    box.controls = {
        {"STATIC", CMessageBoxDlg::IDC_TEXT, "", SS_LEFT | kShown, 7, 7, 241, 75, 0},
        {"STATIC", CMessageBoxDlg::IDC_HINT, "", SS_CENTER | kShown, 7, 86, 190, 8, 0},
        {"STATIC", CMessageBoxDlg::IDC_PICTURE, "", SS_BITMAP | kShown, 132, 8, 27, 13, IDB_QRCODE},
    };
    RegisterDialogTemplate(box);
    DialogTemplate box1;
    box1.id = CMessageBoxDlg1::IDD;
    box1.caption = "Message";
    box1.fontFace = "Arial Unicode MS";
    box1.cx = 256, box1.cy = 118;
    box1.controls = {{"STATIC", CMessageBoxDlg1::IDC_TEXT, "", SS_LEFT | kShown, 7, 7, 239, 88, 0}};
    RegisterDialogTemplate(box1);
  });
}

}  // namespace

const char* MessageBoxHint(int language) {
  for (const HintSource& h : kHints)
    if (h.language == language) return h.stringId ? LoadProgramString(h.stringId) : kBuiltInHint;
  return nullptr;
}

// ---- CHeldKeys ----

void CHeldKeys::Note() {
  for (size_t key = 0; key < m_keys.size(); ++key) m_keys[key] = Keyboard::Instance().IsDown(static_cast<UINT>(key));
}

// Bit 30 of lParam is set on a key-down that is a repeat, so a held key stays noted while it
// repeats. If a noted key's release never arrived, its next fresh press clears the note but
// returns false, and the release after that press counts as a new one. The range check must come
// before m_keys is indexed.
bool CHeldKeys::TakeRelease(const MSG& msg) {
  const auto key = static_cast<size_t>(msg.wParam);
  const bool fresh = msg.message == WM_KEYDOWN && !(msg.lParam & (1 << 30));
  if ((msg.message != WM_KEYUP && !fresh) || key >= m_keys.size() || !m_keys[key]) return false;
  m_keys[key] = false;
  return msg.message == WM_KEYUP;
}

// ---- CMessageBoxDlg ----

CMessageBoxDlg::CMessageBoxDlg(CWnd* parent) : CDialog(IDD, parent) { RegisterMessageBoxTemplates(); }

void CMessageBoxDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_TEXT, m_strText);
  DDX_Text(dx, IDC_HINT, m_strHint);
  DDX_Control(dx, IDC_PICTURE, m_picture);
}

void CMessageBoxDlg::Prepare(const std::string& text) {
  m_strText = text;
  g_bMsgBoxKeyGuard = 1;
  m_heldKeys.Note();
  // Hidden for each message and shown again only on request; the request is cleared below, so the
  // picture lasts for one message.
  m_picture.ShowWindow(SW_HIDE);
  CScopeView& view = GetScopeView();
  if (view.m_bPictureRequest) {
    m_picture.ShowWindow(SW_SHOW);
    DebugPrintf("m_pScopeButton 5 is active \r\n");
    view.m_bPictureRequest = 0;
  }
  // A language outside the table gives null and leaves the previous hint in place.
  if (const char* hint = MessageBoxHint(GetSettingArchive().m_nLanguage)) m_strHint = hint;
  // FALSE copies the members to the controls, so text and hint must be set before this.
  UpdateData(FALSE);
}

void CMessageBoxDlg::ShowMessage(const char* text) {
  // The text is copied into the lambda, so it does not depend on the caller's buffer, and null
  // becomes an empty string. The box itself is captured as a bare pointer and must still exist
  // when the lambda runs.
  RunOnGuiThread([this, text = std::string(text ? text : "")] {
    Prepare(text);
    GetScopeView().SetTimer(TIMER_MSGBOX_GUARD, 100);
  });
}

void CMessageBoxDlg::ShowMessageTimed(const char* text, int flag) {
  RunOnGuiThread([this, flag, text = std::string(text ? text : "")] {
    Prepare(text);
    // With flag 0 no timer is started here, and the guard stays set until something else clears
    // it, such as EnableKeyClose.
    if (flag) GetScopeView().SetTimer(TIMER_MSGBOX_GUARD, 2000);
  });
}

BOOL CMessageBoxDlg::PreTranslateMessage(MSG* msg) {
  // TakeRelease has to stay first: it must see key-downs and guarded releases too, or its notes
  // would go stale. The message goes on to the base class whether or not the box closes.
  if (!m_heldKeys.TakeRelease(*msg) && msg->message == WM_KEYUP && !g_bMsgBoxKeyGuard && IsShownPopup(this)) {
    GetPopupManager().Close();
    DebugPrintf(">>>>>>>>>>>>>> BOX Closed\r\n");
  }
  return CDialog::PreTranslateMessage(msg);
}

// ---- CMessageBoxDlg1 ----

CMessageBoxDlg1::CMessageBoxDlg1(CWnd* parent) : CDialog(IDD, parent) { RegisterMessageBoxTemplates(); }

void CMessageBoxDlg1::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_TEXT, m_strText);
}

void CMessageBoxDlg1::Prepare(const std::string& text) {
  m_strText = text;
  g_bMsgBox1KeyGuard = 1;
  m_heldKeys.Note();
  UpdateData(FALSE);
}

void CMessageBoxDlg1::ShowMessage(const char* text) {
  RunOnGuiThread([this, text = std::string(text ? text : "")] {
    Prepare(text);
    GetScopeView().SetTimer(TIMER_MSGBOX2_GUARD, 100);
  });
}

void CMessageBoxDlg1::ShowMessageTimed(const char* text, int flag) {
  RunOnGuiThread([this, flag, text = std::string(text ? text : "")] {
    Prepare(text);
    if (flag) GetScopeView().SetTimer(TIMER_MSGBOX2_GUARD, 1000);
  });
}

BOOL CMessageBoxDlg1::PreTranslateMessage(MSG* msg) {
  if (!m_heldKeys.TakeRelease(*msg) && msg->message == WM_KEYUP && !g_bMsgBox1KeyGuard && IsShownPopup(this)) {
    const CSettingArchive& settings = GetSettingArchive();
    const std::string menu = "GetMenuCurrent:" + std::to_string(settings.m_nMenuCurrent) + " ";
    DebugPrintf("%s\r\n", menu.c_str());
    // In a listed menu, such as 54, the release leaves the box open but is still passed on below.
    if (std::find(std::begin(kKeepBox1Menus), std::end(kKeepBox1Menus), settings.m_nMenuCurrent) ==
        std::end(kKeepBox1Menus)) {
      GetPopupManager().Close();
      DebugPrintf(settings.m_nLoggerKind == 0 ? ">>>>>>>>>>>>>> BOX Closed!!!\r\n" : ">>>>>>>>>>>>>> BOX Closed\r\n");
    }
  }
  return CDialog::PreTranslateMessage(msg);
}
