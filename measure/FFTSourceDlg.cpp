/*
 * Offers eight FFT sources in a two-column grid and stores the picked one when a key release moves
 * the choice. One table drives it: its order sets the button places and indexes, and its ids are
 * what gets enabled, chosen and stored. The constructor has the template registered once;
 * SelectSource and UpdateControls then work through the GUI thread, while key releases come in
 * through PreTranslateMessage.
 */
#include "measure/FFTSourceDlg.h"

#include <mutex>

#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "settings/SettingArchive.h"

using namespace platform;

namespace {

// Read against the grid below, the four ids are the left, up, right and down neighbours, wrapping
// at the edges: up from 1090 leads to 1096 in the bottom row. UpdateControls relies on 1090 and
// 1091 staying at indexes 0 and 1.
constexpr SelectionItem kSources[] = {
    {1090, 1000, "Ch1", {1091, 1096, 1091, 1092}},       {1091, 1001, "Ch2", {1090, 1097, 1090, 1093}},
    {1092, 1002, "Ch1 + Ch2", {1093, 1090, 1093, 1095}}, {1093, 100, "Ch1 - Ch2", {1092, 1091, 1092, 1094}},
    {1095, 1004, "Ch1 * Ch2", {1094, 1092, 1094, 1096}}, {1094, 1005, "Ch2 - Ch1", {1095, 1093, 1095, 1097}},
    {1096, 1006, "Ch1 / Ch2", {1097, 1095, 1097, 1090}}, {1097, 1007, "Ch2 / Ch1", {1096, 1094, 1096, 1091}},
};

constexpr SelectionNames kNames = {"FFTSourceDlg.cpp", "CFFTSourceDlg::ConvFFTSource2Wnd", 93,
                                   "CFFTSourceDlg::ConvFFTSource2Idx", 155, "CFFTSourceDlg::ConvKey2Idx", 137};

// The keys that leave the dialog open: F1 and the range and time-base keys.
constexpr UINT kPassiveKeys[] = {77, 87, 88, 67, 52, 81, 82, 76, 57, 56, 39, 68, 69};

void RegisterFFTTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    SelectionLayout layout{CFFTSourceDlg::IDD, "FFT", "MS Shell Dlg", 231, 113, {}, {}, 100, 14};
    layout.statics = {{"STATIC", CFFTSourceDlg::IDC_CAPTION, "FFT Source", SS_LEFT | WS_VISIBLE, 10, 4, 200, 10, 0}};
    // Even indexes go left and odd ones right, two a row: index 5 lands at x 120, y 22 + 2 * 22 =
    // 66.
    for (int i = 0; i < 8; ++i) layout.places.push_back({i % 2 ? 120 : 15, 22 + (i / 2) * 22});
    RegisterSelectionTemplate(layout, kSources);
  });
}

}  // namespace

CFFTSourceDlg::CFFTSourceDlg(CWnd* parent) : CSelectionDlg(IDD, kSources, kNames) { RegisterFFTTemplate(); }

void CFFTSourceDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Radio(dx, kSources[0].control, m_nSelect);
  DDX_Control(dx, IDC_CAPTION, m_staticCaption);
}

void CFFTSourceDlg::SelectSource(int32_t id) {
  RunOnGuiThread([this, id] { SelectIndex(ConvFFTSource2Idx(id)); });
}

void CFFTSourceDlg::UpdateControls() {
  RunOnGuiThread([this] {
    const CSettingArchive& s = GetSettingArchive();
    const bool ch1 = s.m_Channel1.m_bShow != 0, ch2 = s.m_Channel2.m_bShow != 0;
    EnableItems([&](int32_t id) { return (ch1 && ch2) || (ch1 && !ch2 && id == 1090) || (ch2 && !ch1 && id == 1091); });
    // With one channel shown just one entry is enabled, so the current index moves there; with
    // both or none it stays.
    if (ch1 != ch2) m_nCurrent = ch1 ? 0 : 1;
  });
}

BOOL CFFTSourceDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYUP) {
    HandleKeyUp(
        static_cast<UINT>(msg->wParam), kPassiveKeys, [](int32_t target) { return target; },
        [this](int32_t target) {
          Choose(target, IDC_CAPTION);
          GetSettingArchive().m_nFFTSource = target;
          GetMenuManager().RedrawSoftKeyBar();
        });
  }
  return CDialog::PreTranslateMessage(msg);
}
