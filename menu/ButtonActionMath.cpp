#include "menu/ButtonActionMath.h"

#include <mutex>

#include "hardware/Hardware.h"
#include "menu/ButtonActionCursor.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

constexpr int kMathMode = 1;
constexpr int kFFTMode = 2;
constexpr int kMeasureAnalyzer = 2;
constexpr int kCursorAnalyzer = 3;
constexpr int kCursorNone = 4;
constexpr int kSweepAuto = 1156;
constexpr int kKeyUp = 65;
constexpr int kKeyDown = 40;
constexpr UINT kTimerClosePopup = 6;
constexpr UINT kClosePopupMs = 3000;
constexpr int kFullMathScale = 44;
constexpr int32_t kTMax = 1037;

using S = CSettingArchive;
constexpr MathFamily kAdd{&S::m_nMathAddScale, &S::SetMathAddScale, &S::GetMathAddScaleString,
                          &S::GetMathAddOffsetString};
constexpr MathFamily kMul{&S::m_nMathMulScale, &S::SetMathMulScale, &S::GetMathMulScaleString,
                          &S::GetMathMulOffsetString};
constexpr MathFamily kDiv{&S::m_nMathDivScale, &S::SetMathDivScale, &S::GetMathDivScaleString,
                          &S::GetMathDivOffsetString};
constexpr MathFamily kInteg{&S::m_nMathIntegScale, &S::SetMathIntegScale, &S::GetMathIntegScaleString,
                            &S::GetMathIntegOffsetString};
constexpr MathFamily kDiff{&S::m_nMathDiffScale, &S::SetMathDiffScale, &S::GetMathDiffScaleString,
                           &S::GetMathDiffOffsetString};

struct FamilyOf {
  int32_t function;
  const MathFamily* family;
};
constexpr FamilyOf kFamilies[] = {
    {1080, &kAdd},   {1081, &kAdd},   {1082, &kAdd},  {1083, &kMul},  {1084, &kDiv},
    {1085, &kDiv},   {1174, &kInteg}, {1175, &kInteg}, {1182, &kDiff}, {1183, &kDiff},
};

// Channel 1 alone (1), channel 2 alone (2), or another combination (0).
int OnlyChannel(const CSettingArchive& s) {
  const bool ch1 = s.m_Channel1.m_bShow != 0, ch2 = s.m_Channel2.m_bShow != 0;
  return ch1 && !ch2 ? 1 : ch2 && !ch1 ? 2 : 0;
}

// Sets the family's scale index through its setter (which fits it to the channels).
void SetFamilyScale(CSettingArchive& s, int index) {
  if (const MathFamily* family = FindMathFamily(s.m_nMathFunction)) (s.*family->setScale)(index);
}

// With no analyser trace to place them on, the cursors move onto it.
void CursorsOntoAnalyzer(CSettingArchive& s) {
  if (s.m_nCursorSource == kCursorNone) s.SetCursorSource(kCursorAnalyzer, 0);
}

// Closes the shown popup, or shows the popup of id.
void TogglePopup(UINT id) {
  if (option_key::PopupVisible()) GetPopupManager().Close();
  else GetPopupManager().Show(id);
}

}  // namespace

const MathFamily* FindMathFamily(int32_t function) {
  for (const FamilyOf& f : kFamilies)
    if (f.function == function) return f.family;
  return nullptr;
}

// ===== Math page

void CMathOperation::Update() {
  CSettingArchive& s = GetSettingArchive();
  CPopupManager& popups = GetPopupManager();
  if (s.m_nMathMode != kMathMode) {
    popups.m_pMeasurement->UpdateControls(0);
    if (const int only = OnlyChannel(s)) {
      s.m_nMathFunction = only == 1 ? 1182 : 1183;
      popups.m_pMathSource->SelectSource(s.m_nMathFunction);
    }
    popups.m_pMathSource->UpdateControls();
    s.m_bMathScaleAuto = 1;
    SetFamilyScale(s, kFullMathScale);
    GetScopeView().SetTimer(kTimerClosePopup, kClosePopupMs);
  }
  s.SetMathMode(kMathMode);
  SelectById(static_cast<uint32_t>(s.m_nMathFunction));
  CursorsOntoAnalyzer(s);
  if (const MathFamily* family = FindMathFamily(s.m_nMathFunction)) (s.*family->setScale)(s.*family->scale);
}

void CMathOperation::Action() {
  option_key::StepBack(*this);
  if (!option_key::PopupVisible()) GetPopupManager().m_pMathSource->SelectSource(GetSettingArchive().m_nMathFunction);
  TogglePopup(IDD_MATH_SOURCE);
}

void CAnalyzerValueKey::KeyDown(int key) {
  ++m_nRepCnt;
  if (key != kKeyUp && key != kKeyDown) return;
  Step(key == kKeyUp ? m_nRepCnt : -m_nRepCnt);
  GetMenuManager().RedrawSoftKeyBar();
  // Without a trigger in Normal or Single sweep no acquisition follows: show it now.
  CHardware& hardware = GetHardware();
  if (RecomputesAtOnce() && !hardware.GetTriggeredFlag() && GetSettingArchive().m_nTriggerMode != kSweepAuto) {
    std::lock_guard lock(g_csHardware);  // the draw thread reads the math traces under it
    hardware.m_Overlay.UpdateMathAndFFT();
  }
}

void CMathScale::Step(int delta) {
  CSettingArchive& s = GetSettingArchive();
  // The ladders start at their largest value: key 40 (a negative delta) gives a finer one.
  if (const MathFamily* family = FindMathFamily(s.m_nMathFunction)) (s.*family->setScale)(s.*family->scale - delta);
}

void CMathScale::Update() {
  const CSettingArchive& s = GetSettingArchive();
  if (const MathFamily* family = FindMathFamily(s.m_nMathFunction)) m_strValue = (s.*family->scaleText)();
}

void CMathOffset::Step(int delta) {
  CSettingArchive& s = GetSettingArchive();
  s.SetMathOffset(s.m_nMathOffset + delta);
}

void CMathOffset::Update() {
  const CSettingArchive& s = GetSettingArchive();
  // Selector 3: the trace offset, not a cursor.
  if (const MathFamily* family = FindMathFamily(s.m_nMathFunction)) m_strValue = (s.*family->offsetText)(3);
}

// ===== FFT page

void CFFTSource::Update() {
  CSettingArchive& s = GetSettingArchive();
  CPopupManager& popups = GetPopupManager();
  if (s.m_nMathMode != kFFTMode) {
    if (const int only = OnlyChannel(s)) {
      s.m_nFFTSource = only == 1 ? 1090 : 1091;
      popups.m_pFFTSource->SelectSource(s.m_nFFTSource);
    }
    popups.m_pFFTSource->UpdateControls();
    // From 1 dB/div the sampling thread widens the scale until the spectrum fits.
    s.SetFFTScale(0);
    s.SetFFTOffset(0);
    s.m_bFFTReset = 1;
    GetScopeView().SetTimer(kTimerClosePopup, kClosePopupMs);
    if (s.m_nMeasureSource == kMeasureAnalyzer) s.m_nMeasureSelect = 0;
  }
  s.SetMathMode(kFFTMode);
  if (s.m_nMeasureSource == kMeasureAnalyzer) {
    popups.m_pMeasurement->SelectMeasure(kTMax);
    popups.m_pMeasurement->UpdateControls(1);
    s.m_nMeasureKind = kTMax;
  }
  SelectById(static_cast<uint32_t>(s.m_nFFTSource));
  CursorsOntoAnalyzer(s);
}

void CFFTSource::Action() {
  option_key::StepBack(*this);
  TogglePopup(IDD_FFT_SOURCE);
}

void CFFTScale::Step(int delta) {
  CSettingArchive& s = GetSettingArchive();
  s.SetFFTScale(s.m_nFFTScale + delta);
}

void CFFTScale::Update() { m_strValue = GetSettingArchive().GetFFTScaleString(); }

void CFFTOffset::Step(int delta) {
  CSettingArchive& s = GetSettingArchive();
  s.SetFFTOffset(s.m_nFFTOffset + delta);
}

void CFFTOffset::Update() { m_strValue = GetSettingArchive().GetFFTOffsetString(3); }

void CFFTWindow::Action() { GetSettingArchive().m_nFFTWindow = static_cast<int32_t>(option_key::Current(*this)); }

void CFFTWindow::Update() { SelectById(static_cast<uint32_t>(GetSettingArchive().m_nFFTWindow)); }

// ===== Analyser root

void CAnalyzerShowChannel::Action() {
  GetSettingArchive().m_nAnalyzerChannel = static_cast<int32_t>(option_key::Current(*this));
}

void CAnalyzerShowChannel::Update() { SelectById(static_cast<uint32_t>(GetSettingArchive().m_nAnalyzerChannel)); }

void CAnalyzerOff::Update() { GetSettingArchive().m_nMenuCurrent = 5; }

void CAnalyzerOff::Action() {
  CSettingArchive& s = GetSettingArchive();
  s.SetMathMode(0);
  {
    std::lock_guard lock(g_csHardware);  // the draw thread reads the math traces under it
    GetHardware().m_Overlay.ClearMathTraces();
  }
  const bool ch1 = s.m_Channel1.m_bShow != 0, ch2 = s.m_Channel2.m_bShow != 0;
  if (ch1) {
    s.SetMeasureSource(0);
    s.m_nMeasureSource1 = 1388, s.m_nMeasureSource2 = 1389;
  } else if (ch2) {
    s.SetMeasureSource(1);
    s.m_nMeasureSource1 = 1389, s.m_nMeasureSource2 = 1388;
  } else {
    s.SetMeasureSource(3);
  }
  s.SetCursorSource(ch1 ? 1 : ch2 ? 2 : kCursorNone, 0);
  if (!ch1 && !ch2) {
    s.m_nCursorMode = 0;
    s.m_bCursorReadout = 0;
  }
}
