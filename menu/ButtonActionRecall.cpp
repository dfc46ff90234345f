/*
 * Recalls a stored setup, stored traces or both from a numbered slot, in the internal memory or on
 * the stick. The action checks the stick and the slot's files first, so that most refusals come
 * before the settings are loaded over. It holds kind and slot in locals across the load and writes
 * them back afterwards. A loaded setup is followed by new language texts and by sources that fit
 * the channels it switches on. Traces come after the setup, and one message sums up both results.
 */
#include "menu/ButtonActionRecall.h"

#include <algorithm>
#include <mutex>

#include "hardware/Hardware.h"
#include "measure/Measurement.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "settings/StorageLocation.h"
#include "shell/ScopeView.h"
#include "shell/UsbManager.h"

namespace {

constexpr int kRecallSetup = 2214, kRecallTraces = 2215, kRecallBoth = 2216;
constexpr int16_t kMenuRecallPage = 18;
constexpr UINT kCaptionSaveRecall = 3208, kCaptionAnalyzer = 3200;
constexpr UINT kTextNoSpace = 1394, kTextCh1Off = 3040, kTextCh2Off = 3041, kTextRecallFailed = 3070,
               kTextNothingStored = 3071, kTextNoSetup = 3072, kTextNoTraces = 3073, kTextTraceFailed = 3074,
               kTextSetupRecalled = 3076, kTextTracesRecalled = 3077, kTextBothRecalled = 3078,
               kTextNoUsbDevice = 3085, kTextUsbNotHost = 3086;
constexpr UINT kTimerClosePopup = 6, kTimerAutoScaleCheckBattery = 13;
constexpr UINT kClosePopupMs = 5000, kBatteryCheckMs = 500;
constexpr int kMeasureTMax = 1037;
constexpr int kMathDiff1 = 1182, kMathDiff2 = 1183, kMathInteg1 = 1174, kMathInteg2 = 1175;
constexpr int kFFTCh1 = 1090, kFFTCh2 = 1091;

// Both ends count: 1080 and 1085 are two-channel operations, 1086 is not.
bool IsTwoChannelMath(int op) { return op >= 1080 && op <= 1085; }

// Shows the reason and starts the five-second close timer. It does not end the recall; that is up
// to the caller's return.
void Refuse(UINT textId) {
  CScopeView& view = GetScopeView();
  view.ShowMessage(textId, kCaptionSaveRecall);
  view.SetTimer(kTimerClosePopup, kClosePopupMs);
}

// Every text of the language and every key follows the record.
void RefreshLanguageTexts() {
  CSettingArchive& s = GetSettingArchive();
  GetMenuManager().SetLanguage();
  GetHardware().m_Overlay.LoadMessageStrings();
  CMeasurementDlg* dialog = GetPopupManager().m_pMeasurement;
  dialog->ReloadLabels();
  GetMeasurement().LoadResultWords();
  dialog->SelectMeasure(s.m_nMeasureKind);
}

void ClearRecalledTraces() {
  CHardwareOverlay& store = GetHardware().m_Overlay;
  // Held over all three buffers, so that code taking the same lock cannot meet one cleared and the
  // next still filled.
  std::lock_guard lock(g_csHardware);
  for (auto* trace : {store.m_pRecallTraceCh1.get(), store.m_pRecallTraceCh2.get(), store.m_pRecallTraceMath.get()})
    std::fill_n(trace, CScopeGraph::kTracePoints, uint16_t{0});
}

// With one channel on, the math operation and the FFT source move to that channel;
// the dialogs follow, and the user hears why when the analyser showed the other one.
void ReconcileOneChannel(int shown) {
  CSettingArchive& s = GetSettingArchive();
  CScopeView& view = GetScopeView();
  // The channel is counted from 0 here, while the cursor source below takes 1 or 2 and the measure
  // source 0 or 1.
  const bool ch1 = shown == 0;
  s.SetCursorSource(ch1 ? 1 : 2, 0);
  s.SetMeasureSource(ch1 ? 0 : 1);
  const UINT otherOff = ch1 ? kTextCh2Off : kTextCh1Off;
  const int op = s.m_nMathFunction;
  // With only channel 1 on, 1080 to 1085, 1175 and 1183 need the other channel and become 1182,
  // while 1174 and 1182 stay.
  const bool usesOther = IsTwoChannelMath(op) || op == (ch1 ? kMathInteg2 : kMathInteg1) ||
                         op == (ch1 ? kMathDiff2 : kMathDiff1);
  if (usesOther) {
    s.m_nMathFunction = ch1 ? kMathDiff1 : kMathDiff2;
    // The operation changes in any math mode, but the message comes only in mode 1; the FFT source
    // below does the same with mode 2.
    if (s.m_nMathMode == 1) view.ShowMessage(otherOff, kCaptionAnalyzer);
  }
  const int own = ch1 ? kFFTCh1 : kFFTCh2;
  if (s.m_nFFTSource != own) {
    s.m_nFFTSource = own;
    if (s.m_nMathMode == 2) view.ShowMessage(otherOff, kCaptionAnalyzer);
  }
  // Runs even when neither value moved, since the loaded setup may differ from what the dialogs
  // last showed.
  CPopupManager& popups = GetPopupManager();
  popups.m_pMathSource->SelectSource(s.m_nMathFunction);
  popups.m_pMathSource->UpdateControls();
  popups.m_pFFTSource->SelectSource(s.m_nFFTSource);
  popups.m_pFFTSource->UpdateControls();
}

// Sources, math operation and FFT source after a setup load, by the channels it has on.
void ReconcileChannels() {
  CSettingArchive& s = GetSettingArchive();
  const bool ch1 = s.m_Channel1.m_bShow != 0, ch2 = s.m_Channel2.m_bShow != 0;
  CMeasurementDlg* dialog = GetPopupManager().m_pMeasurement;
  if (ch1 && ch2) {
    // Replaces the selection that RefreshLanguageTexts has just made from the record, so it has to
    // run after it.
    if (s.m_nMathMode == 2) dialog->SelectMeasure(kMeasureTMax);
  } else if (ch1 || ch2) {
    ReconcileOneChannel(ch1 ? 0 : 1);
  } else {
    // No channel is on: a math mode leaves cursor source 3 and measure source 2, while without one
    // they become 4 and 3 and the cursors go off.
    if (s.m_nMathMode != 0) {
      s.SetCursorSource(3, 0);
    } else {
      s.SetCursorSource(4, 0);
      s.m_nCursorMode = 0;
      s.m_bCursorReadout = 0;
    }
    s.SetMeasureSource(s.m_nMathMode == 0 ? 3 : 2);
    if (s.m_nMathMode == 2) dialog->SelectMeasure(kMeasureTMax);
  }
}

// The USB stick must be mounted, in host mode, with room; false after the message.
bool UsbStorageReady() {
  CScopeView& view = GetScopeView();
  switch (GetUsbManager().GetUsbStorageState(1)) {
    case 0: return true;
    case 1:
    case 2: view.ShowMessage(kTextNoUsbDevice, kCaptionSaveRecall); return false;
    case 3: view.ShowMessageTimed(kTextUsbNotHost, kCaptionSaveRecall, 1); return false;
    case 4: view.ShowMessage(kTextNoSpace, kCaptionSaveRecall); return false;
    default:
      // An unknown state is logged but does not stop the recall; the file checks that follow
      // decide.
      platform::LogException("ButtonAction", 9810, "CPressToRecall::Action");
      return true;
  }
}

UINT OutcomeText(int kind, bool setupOk, bool tracesOk) {
  if (setupOk && tracesOk) {
    return kind == kRecallBoth     ? kTextBothRecalled
           : kind == kRecallTraces ? kTextTracesRecalled
                                   : kTextSetupRecalled;
  }
  // Failed traces outrank a failed setup: 3074 if the setup loaded, 3070 if both failed. A part
  // that was not asked for counts as good, because its flag starts as true.
  if (!tracesOk) return setupOk ? kTextTraceFailed : kTextRecallFailed;
  return 0;  // the failed load has said why
}

}  // namespace

void CPressToRecall::Action() {
  CSettingArchive& s = GetSettingArchive();
  CScopeView& view = GetScopeView();
  s.SetAutoScaleTracking(0);
  const int16_t kind = s.m_nRecallWhat;
  const int32_t slot = s.m_nRecallSlot;
  const char* folder = s.m_nSaveLocation == kLocationInternal ? "NAND Flash" : "Hard Disk\\Marvick20x0";
  // The recall key shows anything but the internal memory as the stick.
  if (s.m_nSaveLocation != kLocationInternal && !UsbStorageReady()) return;

  const std::string setupPath = platform::Format("\\%s\\SETUP\\SlotNo%.2d.dat", folder, static_cast<int16_t>(slot));
  const bool setupPresent = platform::FileExists(setupPath);
  bool tracesPresent = false;
  // One of the three files is enough. Internal slot 3 is first looked up as \NAND
  // Flash\TRACE\Slot_3\WAVENo03_CH1.dat.
  for (const char* suffix : {"_CH1.dat", "_CH2.dat", "_MATH.dat"}) {
    tracesPresent = platform::FileExists(platform::Format("\\%s\\TRACE\\Slot_%d\\WAVENo%.2d%s", folder, slot, slot, suffix));
    if (tracesPresent) break;
  }
  if (kind == kRecallBoth) {
    if (!setupPresent && !tracesPresent) return Refuse(kTextNothingStored);
    if (!tracesPresent) return Refuse(kTextNoTraces);
    if (!setupPresent) Refuse(kTextNoSetup);  // the traces are still recalled
  } else if (kind == kRecallTraces && !tracesPresent) {
    return Refuse(kTextNoTraces);
  } else if (kind == kRecallSetup && !setupPresent) {
    return Refuse(kTextNoSetup);
  }

  bool setupOk = true;
  bool tracesOk = true;
  // Kind 2216 without a setup file still runs the load, which fails and so leaves the
  // message about the missing setup on screen.
  if (kind == kRecallSetup || kind == kRecallBoth) {
    const BOOL loaded = s.Load(setupPath, 0);
    // Sets the mode to the value it already has, so that the setter runs for whatever the load
    // left in the record, after a failed load too.
    s.SetAcquisitionMode(s.GetAcquisitionMode());
    if (loaded) {
      RefreshLanguageTexts();
      ReconcileChannels();
    } else {
      setupOk = false;
    }
    view.DeleteMeasureReadouts();
    view.RebuildMeasureReadouts();
    GetHardware().m_Overlay.ClearDisplay();
  }
  s.m_nRecallWhat = kind;
  s.m_nRecallSlot = slot;
  s.m_nMenuCurrent = kMenuRecallPage;

  if (kind == kRecallTraces || kind == kRecallBoth) {
    RefreshLanguageTexts();
    ClearRecalledTraces();
    // The traces are forced only when their setup came in with them; traces alone or a failed
    // setup load give 0.
    const int force = kind == kRecallBoth && setupOk ? 1 : 0;
    // The call stands left of the && so that all four traces are tried; the other way round, the
    // first failure would skip the rest.
    for (int trace = 0; trace <= 3; ++trace) tracesOk = s.RecallWave(trace, force) != FALSE && tracesOk;
  }

  if (const UINT text = OutcomeText(kind, setupOk, tracesOk)) view.ShowMessage(text, kCaptionSaveRecall);
  // Started even when no text was shown here, as the failed load may have put up its own message.
  view.SetTimer(kTimerClosePopup, kClosePopupMs);
  view.SetTimer(kTimerAutoScaleCheckBattery, kBatteryCheckMs);
  view.m_nBatteryQueryCount = 3;
  ClearRecalledTraces();
}
