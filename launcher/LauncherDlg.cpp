#include "launcher/LauncherDlg.h"

#include "launcher/Launcher.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Font.h"
#include "platform/Installer.h"
#include "platform/Screen.h"
#include "platform/Shell.h"
#include "platform/Text.h"

using namespace platform;
using launcher::FileExists;

namespace {

// Dialog units of the template's font to pixels (6 x 13 pixel base units).
CRect DialogRect(int x, int y, int cx, int cy) {
  auto px = [](int v) { return v * 3 / 2; };
  auto py = [](int v) { return v * 13 / 8; };
  return CRect(px(x), py(y), px(x) + px(cx), py(y) + py(cy));
}

const HWND HWND_BROADCAST = reinterpret_cast<HWND>(0xFFFF);

}  // namespace

CLauncherDlg::CLauncherDlg(CWnd*) {
  OnMessage(launcher::WM_KERNEL_UPDATE_PROGRESS,
            [this](WPARAM total, LPARAM done) { return OnKernelUpdateProgress(total, done); });
}

CLauncherDlg::~CLauncherDlg() {
  m_updateThread.Join();
  if (m_hWnd) DestroyWindow();
}

bool CLauncherDlg::CreateFromTemplate() {
  // Template 102: a borderless pop-up of 427 x 295 dialog units over the whole screen.
  const CRect screen(0, 0, kScreenWidth, kScreenHeight);
  if (!Create(nullptr, "", WS_POPUP | WS_VISIBLE, screen, nullptr, IDD_LAUNCHER_DIALOG)) return false;
  LoadLauncherBitmap(IDB_BACKGROUND, m_bmpBackground);
  LoadLauncherBitmap(IDB_PROGRESS_FIRST, m_bmpInitialFrame);
  const UINT backgroundId = static_cast<UINT>(IDC_STATIC) & 0xFFFF;
  if (!m_picBackground.Create(nullptr, "", WS_CHILD | WS_VISIBLE, DialogRect(0, 0, 427, 295), this, backgroundId) ||
      !m_picProgress.Create(nullptr, "", WS_CHILD | WS_VISIBLE, DialogRect(143, 272, 139, 8), this, IDC_PROGRESS) ||
      !m_editStatus.Create(nullptr, "", WS_CHILD | WS_VISIBLE, DialogRect(39, 249, 346, 20), this, IDC_STATUS))
    return false;
  m_picBackground.SendMessage(launcher::STM_SETIMAGE, launcher::IMAGE_BITMAP,
                              reinterpret_cast<LPARAM>(&m_bmpBackground));
  m_picProgress.SendMessage(launcher::STM_SETIMAGE, launcher::IMAGE_BITMAP,
                            reinterpret_cast<LPARAM>(&m_bmpInitialFrame));
  return true;
}

bool CLauncherDlg::Open() {
  if (!CreateFromTemplate()) return false;
  OnInitDialog();
  return true;
}

int CLauncherDlg::DoModal() {
  constexpr int IDCANCEL = 2;
  if (!Open()) return -1;
  MSG msg;
  while (IsWindow(m_hWnd)) {
    if (!GetMessage(&msg)) {
      m_quitCode = static_cast<int>(msg.wParam);
      break;
    }
    DispatchMessage(&msg);
  }
  m_updateThread.Join();
  if (m_hWnd) DestroyWindow();
  return IDCANCEL;
}

void CLauncherDlg::RegisterFonts() {
  constexpr std::pair<const char*, const char*> kFonts[] = {
      {launcher::kArialUnicodeFont, "Failed to add Arial Unicode font\r\n"},
      {launcher::kTahomaFont, "Failed to add Tahoma font\r\n"},
  };
  for (const auto& [path, failure] : kFonts) {
    if (AddFontResource(path) != 0)
      platform::SendMessage(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    else
      DebugWrite(failure);
  }
}

BOOL CLauncherDlg::OnInitDialog() {
  // Before anything else: an install cut off is finished or rolled back, so that every
  // file it replaces is the old one or the new one, and the launcher's program is put
  // back where only its backup is whole.
  const platform::CutInstallation cut =
      platform::RecoverCutInstallation({launcher::kUpdatePackage, launcher::kPackageCopy});
  // An install finished here ended its try: the package's copy (or the package, taken
  // away for it) goes, as the installer's end would have taken it.
  if (cut.installed && launcher::FileExists(launcher::kPackageCopy)) launcher::DeleteUpdateFile(launcher::kPackageCopy);
  const bool programInPlace = launcher::RestoreLauncherProgram();
  RegisterFonts();
  SystemParametersInfo(SPI_SETFONTSMOOTHING, TRUE, nullptr, SPIF_UPDATEINIFILE);

  m_fontStatus.CreatePointFont(108, "Arial Unicode MS");
  LOGFONT font;
  font.lfHeight = -m_fontStatus.Face()->PixelHeight();
  font.lfFaceName = "Arial Unicode MS";
  font.lfWeight = FW_BOLD;
  m_fontStatus.CreateFontIndirect(&font);
  m_editStatus.SendMessage(launcher::WM_SETFONT, reinterpret_cast<WPARAM>(&m_fontStatus), TRUE);

  if (programInPlace && launcher::FileExists(launcher::kLauncherBackup))
    launcher::DeleteFileLogged(launcher::kLauncherBackup);
  // The copy's temporary is left of a copy cut off: no try reads it.
  const std::string copyTemporary = ReplacingFile::TemporaryPath(launcher::kPackageCopy);
  for (const char* leftover : {launcher::kOldUpdateBackup, launcher::kUnfinishedPackage, copyTemporary.c_str()})
    if (launcher::FileExists(leftover)) launcher::DeleteFileLogged(leftover);

  // What this boot does with its update files is decided once, here. An installation cut
  // off that could not be brought to an end, and each update file this boot does not
  // apply, are said on the status line for a while each; then the start goes on.
  m_plan = launcher::PlanUpdates();
  if (std::string cutNotice = launcher::CutInstallationNotice(cut); !cutNotice.empty())
    m_notices.push_back(std::move(cutNotice));
  for (std::string& notice : m_plan.Notices()) m_notices.push_back(std::move(notice));
  ShowNextNotice();
  return TRUE;
}

// Shows the next notice for kNoticeMs, or goes on with the start when none is left.
void CLauncherDlg::ShowNextNotice() {
  if (m_notices.empty()) return ContinueStart();
  const std::string notice = m_notices.front();
  m_notices.erase(m_notices.begin());
  DebugWrite(notice + "\r\n");
  m_editStatus.SetWindowText(notice);
  m_editStatus.SendMessage(launcher::WM_SETFONT, reinterpret_cast<WPARAM>(&m_fontStatus), TRUE);
  SetTimer(TIMER_NOTICE, kNoticeMs);
}

// The start after the recovery: the update files of the plan are applied, or the
// instrument program is started.
void CLauncherDlg::ContinueStart() {
  if (m_plan.Applies()) {
    for (int i = 0; i < kFrames; ++i) LoadLauncherBitmap(IDB_PROGRESS_FIRST + i, m_bmpProgress[static_cast<size_t>(i)]);
    for (CWnd* control : {static_cast<CWnd*>(&m_picProgress), static_cast<CWnd*>(&m_editStatus)}) {
      control->ShowWindow(SW_HIDE);
      control->SetWindowPos(&m_picBackground, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      control->ShowWindow(SW_SHOW);
    }
    SetTimer(TIMER_ANIMATION, kAnimationMs);
    SetTimer(TIMER_START_UPDATE, kStartUpdateMs);
  } else {
    launcher::RunMainProgram();
  }
}

void CLauncherDlg::OnTimer(UINT_PTR id) {
  if (id == TIMER_START_UPDATE) {
    launcher::g_hProgressWnd = m_hWnd;
    KillTimer(TIMER_START_UPDATE);
    // The update thread runs below normal priority on the board; the host's
    // scheduler has no use for the hint.
    m_updateThread.Start([this] { launcher::UpdateThreadProc(&m_plan); });
  } else if (id == TIMER_NOTICE) {
    KillTimer(TIMER_NOTICE);
    ShowNextNotice();
  } else if (id == TIMER_ANIMATION) {
    ShowProgressFrame(m_nFrame);
    if (++m_nFrame % 4 == 0) RefreshStatusText();
  }
  CWnd::OnTimer(id);
}

LRESULT CLauncherDlg::OnKernelUpdateProgress(WPARAM total, LPARAM done) {
  using launcher::g_nKernelPercent;
  launcher::g_nKernelDone = static_cast<uint32_t>(done);
  launcher::g_nKernelTotal = static_cast<uint32_t>(total);
  // A total of 0 gives no percentage to show; it stays 0.
  const auto wide = static_cast<uint32_t>(total);
  g_nKernelPercent = wide == 0 ? 0u : static_cast<uint32_t>(done) * 100u / wide;
  DebugPrintf("NKUPDATE:  %d / %d , %d%%\r\n\r\n", static_cast<int>(done), static_cast<int>(total),
              static_cast<int>(g_nKernelPercent.load()));
  launcher::SetUpdateStatus(Format(launcher::kStatusKernelProgress, static_cast<int>(g_nKernelPercent.load())));
  return 0;
}

void CLauncherDlg::ShowProgressFrame(int n) {
  const int r = n % kFrames;
  if (r < 0) return;
  m_picProgress.SendMessage(launcher::STM_SETIMAGE, launcher::IMAGE_BITMAP,
                            reinterpret_cast<LPARAM>(&m_bmpProgress[static_cast<size_t>(r)]));
}

void CLauncherDlg::RefreshStatusText() {
  const std::string status = launcher::GetUpdateStatus();
  if (m_editStatus.GetWindowText() == status) return;
  m_editStatus.SetWindowText(status);
  m_editStatus.SendMessage(launcher::WM_SETFONT, reinterpret_cast<WPARAM>(&m_fontStatus), TRUE);
}

namespace launcher {

void RunMainProgram() {
  DebugWrite(
      "***********************************************************\r\n"
      "*                       RunQuorlin                        *\r\n"
      "***********************************************************\r\n\r\n");
  SHELLEXECUTEINFO info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = "open";
  info.lpFile = kMainProgram;
  info.nShow = SW_SHOW;
  ShellExecuteEx(&info);
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_CLOSE);
}

}  // namespace launcher
