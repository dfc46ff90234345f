/*
 * Shows the measurements as a grid of radio buttons and turns a key press into a stored choice. A
 * key-up message goes from PreTranslateMessage to the base class's HandleKeyUp, which gets one
 * callback to redirect the target and another, Chosen, to carry it out. Chosen updates the step
 * flags through ApplySelection, stores the measurement and then brings the soft keys into line.
 * SelectMeasure is the shorter path: it moves the selection and the linked key without going
 * through Chosen. The tables at the top drive layout, labels and navigation, and must stay in
 * step.
 */
#include "measure/MeasurementDlg.h"

#include <algorithm>
#include <mutex>

#include "menu/ButtonAction.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "menu/ScopeButton.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

using namespace platform;

namespace {

// The measurements in radio order (MeasureIndex), with their label ids.
constexpr SelectionItem kMeasures[] = {
    {1031, 1036, "Delay", {1034, 2031, 1032, 1035}},
    {1032, 1037, "Duty Cycle(-)", {1031, 2032, 1033, 1407}},
    {1033, 1038, "Duty Cycle(+)", {1032, 2033, 1034, 1408}},
    {1034, 1039, "Fall Time", {1033, 2034, 1031, 1036}},
    {1035, 1040, "Frequency", {1036, 1031, 1407, 1037}},
    {1407, 1041, "Period", {1035, 1032, 1408, 1038}},
    {1408, 1042, "Phase Shift", {1407, 1033, 1036, 1039}},
    {1036, 1043, "Rise Time", {1408, 1034, 1035, 1040}},
    {1037, 1044, "T-Max", {1040, 1035, 1038, 1049}},
    {1038, 1045, "T-Min", {1037, 1407, 1039, 1042}},
    {1039, 1011, "Width(-)", {1038, 1408, 1040, 1043}},
    {1040, 1010, "Width(+)", {1039, 1036, 1037, 1044}},
    {1049, 1020, "Peak to Peak", {1044, 1037, 1042, 1047}},
    {1042, 1013, "Average", {1049, 1038, 1043, 1046}},
    {1043, 1014, "Base", {1042, 1039, 1044, 1045}},
    {1044, 1015, "CREST", {1043, 1040, 1049, 1048}},
    {1047, 1018, "Minimum", {1048, 1049, 1046, 1041}},
    {1046, 1017, "Maximum", {1047, 1042, 1045, 1050}},
    {1045, 1016, "Cycle Mean", {1046, 1043, 1048, 1051}},
    {1048, 1019, "Overshoot", {1045, 1044, 1047, 1052}},
    {1041, 1012, "Amplitude", {1052, 1047, 1050, 1053}},
    {1050, 1021, "Preshoot", {1041, 1046, 1051, 1054}},
    {1051, 1022, "Std Deviation", {1050, 1045, 1052, 2033}},
    {1052, 1023, "Top", {1051, 1048, 1041, 2034}},
    {1053, 1024, "RMS (AC)", {1054, 1041, 1054, 2031}},
    {1054, 1025, "RMS (DC)", {1053, 1050, 1053, 2032}},
    {2031, 1046, "Active Pwr", {2034, 1053, 2032, 1031}},
    {2032, 1026, "Apparent Pwr", {2031, 1054, 2033, 1032}},
    {2033, 1027, "Reactive Pwr", {2032, 1051, 2034, 1033}},
    {2034, 1028, "Pwr Factor", {2033, 1052, 2031, 1034}},
};
// The language string of each label, in radio order.
constexpr UINT kLabelIds[] = {1031, 2089, 2088, 2085, 2080, 1407, 2090, 2084, 1037, 1038, 1039, 1040, 2072, 2075, 1043,
                              2093, 1047, 1046, 2076, 2087, 1041, 2086, 2094, 1052, 2073, 2074, 2096, 2097, 2098, 2099};
// Only the lengths are checked. ReloadLabels pairs the two tables by index, so an entry moved in
// one must be moved in the other by hand.
static_assert(std::size(kLabelIds) == std::size(kMeasures));

// These texts and numbers are handed to the base class as they are; they do not follow changes in
// this code.
constexpr SelectionNames kNames = {"MeasurementDlg.cpp", "CMeasurementDlg::ConvMeasure2Wnd", 334,
                                   "CMeasurementDlg::ConvMeasure2Idx", 374, "CMeasurementDlg::ConvKey2Idx", 388};

// The keys that leave the dialog open: the five soft keys and the range and time-base keys.
constexpr UINT kPassiveKeys[] = {77, 53, 55, 50, 71, 87, 88, 67, 52, 81, 82, 76, 57, 56, 39, 68, 69};

// The measurements an FFT trace allows.
constexpr int32_t kFFTMeasures[] = {1037, 1038, 1049, 1042, 1047, 1046, 2031, 2032, 2033, 2034};
// Where a move lands instead while the FFT trace is measured.
constexpr std::pair<int32_t, int32_t> kFFTRemap[] = {{1035, 2031}, {1041, 2031}, {1031, 1037}, {1053, 1047},
                                                    {1050, 2032}, {1407, 2032}, {1054, 1046}, {1032, 1038}};

constexpr int kMeasurePageMenu = 21;
constexpr int kXYMode = 114, kXYDisplay = 116;

// The constructor calls this for every dialog object, but call_once lets the layout be built and
// registered a single time.
void RegisterMeasurementTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    SelectionLayout layout{CMeasurementDlg::IDD, "Measurement", "Arial Unicode MS", 245, 104, {}, {}, 58, 9};
    const DWORD shown = SS_LEFT | WS_VISIBLE;
    layout.statics = {{"STATIC", CMeasurementDlg::IDC_STATIC_TIME, "Time", shown, 4, 1, 60, 8, 0},
                      {"STATIC", CMeasurementDlg::IDC_STATIC_VOLT, "Volt", shown, 4, 37, 60, 8, 0},
                      {"STATIC", CMeasurementDlg::IDC_STATIC_POWER, "Power", shown, 4, 82, 60, 8, 0}};
    // Eight rows of four (the RMS row has two) under their group captions.
    constexpr int kRowY[] = {10, 19, 28, 46, 55, 64, 73, 91};
    // Places are pushed in kMeasures order. Entry 13 gets row 3, column 1, so x 64 and y 46; entry
    // 25 is the second of the short RMS row, at x 64 and y 73; entry 26 starts the power row. The
    // neighbour ids in kMeasures follow this grid, so a change of rows or columns needs new
    // neighbours too.
    for (int i = 0; i < 30; ++i) {
      const int row = i < 24 ? i / 4 : i < 26 ? 6 : 7;
      const int column = i < 24 ? i % 4 : i < 26 ? i - 24 : i - 26;
      layout.places.push_back({4 + column * 60, kRowY[row]});
    }
    RegisterSelectionTemplate(layout, kMeasures);
  });
}

bool Contains(std::span<const int32_t> ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

CMeasurementDlg::CMeasurementDlg(CWnd* parent) : CSelectionDlg(IDD, kMeasures, kNames) {
  RegisterMeasurementTemplate();
}

void CMeasurementDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // The radio group is tied through its first button, so m_nSelect is a position in kMeasures, not
  // a measurement id.
  DDX_Radio(dx, kMeasures[0].control, m_nSelect);
  DDX_Control(dx, IDC_STATIC_TIME, m_staticTime);
  DDX_Control(dx, IDC_STATIC_VOLT, m_staticVolt);
  DDX_Control(dx, IDC_STATIC_POWER, m_staticPower);
}

void CMeasurementDlg::SelectMeasure(int32_t id) {
  RunOnGuiThread([this, id] {
    // The dialog selects by index while the linked key selects by id, hence the conversion for the
    // first call only.
    SelectIndex(ConvMeasure2Idx(id));
    if (m_pLinkedButton) m_pLinkedButton->SelectById(static_cast<uint32_t>(id));
  });
}

void CMeasurementDlg::UpdateControls(int flag) {
  // With flag 0 every item is enabled again; otherwise Frequency (1035), for example, is disabled
  // and T-Max (1037) stays available.
  RunOnGuiThread([this, flag] { EnableItems([&](int32_t id) { return !flag || Contains(kFFTMeasures, id); }); });
}

void CMeasurementDlg::ReloadLabels() {
  RunOnGuiThread([this] {
    for (size_t i = 0; i < std::size(kMeasures); ++i) {
      // Control ids and measurement ids are separate numberings that overlap: 1031 is Delay as a
      // measurement but the Volt caption as a control. Always look a button up through the control
      // field.
      CWnd* control = GetDlgItem(kMeasures[i].control);
      // A control that does not exist is passed over and the remaining labels are still loaded.
      if (!control) continue;
      std::string label;
      GetMenuManager().LoadStringFormat(label, static_cast<int>(kLabelIds[i]));
      control->SetWindowText(label);
      control->Invalidate(TRUE);
    }
  });
}

void CMeasurementDlg::ApplySelection(int32_t id) {
  CSettingArchive& s = GetSettingArchive();
  // The power-source step flag and the two-source step flag.
  int32_t& powerStep = s.m_bMeasureDlgWord;
  // Both names are references into the settings, so the assignments below change the stored flags
  // directly.
  int32_t& twoSourceStep = s.m_nMeasureSelect;
  // The power and two-source branches set their own flag and leave the other as it was; only the
  // last branch clears both.
  if (id >= 2031 && id <= 2034) {
    powerStep = 1;
  } else if (id == 1031 || id == 1408) {
    twoSourceStep = 1;
  } else {
    powerStep = twoSourceStep = 0;
    // A plain measurement needs no further step, so the measure key is pressed to get back to its
    // page, unless that page is already current. The probe units of both channels are set to 0
    // only along with that press.
    if (s.m_nMenuCurrent != kMeasurePageMenu) {
      CMenuManager& menu = GetMenuManager();
      menu.PressButton(menu.m_pMeasureKey, 0);
      s.SetChannelProbeUnit(0, 0);
      s.SetChannelProbeUnit(1, 0);
    }
  }
  DebugPrintf("%d %d\r\n", twoSourceStep, powerStep);
}

void CMeasurementDlg::Chosen(int32_t target) {
  Choose(target, IDC_STATIC_TIME);
  // Has to come before the key is enabled below, because that test reads the flags written here.
  ApplySelection(target);
  CSettingArchive& s = GetSettingArchive();
  // The setting is 16 bits wide; the ids in kMeasures, at most 2034, fit.
  s.m_nMeasureKind = static_cast<int16_t>(target);
  CMenuManager& menu = GetMenuManager();
  // Both conditions are needed: in mode 114 with another display the settings key can still be
  // enabled.
  const bool xy = s.GetAcquisitionMode() == kXYMode && s.m_nXYMode == kXYDisplay;
  if (menu.m_pMeasureSettingKey)
    menu.m_pMeasureSettingKey->m_bEnable = (s.m_bMeasureDlgWord == 1 || s.m_nMeasureSelect == 1) && !xy ? 1 : 0;
  if (m_pLinkedButton) {
    m_pLinkedButton->SelectById(static_cast<uint32_t>(target));
    // The linked key may be of another button type or have no partner. The partner takes the id of
    // the option now current on the linked key, so this must follow the SelectById above; the
    // empty check protects the indexing.
    auto* select = dynamic_cast<CMeasureSelect*>(m_pLinkedButton);
    if (select && select->m_pPartner && !m_pLinkedButton->m_vecOption.empty())
      select->m_pPartner->SelectById(m_pLinkedButton->m_vecOption[static_cast<size_t>(m_pLinkedButton->m_nIndex)].first);
  }
  // Redrawn last, so that the enable state and both selections appear together.
  menu.RedrawSoftKeyBar();
}

BOOL CMeasurementDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYUP) {
    const CSettingArchive& s = GetSettingArchive();
    // Evaluated once per key release and copied into the callback, so one key press works with one
    // answer.
    const bool fftMeasured = s.m_nMathMode == 2 && s.m_nMeasureSource == 2;
    HandleKeyUp(
        static_cast<UINT>(msg->wParam), kPassiveKeys,
        [fftMeasured](int32_t target) {
          // One lookup, with no repeat on the result. From T-Max (1037) the upward neighbour is
          // Frequency (1035), which an FFT does not allow, so the move lands on 2031. Targets
          // without an entry pass unchanged, and each replacement must itself be in kFFTMeasures.
          if (fftMeasured)
            for (auto [from, to] : kFFTRemap)
              if (from == target) return to;
          return target;
        },
        [this](int32_t target) { Chosen(target); });
  }
  // Key releases handled above still go on to the base class, and its answer is the one returned.
  return CDialog::PreTranslateMessage(msg);
}
