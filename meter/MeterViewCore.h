// The meter view's working part, apart from any drawing: the command link to the
// multimeter module on "COM4:" with its poll cycle, the evaluation of each reading, the
// reading texts and the running statistics. The meter view (MeterView.h) derives from
// it and gives it the module's port, its window's timers and invalidation, the buzzer,
// the popups, the soft keys and the remote client through the hooks at the end; the
// core alone drives nothing.
//
// Threads: everything runs on the GUI thread (timer ticks, the port's data notice, the
// settings setters), except that the remote-control connection thread switches the
// calibration mode, passes commands through, marks the module for reconfiguration
// through the settings and reads the reply record and the readout texts; the serial
// write marks m_bAwaitingReply on whichever thread writes. Those words are atomic; the
// reply record and the readout texts are read and written under m_csTexts (read them
// with GetDmmReply and ReadText from other threads).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/Types.h"
#include "platform/Window.h"

constexpr UINT TIMER_METER_POLL = 52;   // one poll step every 400 ms
constexpr UINT TIMER_METER_CLOCK = 53;  // the status-bar clock, every 100 ms
constexpr UINT kMeterPollPeriod = 400;
constexpr UINT kMeterClockPeriod = 100;

// The module's over-range reading, and the start values of the statistics extremes.
constexpr double kMeterOverRange = 9.9E+37;

// Bytes read from the port for one data notice at most; a larger notice reads what fits.
constexpr DWORD kMeterReceiveBuffer = 2048;
// Poll ticks a query of the cycle waits for its reply before it is sent again.
constexpr int kMeterReplyTimeoutTicks = 3;

// The default of the module's calibration security code (four decimal digits); the
// code in use is the setting CSettingArchive::GetMeterCalSecurityCode.
inline constexpr char DMM_CAL_SECURITY_CODE[] = "2580";

// The module's last reply texts, each kept with its carriage return (not its line
// feed) and a terminating zero inside its field.
struct DmmReplyTexts {
  char szConf[50]{};   // the reply to CONF?
  char szStat[20]{};   // the last valid reply to STAT?
  char szFetch[20]{};  // the last evaluated FETCH? reply
  char szMax[20]{};    // the FETCH? reply that set the maximum
  char szMin[20]{};    // the FETCH? reply that set the minimum
  char szAvg[20]{};    // the average in the module's number format, with CR LF
};
static_assert(sizeof(DmmReplyTexts) == 150);
static_assert(offsetof(DmmReplyTexts, szStat) == 50 && offsetof(DmmReplyTexts, szFetch) == 70 &&
              offsetof(DmmReplyTexts, szMax) == 90 && offsetof(DmmReplyTexts, szMin) == 110 &&
              offsetof(DmmReplyTexts, szAvg) == 130);

// Areas of the meter screen that the readouts invalidate (the view knows their places).
enum class MeterArea {
  Reading,     // the main reading, both icons, the range label and the bar area
  Relative,    // the Abs/Ref block of relative mode
  Statistics,  // the Max/Min/Avg block
  MaxTime,     // the time stamp of the maximum
  MinTime,     // the time stamp of the minimum
};

// A command text for the debug output: the security code of "CAL:SEC:STAT ..."
// commands is replaced by asterisks.
std::string MaskDmmCommand(std::string_view text);

// The good-diode beep was given (cleared by an over-range reading in the diode and
// continuity functions).
extern uint8_t g_bDiodeBeeped;

class CMeterViewCore {
 public:
  CMeterViewCore();
  virtual ~CMeterViewCore();
  CMeterViewCore(const CMeterViewCore&) = delete;
  CMeterViewCore& operator=(const CMeterViewCore&) = delete;

  // ===== Module command link

  // Sends the configuration command of a meter function (no command for an unknown
  // id), keeps the configured class, restarts the statistics where the function asks
  // for it, puts the function's range key on soft key F4 and, outside calibration
  // mode, asks CONF? and enters the CONF? step. Called from another thread (the remote
  // client's settings), it runs on the GUI thread and waits for it.
  void ConfigureMeterFunction(int function);
  // One TIMER_METER_POLL tick of the cycle CONF?, STAT?, FETCH?.
  void PollStep();
  // The port's data notice: reads the announced bytes (count in lParam) and handles
  // the reply line. Always 0.
  platform::LRESULT OnSerialReceive(platform::WPARAM wParam, platform::LPARAM lParam);
  // A reply line (up to its line feed): error popup, calibration pass/fail and
  // forwarding, or the reply of the present poll step; then the step advances.
  void HandleMeterReply(std::string_view text);
  // The module's number: characters 0-8 the mantissa, 10-12 the decimal exponent.
  static double ParseMeterReading(std::string_view text);
  // A CONF? reply: reply class, unit, prefix, full scale and scale label.
  void ParseMeterFunctionReply(std::string_view text);
  // 1: calibration mode on (unlock the module, close the popup); otherwise off.
  void SetMeterCalibrationMode(int on);
  // Writes a text unchanged (up to its first zero byte) to the module.
  BOOL SendMeterCommand(std::string_view text);
  // Starts (on != 0) or stops the poll and clock timers.
  void StartMeterPolling(int on);
  // A copy of the reply record, taken under its lock.
  DmmReplyTexts GetDmmReply() const;

  // ===== Reading evaluation

  // A FETCH? reply's text and value: conflict and secondary checks, sensor scaling,
  // settling, beeper, over range, relative mode, statistics and texts.
  void EvaluateReading(std::string_view text, double value);
  // The bar range of the frequency function follows the reading.
  void UpdateFrequencyScale();
  void ResetMeterStatistics();
  bool IsOverRange(double value) const;
  void UpdateBeeper(double value);
  // The reading text of the present function and range: number, blank, prefix, unit.
  std::string SubUnitConvert(double value) const;
  // The bar graph runs from minus to plus full scale (V DC, A DC, A AC+DC).
  bool IsBipolarFunction() const;

  // ===== Readouts and statistics

  void SetReadingText(double value);
  void SetAbsoluteText(double value);
  void SetSecondaryText(double value);
  // True when the value became the new maximum (minimum).
  bool UpdateMax(double value);
  bool UpdateMin(double value);
  void UpdateAverage(double value);
  // Restarts the statistics and takes the present reading as the reference.
  void CaptureReference();
  // A copy of one readout text, taken under its lock.
  std::string ReadText(const std::string CMeterViewCore::*text) const;

  // ===== State

  DmmReplyTexts m_DmmReply;
  int m_nReadingCount = 0;  // readings evaluated since the count was cleared
  int m_bReplyPending = 0;  // a query of the cycle was sent and its reply not handled
  std::string m_strReading;
  std::string m_strMax, m_strMin, m_strAvg;
  std::string m_strMaxTime, m_strMinTime;  // "at %d %.3s %d  %.2d:%.2d:%.2d"
  std::string m_strSecondary;
  std::string m_strAbsolute, m_strReference;
  int m_nReplyFunction = 0;       // class of the last CONF? reply: 0 other, 1 V AC, 2 V DC, 3 V AC+DC, 4 frequency
  int m_nConfiguredFunction = 0;  // class of the last configuration sent: 1 V AC, 2 V DC, 3 V AC+DC, 4 frequency
  int m_bOverload = 0;            // the last reading is over range
  double m_dFullScale = 1.0;      // full scale of the present range in base units
  double m_dScaleLabel = 0.0;     // the number at the right end of the bar scale
  std::string m_strPrefix, m_strUnit;
  double m_dReading = 0.0;  // present reading (minus the reference in relative mode)
  int m_nAvgCount = 0;
  double m_dMin = kMeterOverRange;
  double m_dMax = -kMeterOverRange;
  double m_dSum = 0.0;
  double m_dReference = 0.0;
  double m_dSecondary = 0.0;  // the last secondary reading; only its text is shown
  int m_bAutoRange = 0;  // the last STAT? reply reported automatic ranging
  // 0 reconfigure at the next tick, 1 CONF? step, 2 STAT? step, 3 FETCH? step.
  std::atomic<int32_t> m_nPollState{1};
  std::atomic<int32_t> m_bCalibration{0};  // calibration mode: no polling, replies go to the remote client
  int64_t m_tStart = 0;                    // start of the statistics, seconds since 1970 (local time)
  platform::SystemTime m_stStart{};        // start of the statistics as local time
  int m_bPhaseStep = 1;                    // skip the next frequency-alternation step once
  int16_t m_nSecondaryPhase = 3;           // counter of the frequency / V AC alternation
  std::atomic<int32_t> m_bAwaitingReply{1};  // a command was written and its reply is awaited
  int m_nReplyWaitTicks = 0;                 // poll ticks the pending query has waited
  mutable platform::CriticalSection m_csTexts;

 protected:
  // What the view gives the core; each does nothing here.
  virtual BOOL WriteToModule(std::string_view text) { return FALSE; }
  virtual DWORD ReadFromModule(DWORD count, std::span<BYTE> buffer) { return 0; }
  virtual void PurgeModule() {}
  virtual void SetBuzzer(bool on) {}
  virtual void BeepFor(DWORD milliseconds) {}
  virtual void ShowMessage(const std::string& text) {}
  virtual void ClosePopup() {}
  virtual void ForwardToRemote(std::string_view text) {}
  virtual void StartTimer(UINT id, UINT periodMs) {}
  virtual void StopTimer(UINT id) {}
  virtual void InvalidateArea(MeterArea area) {}
  virtual bool IsCurrentView() const { return false; }
  virtual bool IsUpdateRunning() const { return false; }
  virtual void SetMeterKeyF4(int key) {}
  virtual void RedrawSoftKeyBar() {}
  virtual void RunOnGuiThread(const std::function<void()>& call) { call(); }

 private:
  void Configure(int function);
  void SendQuery(const char* query);
  void SetMeterKeys(int function);
  // Assigns a readout text under the lock.
  void SetText(std::string& text, std::string value);
  // Copies up to size - 1 characters and a terminator into a reply field.
  void StoreReply(std::span<char> field, std::string_view text);
  bool UpdateExtreme(double value, double& extreme, bool maximum);
  void InvalidateUnlessHelp(MeterArea area);
};
