// The launcher's one dialog: a full-screen picture with the progress animation and
// the status line. Without waiting update files it starts the instrument program and
// closes at once; otherwise it starts the update thread and follows its status until
// the reboot ends the program.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "launcher/Launcher.h"
#include "launcher/LauncherControls.h"
#include "platform/Sync.h"
#include "platform/Window.h"

// Ids of the dialog's resources.
constexpr int IDD_LAUNCHER_DIALOG = 102;
constexpr int IDR_MAINFRAME = 128;
constexpr int IDB_BACKGROUND = 140;
constexpr int IDB_PROGRESS_FIRST = 142;  // 142..151: the ten animation frames
constexpr int IDC_PROGRESS = 1004;
constexpr int IDC_STATUS = 1006;
constexpr int IDC_STATIC = -1;

// Draws one of the launcher's bitmaps (background 140, frames 142-151).
bool LoadLauncherBitmap(int id, platform::CBitmap& bitmap);

class CLauncherDlg : public platform::CWnd {
 public:
  static constexpr platform::UINT_PTR TIMER_START_UPDATE = 1;
  static constexpr platform::UINT_PTR TIMER_ANIMATION = 2;
  static constexpr platform::UINT_PTR TIMER_NOTICE = 3;
  // How long the start shows each notice (an installation cut off it could not bring to
  // an end, an update file that stays after it was applied).
  static constexpr UINT kNoticeMs = 5000;
  static constexpr UINT kStartUpdateMs = 500;
  static constexpr UINT kAnimationMs = 50;
  static constexpr int kFrames = 10;

  explicit CLauncherDlg(platform::CWnd* parent = nullptr);
  ~CLauncherDlg() override;

  // Creates the dialog with its controls, runs OnInitDialog and handles messages
  // until the dialog closes or the pump is told to end (then QuitCode holds the
  // code, and the quit request is left for the program).
  int DoModal();
  // The dialog's start without the loop: creates it and runs OnInitDialog (tests
  // then pump the messages themselves).
  bool Open();
  std::optional<int> QuitCode() const { return m_quitCode; }

  const launcher::CEdit& StatusLine() const { return m_editStatus; }
  const launcher::CStatic& ProgressPicture() const { return m_picProgress; }
  platform::CBitmap* Frame(int index) { return &m_bmpProgress[static_cast<size_t>(index)]; }
  int FrameCounter() const { return m_nFrame; }

 protected:
  virtual BOOL OnInitDialog();
  void OnTimer(platform::UINT_PTR id) override;
  platform::LRESULT OnKernelUpdateProgress(platform::WPARAM total, platform::LPARAM done);
  void ShowProgressFrame(int n);
  void RefreshStatusText();

 private:
  bool CreateFromTemplate();
  void ContinueStart();
  void ShowNextNotice();
  void RegisterFonts();

  std::array<platform::CBitmap, kFrames> m_bmpProgress;
  int m_nFrame = 0;
  launcher::CEdit m_editStatus;
  platform::CFont m_fontStatus;
  launcher::CStatic m_picProgress;

  launcher::CStatic m_picBackground;
  platform::CBitmap m_bmpBackground;
  platform::CBitmap m_bmpInitialFrame;
  platform::Thread m_updateThread;
  std::optional<int> m_quitCode;
  launcher::UpdatePlan m_plan;  // what this boot does with its update files
  std::vector<std::string> m_notices;  // shown one after another before the start goes on
};
