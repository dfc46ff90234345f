/*
 * Offers ten math operations and keeps the picked one in the settings. The operation table
 * supplies labels, ids and key neighbours to the base dialog, and its order fixes the index of
 * each entry. UpdateControls decides from the channel states which entries can be used, and
 * PreTranslateMessage turns a key release into a choice, a stored setting and a redrawn soft-key
 * bar.
 */
#include "measure/MathSourceDlg.h"

#include <mutex>

#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "settings/SettingArchive.h"

using namespace platform;

namespace {

// UpdateControls refers to entries by position, 4 for 1182 and 6 for 1183, so moving a row means
// changing those indexes too.
constexpr SelectionItem kOperations[] = {
    {1080, 1000, "Ch1 + Ch2", {1182, 1084, 1182, 1081}},
    {1081, 1001, "Ch1 - Ch2", {1174, 1080, 1174, 1082}},
    {1082, 1002, "Ch2 - Ch1", {1183, 1081, 1183, 1083}},
    {1083, 100, "Ch1 * Ch2", {1175, 1082, 1175, 1084}},
    {1182, 1004, "d/dt(Ch1)", {1080, 1085, 1080, 1174}},
    {1174, 1005, "∫(Ch1)dt  ", {1081, 1182, 1081, 1183}},
    {1183, 1006, "d/dt(Ch2)", {1082, 1174, 1082, 1175}},
    {1175, 1007, "∫(Ch2)dt  ", {1083, 1183, 1083, 1085}},
    {1084, 101, "Ch1 / Ch2", {1085, 1083, 1085, 1080}},
    {1085, 102, "Ch2 / Ch1", {1084, 1175, 1084, 1182}},
};

constexpr SelectionNames kNames = {"MathSourceDlg.cpp", "CMathSourceDlg::ConvMathSource2Wnd", 156,
                                   "CMathSourceDlg::ConvMathSource2Idx", 176, "CMathSourceDlg::ConvKey2Idx", 135};

// The keys that leave the dialog open: F1 and the range and time-base keys.
constexpr UINT kPassiveKeys[] = {77, 87, 88, 67, 52, 81, 82, 76, 57, 56, 39, 68, 69};

void RegisterMathTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    SelectionLayout layout{CMathSourceDlg::IDD, "Math", "MS Shell Dlg", 303, 140, {}, {}, 130, 14};
    layout.statics = {{"STATIC", CMathSourceDlg::IDC_CAPTION, "Math Source", SS_LEFT | WS_VISIBLE, 10, 4, 200, 10, 0}};
    for (int i = 0; i < 10; ++i) layout.places.push_back({i < 5 ? 20 : 160, 22 + (i % 5) * 22});
    RegisterSelectionTemplate(layout, kOperations);
  });
}

}  // namespace

// The base is built before the body registers the template, so on the first instance the base
// constructor cannot count on finding it.
CMathSourceDlg::CMathSourceDlg(CWnd* parent) : CSelectionDlg(IDD, kOperations, kNames) { RegisterMathTemplate(); }

void CMathSourceDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Radio(dx, kOperations[0].control, m_nSelect);
  DDX_Control(dx, IDC_CAPTION, m_staticCaption);
}

void CMathSourceDlg::SelectSource(int32_t id) {
  RunOnGuiThread([this, id] { SelectIndex(ConvMathSource2Idx(id)); });
}

void CMathSourceDlg::UpdateControls() {
  RunOnGuiThread([this] {
    const CSettingArchive& s = GetSettingArchive();
    const bool running = s.m_bRunning != 0;
    const bool ch1 = (running ? s.m_Channel1.m_bShow : s.m_bCh1Running) != 0;
    const bool ch2 = (running ? s.m_Channel2.m_bShow : s.m_bCh2Running) != 0;
    EnableItems([&](int32_t id) {
      // Both channels on allow every operation, so the tests below run with the other channel off
      // and admit just the derivative and the integral of their own channel.
      if (ch1 && ch2) return true;
      if (ch1) return id == 1182 || id == 1174;
      if (ch2) return id == 1183 || id == 1175;
      return false;
    });
    if (ch1 != ch2) m_nCurrent = ch1 ? 4 : 6;
  });
}

BOOL CMathSourceDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYUP) {
    HandleKeyUp(
        static_cast<UINT>(msg->wParam), kPassiveKeys, [](int32_t target) { return target; },
        [this](int32_t target) {
          Choose(target, IDC_CAPTION);
          // The setting is stored before the redraw, so a bar that reads it gets the new
          // operation.
          GetSettingArchive().m_nMathFunction = target;
          GetMenuManager().RedrawSoftKeyBar();
        });
  }
  return CDialog::PreTranslateMessage(msg);
}
