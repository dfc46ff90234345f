/*
 * Walks a grid of ten languages and puts each move into effect at once, with no confirm step.
 * PreTranslateMessage gives a released key to HandleKeyUp, whose callback marks the target with
 * Choose and then calls SwitchLanguage, which stores the setting and has the other parts reload
 * their texts. SetSelectedItem only marks a choice. A row's index in kLanguages is both its radio
 * index and its place in the grid.
 */
#include "shell/LanguageDlg.h"

#include <mutex>

#include "hardware/Hardware.h"
#include "measure/Measurement.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

using namespace platform;

namespace {

// Grid order (the radio group): left column and right column, row by row.
constexpr SelectionItem kLanguages[] = {
    {1206, 1000, "English", {1211, 1207, 1211, 1208}},
    {1211, 1005, "Portugues", {1206, 1215, 1206, 1212}},
    {1208, 1001, "Francais", {1212, 1206, 1212, 1210}},
    {1212, 1006, "Chinese (S)", {1208, 1211, 1208, 1213}},
    {1210, 1002, "Deutsch", {1213, 1208, 1213, 1209}},
    {1213, 1007, "Chinese (T)", {1210, 1212, 1210, 1214}},
    {1209, 100, "Italiano", {1214, 1210, 1214, 1207}},
    {1214, 1008, "Japanese", {1209, 1213, 1209, 1215}},
    {1207, 1004, "Espanol", {1215, 1209, 1215, 1206}},
    {1215, 1009, "Korean", {1207, 1214, 1207, 1211}},
};

// The captions the template cannot hold, set when the dialog is made.
constexpr std::pair<int, const char*> kRuntimeCaptions[] = {
    {1006, "简体中文"}, {1007, "繁體中文"}, {1008, "日本語"}, {1009, "한국어"}};

constexpr SelectionNames kNames = {"LanguageDlg.cpp", "CLanguageDlg::ConvMenu2Wnd", 98, "CLanguageDlg::ConvMenu2Idx",
                                   118, "CLanguageDlg::ConvKey2Idx", 77};

// The keys that leave the popup open: the range, position and time-base keys.
constexpr UINT kPassiveKeys[] = {53, 87, 88, 67, 52, 81, 82, 76, 57, 56, 39, 68, 69};

void RegisterLanguageTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    SelectionLayout layout{CLanguageDlg::IDD, "Language", "Arial Unicode MS", 203, 90, {}, {}, 80, 12};
    layout.statics = {{"STATIC", CLanguageDlg::IDC_FOCUS, "", SS_LEFT | WS_VISIBLE | WS_GROUP, 0, 0, 10, 8, 0}};
    // Two buttons to a row, even indices on the left and odd ones on the right: index 3, Chinese
    // (S), gets x 112 and y 8 + 1 * 16 = 24.
    for (int i = 0; i < 10; ++i) layout.places.push_back({i % 2 ? 112 : 20, 8 + (i / 2) * 16});
    RegisterSelectionTemplate(layout, kLanguages);
  });
}

}  // namespace

// Registers the template on the first construction only; it has to be known before a window is
// created from IDD.
CLanguageDlg::CLanguageDlg(CWnd* parent) : CSelectionDlg(IDD, kLanguages, kNames) { RegisterLanguageTemplate(); }

void CLanguageDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Radio(dx, kLanguages[0].control, m_nSelected);
}

BOOL CLanguageDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  DebugWrite(">>>>>>>>>>> CLanguageDlg::OnInitDialog\r\n");
  m_font.CreateFont(-12, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial Unicode MS");
  for (const auto& [id, caption] : kRuntimeCaptions)
    if (CWnd* control = GetDlgItem(id)) control->SetWindowText(caption);
  return TRUE;
}

// Leaves the stored setting and the loaded texts alone. The index is set before UpdateData(FALSE),
// which carries it to the radio buttons.
void CLanguageDlg::SetSelectedItem(int32_t language) {
  RunOnGuiThread([this, language] {
    m_nSelected = ConvMenu2Idx(language);
    DebugPrintf(">>>>>SetSelectedItem: %d\r\n", static_cast<int>(language));
    UpdateData(FALSE);
  });
}

// Acts on the release, so a held key that repeats its key-down still moves one step. The message
// goes on to the base class in either case.
BOOL CLanguageDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYUP) {
    HandleKeyUp(
        static_cast<UINT>(msg->wParam), kPassiveKeys, [](int32_t target) { return target; },
        [this](int32_t target) {
          DebugPrintf(">>>>>m_nSelected: %d\r\n", static_cast<int>(m_nSelected));
          Choose(target, IDC_FOCUS);
          SwitchLanguage(target);
        });
  }
  return CDialog::PreTranslateMessage(msg);
}

void CLanguageDlg::SwitchLanguage(int32_t language) {
  CSettingArchive& settings = GetSettingArchive();
  // Stored first, because none of the reload calls below is given the language.
  settings.m_nLanguage = static_cast<int16_t>(language);
  CMenuManager& menus = GetMenuManager();
  menus.SetLanguage();

  GetHardware().m_Overlay.LoadMessageStrings();
  GetMeterView()->ReloadLabels();
  CLoggerView* logger = GetLoggerView();
  logger->ReloadLabels();
  // In the logger's display mode the reload is followed by a new sample: the scope kind for logger
  // kind 2, the meter kind for any other.
  if (settings.m_nDisplayMode == 4) settings.m_nLoggerKind == 2 ? logger->RecordScopeSample() : logger->RecordMeterSample();
  CMeasurementDlg* measurement = GetPopupManager().m_pMeasurement;
  measurement->ReloadLabels();
  GetMeasurement().LoadResultWords();

  menus.PressButton(menus.GetPage(MenuPage::SystemSettings), 0);
  measurement->SelectMeasure(settings.m_nMeasureKind);
  menus.RedrawSoftKeyBar();
  DebugPrintf(">>>>>SetLanguageMode222: %d\r\n", static_cast<int>(language));
}
