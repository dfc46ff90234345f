// The settings record: every setting of the instrument, the shadows of the FPGA trigger
// registers, the calibration words kept outside the per-range tables, the notice time
// stamps the overlay compares with the clock, and the working words through which the
// threads exchange state. The record is at the same time the image of the settings
// file and of every setup slot, so its byte layout is a file format: 4112 bytes,
// little-endian, every field at a fixed offset, padding and reserved words included.
//
// Fields are public and are read and assigned directly where no accessor exists. No
// lock guards the record: each field is written with one store of its own width.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "hardware/Channel.h"
#include "meter/MeterData.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "platform/Types.h"

// The settings file: the record saved at power-off, model changes and auto-scale, and
// loaded at start-up.
inline constexpr const char* kSettingsFilePath = "\\NAND Flash\\QuorlinEnv.dat";
// The bytes of the record in a settings file, after the two header words.
inline constexpr size_t kSettingsImageSize = 4112;

// The display record's points in an acquisition type: 1,200 in Normal (0), Peak detect (2)
// and Average (4), 12,000 in the others (High resolution).
inline int16_t RecordLengthOfType(int type) { return type == 0 || type == 2 || type == 4 ? 1200 : 12000; }

class CSettingArchive {
 public:
  // Writes the defaults of every field and fills both channels' calibration tables.
  CSettingArchive();
  CSettingArchive& operator=(const CSettingArchive&) = delete;

  // ===== Settings file and calibration-word files =====

  // Writes the settings image file at path (version 1606, the model flag, the record)
  // by way of a temporary file in the same folder that replaces the old file in one
  // step; then the channel tables, "CalDual.txt" and, when it exists,
  // "NonInterTrigCal.txt". TRUE when the image file was written, FALSE when it could
  // not be (then nothing else is written). Saves run one at a time.
  BOOL SaveEnv(std::string_view path);
  // Appends the failed step of channel 0 or 1's self-calibration to "SelfCalResult.txt".
  void SaveSelfCalFail(int channel);

  // ===== Trigger and gain calibration words =====

  // True when channel 0 or 1 is shown alone at a time base fast enough for both ADCs to
  // sample it; the trigger words then come from the interleaving set.
  bool IsInterleavingMode(int channel) const;

  // Trigger-comparator words of the set that the interleaving test picks for the channel.
  WORD GetCh1TrigZeroRise() const;
  void SetCh1TrigZeroRise(WORD word);
  WORD GetCh1TrigPosRise() const;
  void SetCh1TrigPosRise(WORD word);
  WORD GetCh1TrigNegRise() const;
  void SetCh1TrigNegRise(WORD word);
  WORD GetTriggerCalCh1() const;  // channel 1, falling edge, zero level
  void SetCh1TrigZeroFall(WORD word);
  WORD GetCh1TrigPosFall() const;
  void SetCh1TrigPosFall(WORD word);
  WORD GetCh1TrigNegFall() const;
  void SetCh1TrigNegFall(WORD word);
  WORD GetCh2TrigZeroRise() const;
  void SetCh2TrigZeroRise(WORD word);
  WORD GetCh2TrigPosRise() const;
  void SetCh2TrigPosRise(WORD word);
  WORD GetCh2TrigNegRise() const;
  void SetCh2TrigNegRise(WORD word);
  WORD GetTriggerCalCh2() const;  // channel 2, falling edge, zero level
  void SetCh2TrigZeroFall(WORD word);
  WORD GetCh2TrigPosFall() const;
  void SetCh2TrigPosFall(WORD word);
  WORD GetCh2TrigNegFall() const;
  void SetCh2TrigNegFall(WORD word);

  // Self-calibration completion words, chosen by step kind and sub-kind, then
  // [interleaved != 0][channel != 0]; kind 9 has a single word.
  void SetCalComp(int kind, int interleaved, int channel, int subKind, int32_t value);
  int32_t GetCalComp(int kind, int interleaved, int channel, int subKind) const;
  int32_t GetCalMax() const { return m_nCalMax; }
  int32_t GetCalMin() const { return m_nCalMin; }

  // ===== Notice time stamps =====

  // Seconds ((((month x 31 + day) x 24 + hour) x 60 + minute) x 60 + second); the year
  // does not enter and every month counts 31 days. 0 means no notice.
  static int32_t MakeTimeStamp(platform::SystemTime time);
  // The inverse: fills month, day, hour, minute and second, sets the year to 0.
  static void SplitTimeStamp(platform::SystemTime& time, int32_t stamp);

  // Each stamps its own notice and clears the notices that must not show with it.
  void SetTriggerLevelNoticeTime(platform::SystemTime now);
  void SetDelayNoticeTime(platform::SystemTime now);
  void SetTimeBaseNoticeTime(platform::SystemTime now);
  void SetZoomNoticeTime(platform::SystemTime now);
  void SetCursorNoticeTime(platform::SystemTime now);
  void SetHorizontalLimitNoticeTime(platform::SystemTime now);
  void SetCh1PositionNoticeTime(platform::SystemTime now);
  void SetCh2PositionNoticeTime(platform::SystemTime now);
  void SetMathNoticeTime(platform::SystemTime now);
  void SetCh1OffsetNoticeTime(platform::SystemTime now);
  void SetCh2OffsetNoticeTime(platform::SystemTime now);
  void SetEventNoticeTime(platform::SystemTime now);
  // Clears every notice but the trigger-level, zoom and input notices.
  void ClearNoticeTimes();
  // Clears the delay, time-base, zoom, math and event notices.
  void ClearHorizontalNoticeTimes();

  int32_t GetTriggerLevelNoticeTime() const { return m_nTriggerLevelNoticeTime; }
  int32_t GetDelayNoticeTime() const { return m_nDelayNoticeTime; }
  int32_t GetTimeBaseNoticeTime() const { return m_nTimeBaseNoticeTime; }
  int32_t GetZoomNoticeTime() const { return m_nZoomNoticeTime; }
  int32_t GetCursorNoticeTime() const { return m_nCursorNoticeTime; }
  int32_t GetHorizontalLimitNoticeTime() const { return m_nHorizontalLimitNoticeTime; }
  int32_t GetCh1PositionNoticeTime() const { return m_nCh1PositionNoticeTime; }
  int32_t GetCh2PositionNoticeTime() const { return m_nCh2PositionNoticeTime; }
  int32_t GetMathNoticeTime() const { return m_nMathNoticeTime; }
  int32_t GetTriggerLimitNoticeTime() const { return m_nTriggerLimitNoticeTime; }
  int32_t GetCh1OffsetNoticeTime() const { return m_nCh1OffsetNoticeTime; }
  int32_t GetCh2OffsetNoticeTime() const { return m_nCh2OffsetNoticeTime; }
  int32_t GetDelayValueNoticeTime() const { return m_nDelayValueNoticeTime; }
  int32_t GetEventNoticeTime() const { return m_nEventNoticeTime; }
  int32_t GetInputNoticeTime() const { return m_nInputNoticeTime; }

  // ===== Measurement slots and windows =====

  // Slot 0..3 remembers one readout; any other slot number is ignored.
  void SetMeasureSlot(int slot, int16_t kind, int16_t param, int16_t flags);
  // Marks all four slots empty (kind 3); parameters and flags stay.
  void ClearMeasureSlots();
  // The word of slot 0..3; any other slot number reads slot 0.
  int16_t GetMeasureSlotKind(int slot) const;
  int16_t GetMeasureSlotParam(int slot) const;
  int16_t GetMeasureSlotFlags(int slot) const;
  // Store the value clamped to 0..12000 points.
  void SetMeasureWindowStart(int value);
  void SetMeasureWindowEnd(int value);
  void SetZoomMeasureWindowStart(int value);
  void SetZoomMeasureWindowEnd(int value);

  // ===== Model and small state =====

  // Model code 0 (2 GS/s, 2 M points), 1 and 2 (1 GS/s) from the calibration data;
  // any other code is taken as the 2 GS/s model.
  void SetModel(int modelCode);
  WORD GetModelFlag() const { return m_nModelFlag; }
  void StartHelpMode();
  // 0 channel 1, 1 channel 2, 2 math or FFT, 3 none; tells the measurement dialog
  // whether an FFT source is measured.
  void SetMeasureSource(int source);
  void SetAntiAliasing(int value);
  int32_t GetMeterFunction() const { return m_nMeterFunction; }
  bool IsDelayPartsZero() const;
  double GetHorizontalPosition() const { return m_dHorizontalPosition; }
  // Trigger level of channel 0 or 1; any other channel is logged and reads 0.
  int32_t GetChannelTriggerLevel(int channel) const;
  // Sets or clears the holdoff enable bit of the tmsr shadow only.
  void SetTmsrBit10(int flag);
  int32_t GetTriggerMode() const { return m_nTriggerMode; }
  int32_t GetTriggerLevelPosition() const { return m_nTriggerLevelPosition; }
  int16_t GetTriggerSetting() const { return m_nTriggerSetting; }
  // TV mode id of the current TV standard (1147 for an unknown standard).
  int16_t GetTVTriggerMode() const;
  // Line number of the current TV standard and mode (1 when they have none).
  int16_t GetTVTriggerCustomLine() const;
  // Pulse-width limits of the current glitch qualifier (1 for the open side).
  int32_t GetGlitchTriggerQualifierMin() const;
  int32_t GetGlitchTriggerQualifierMax() const;
  // value x factor when that is not larger than value, else -1e9.
  static double ScaleIfNotLarger(int value, double factor);

  // ===== Previous setting and hardware refresh =====

  // Copies what the auto-scale may change into the previous-setting block.
  void StorePrevSetting();
  // Re-applies the previous-setting block through the setters (the auto-scale Undo
  // key), then the sweep that the auto-scale kept.
  void SetRecallPrevSetting();
  // Re-applies what lives in devices rather than in FPGA registers (colour scheme and
  // backlight unless the auto-scale is busy, gains and offsets, buzzer) and wakes the
  // acquisition.
  void RefreshHardware();

  // ===== Device settings =====
  //
  // Each stores its setting first, then applies it to the device that realises it; none
  // wakes the acquisition. An option id outside a setter's list is logged and stored,
  // and the device keeps its state.

  // Display format 115 Y-T, 116 X-Y; a change clears the overlay's plot area.
  void SetXYMode(int format);
  // Backlight level; the GPIO device clamps it to 3..10.
  void SetBacklight(int level);
  // Probe unit 0 volts, 1 amperes of channel 0 or 1; any other channel is logged and
  // changes nothing.
  void SetChannelProbeUnit(int channel, int unit);
  // Buzzer tone 1240 low, 1241 medium, 1242 high.
  void SetSoundFrequency(int id);
  // Buzzer volume 1244 low, 1245 medium, 1246 high.
  void SetSoundVolume(int id);
  // USB port 1217 off, 1218 host, 1219 client: GPIO lines 16, 34 and 38.
  void SetUsbMode(int id);
  // Colour scheme 1253 outdoor (backlight 10), 1254 indoor, 1255 night vision
  // (backlight 5); then the window system's twelve colours from the scheme's words.
  void SetColorScheme(int id);
  // Meter function id: relative mode off unless a logger runs, the module configured
  // (or marked for it while its calibration mode is on), the meter buzzer on for diode
  // and continuity.
  void SetMeterFunction(int id);
  // The multimeter module's calibration security code: the registry value
  // "CalSecurityCode" under "\Software\Quorlin\Meter" when it is four decimal digits,
  // else DMM_CAL_SECURITY_CODE (a value of another form is logged).
  std::string GetMeterCalSecurityCode() const;

  // ===== Trigger mode register and trigger sources =====
  //
  // The trigger setters keep a shadow of each FPGA trigger register (window A), change
  // the bits of the chosen option, write the whole register and log it. Options are
  // language string ids; an id the register's table does not list is logged, and its
  // field is written with all bits set. Sources: 1 channel 1, 0 channel 2, 2 external.

  // Sweep 1155 Single, 1156 Auto, 1157 Normal: tmsr bit 4; the id is always stored.
  void SetTriggerMode(int sweep);
  // Trigger type index 0 edge, 1 glitch, 2 TV, 3 Nth edge, 4 CAN, 5 LIN: tmsr bits 0-3.
  void SetTriggerSetting(int index);
  // Slope 1116 rising, 1117 falling, 1118, 1119: the comparator edge in tmsr bits 7-9,
  // turned over for an inverted source channel. The id itself is not stored.
  void SetEdgeSlope(int slope);
  // The slope id the user chose, decoded from tmsr bits 7-9 (0 for an unknown code).
  int GetEdgeSlope() const;
  // Store the source of one trigger type and switch the trigger path to it.
  void SetEdgeTriggerSource(int source);
  void SetGlitchTriggerSource(int source);
  void SetTVTriggerSource(int source);
  void SetCANTriggerSource(int source);
  void SetLINTriggerSource(int source);
  void SetNthEdgeTriggerSource(int source);
  // The source of the current trigger type (the edge source for an unknown type).
  int GetTriggerSource() const;
  // The horizontal mode (110 main, 111 zoom, 112 roll, 114 X-Y); 110 until the
  // hardware start is complete.
  int GetAcquisitionMode() const;
  // Resends the relay words with the probe-compensation output pulsed on (flag
  // non-zero) or off.
  void ApplyTriggerPathBits(int flag);
  // Records an FPGA counter reading; true while the last ten readings spread by more
  // than 150.
  bool IsCounterUnstable(int32_t reading);

  // ===== Trigger level =====
  //
  // Levels are in codes, 48 to a division. A level outside its range is set to the
  // nearer end and raises the trigger-limit notice.

  // External trigger level -480..480: the external-trigger DAC word.
  void SetTriggerLevelPosition(int level);
  // Trigger level -288..288 of channel 0 or 1; the comparator DAC is written only while
  // that channel is the trigger source.
  void SetTriggerLevelHw(int channel, int level);
  // The same without updating the scope view's unrounded level (volts/div stepping).
  void SetTriggerLevelOnVoltChange(int channel, int level);
  // Writes a comparator word, clamped to 0x8000..0x8FFF.
  void SetTriggerLevelDac(unsigned word);
  // The external trigger level as a voltage text; also returned.
  std::string GetTriggerLevelString(std::string& text) const;
  // The trigger level of channel 0 or 1 relative to its zero line, as a voltage text.
  std::string GetChannelOffsetString(std::string& text, int channel) const;

  // ===== Front-end relay shift register =====

  // Composes and sends the relay words: the pulse word (always when onlyOnLatchChange
  // is 0, else only when a range latch changes), a 150 or 500 ms wait, the hold word;
  // then the ADC fine gain. probeCompensation 2 pulses that output on, 1 off, 0 leaves it.
  void SetHC595(int onlyOnLatchChange, int probeCompensation);
  // The next SetHC595 reads the relay table of channel 0 or 1 from
  // "\Nand Flash\GPIO_CH1.txt" or "GPIO_CH2.txt" (the service menu's request keys).
  void RequestRelayTableFile(int channel);

  // ===== Channel gain, offset and volts/div =====

  // A new range 0..13 for channel 0 or 1: relays, offset, gain, potentiometers, control
  // word, then the trigger level kept at its voltage and the math scale re-limited.
  // alwaysPulse non-zero sends the relay pulse word even without a latch change.
  void SetVoltDivisionHw(int channel, int range, int alwaysPulse);
  // The same without the trigger-level and math steps (volts/div key release).
  void ApplyVoltDivisionHw(int channel, int range, int alwaysPulse);
  // Relays, offset and trigger level only, for each step of a held volts/div key.
  void StepVoltDivisionHw(int channel, int range, int alwaysPulse);
  // Position -192..192: the offset DAC word; moveTriggerLevel keeps the trigger level's
  // voltage.
  void SetChannelPosition(int channel, int position, int moveTriggerLevel);
  // Offset DAC word during the offset calibration: value itself (absolute) or the last
  // word plus value.
  void SetChannelOffsetHw(int channel, int value, int absolute);
  // AD8370 code of the current range during the gain calibration.
  void SetChannelGainHw(int channel, unsigned code);
  // ADC fine gain during the gain calibration.
  void SetChannelGainFineHw(int channel, unsigned fineGain);
  // Volts per division of channel 0 or 1's range times its probe factor; 0 for an
  // unknown probe factor (logged) or channel.
  float GetVoltDivision(int channel) const;
  void SetChannelShow(int channel, int show);
  void SetChannelProbeValue(int channel, int probe);

  // The record of channel 0 or 1; nullptr for any other index, which callers log.
  CChannel* ChannelRecord(int channel);
  const CChannel* ChannelRecord(int channel) const;

  // ===== Time base, acquisition mode and run/stop =====
  //
  // Time-base index 0..31 runs 2 ns/div .. 50 s/div in 1-2-5 steps; a division is 50
  // screen columns. An index outside 0..31 (a damaged settings file) is stored as it is
  // and taken as the nearest end wherever a table is read.

  // The time per division in milliseconds and in seconds; an index outside 0..31 is
  // logged and gives 0.
  double Time2DoubleFloat(int index) const;
  float GetTimeDivision(int index) const;
  // The holdoff key's step in 10 ns counts: 1 up to index 7, then 2, 4, 10 .. 100000000.
  int GetHoldoffStep(int index) const;
  // A new main time base: record length, fine gain and offsets of the interleave state,
  // the interleave calibration when one channel is shown at a fast time base, the ADC
  // clock registers. The callers wake the acquisition.
  void SetTimeBaseHw(int index);
  // Horizontal mode 110 main, 111 zoom, 112 roll (never faster than 50 ms/div), 114 X-Y.
  void SetAcquisitionMode(int mode);
  // 1 runs, 0 stops; the first stop keeps a snapshot of the scales, the delay and where
  // the trigger sample lies in the stopped record.
  void SetRunStop(int run);
  // Toggles run/stop, ends the auto-scale tracking, clears the traces on a restart and
  // wakes the acquisition.
  void SetRunStopAndClear();
  // Steps between the main and the zoom time base, never negative; the zoom index is kept
  // at 1 or more on the 1 GS/s models and at 0 or more on the 2 GS/s model.
  void SetZoomSteps(int steps);
  // The zoom window's time-base index: max(0, m_nTimeBaseIndex - m_nZoomSteps - 1),
  // stored in m_nOffsetTimeBaseIndex and returned.
  int16_t CalcOffsetTimeBaseIndex();
  // True below time-base index 5 (2 GS/s model) or 6 (1 GS/s models), and in the
  // acquisition types 1, 3 and 4.
  bool IsFastSamplingRange() const;
  // 0 ends the auto-scale tracking and restores the edge coupling and the relays.
  void SetAutoScaleTracking(int on);
  // The time-base index whose signal count is nearest to count (19 for a count up to
  // 4); the current index while count lies within -1/3 .. +1/2 of its own.
  int FindTimeBaseIndexForCount(int current, int count) const;
  // Whether the auto-scale tracking may stop at this index with this signal count.
  bool IsAutoTrackDone(int index, int count) const;
  // Whether the edge source's range asks for a slower time base; also stored in the
  // hardware object's auto-track range flag. 0 when count is 0.
  bool CheckAutoTrackRange(int index, int count);

  // ===== Horizontal delay and position =====
  //
  // Delays and positions are doubles in screen columns (50 to a division). The time
  // reference shifts every delay, limit and delay text by -250 (0), 0 (1) or +250 (2)
  // columns.

  // The horizontal delay in columns; 0 while the mode in force is roll.
  double GetDelay() const;
  // Delay limits in columns for m_nTimeBaseIndex (its low 16 bits): the largest by
  // index and model, the most negative by index alone; any index outside 0..31 gives
  // 600 and -500000.
  double GetMaxDelay() const;
  double GetMinDelay() const;
  // The same for the index in use: m_nTimeBaseIndex while running, the index of the
  // stopped record while stopped.
  double GetMaxDelayShown() const;
  double GetMinDelayShown() const;
  // Store the delay within the limits shifted by the time reference; the touched form
  // also raises the limit notice or the delay-value notice.
  void SetDelay(double delay);
  void SetDelayTouched(double delay);
  // The delay limited to GetMinDelay .. GetMaxDelay - 300; 0 in roll mode.
  double GetDelayClamped() const;
  // The delay at the stop limited the same way (no roll test).
  double GetStopDelayClamped() const;
  // 0 left, 1 centre, 2 right; wakes the acquisition.
  void SetTimeReference(int reference);
  // Magnification x 100 between the shown time base and the one the stopped record was
  // taken at: 200 while running; while stopped 100 x T(shown) / T(stopped), where a
  // stopped index up to 14 counts as 14, limited to 0.001 .. a cap set by the stopped
  // index.
  double GetTimeBaseZoomRatio() const;
  // Limits of the zoom window position in zoom columns.
  double GetMaxPanPosition();
  double GetMinPanPosition();
  // Stores the zoom window position within its limits; a limit applied in zoom mode
  // raises the time-base notice unless quiet. zoomSteps is not read: the limits follow
  // the settings' own zoom index.
  void SetZoomPosition(double position, int16_t zoomSteps, int quiet);
  // A zoom position as a signed time in the edit parts (seconds .. picoseconds), cut at
  // the unit of the zoom index's band.
  void SplitDelayIntoParts(int zoomIndex, double position);
  // The edit parts back to the zoom position, within its limits.
  void ComputeDelayFromParts();
  // The delay as a time in the delay parts, its lowest part rounded to whole columns of
  // index; then ClipDelayLimits.
  void SetHorizontalDelay(int index, double delay);
  // The delay parts back to m_dDelay in columns of m_nTimeBaseIndex, within the limits.
  void ClipDelayLimits();

  // ===== Horizontal value texts =====
  //
  // A text that needs a time-base index outside 0..31 reads "- - -".

  // The holdoff time ("60 ns", "23.45 us"), fewer decimals at slower time bases.
  std::string GetStringHoldoff() const;
  // The zoom position's distance from the main delay at the zoom index as a time;
  // decimals 6 gives the notice form "Delay = ...".
  std::string GetStringDelay(int decimals, int16_t index, double position) const;
  // The horizontal delay as a time text with 0..6 decimals: the delay parts' time with
  // the opposite sign (GetStringDelayPartsTime).
  std::string GetStringDelayValue(int decimals) const;
  // The trigger level of channel 0 or 1 as shown on the screen (level plus position, or
  // position minus level when the channel is inverted) in its range, probe factor and
  // unit, as FormatUnitValue writes it ("%.2f %s").
  std::string GetChannelTriggerLevelString(int channel) const;
  // The time held in the delay parts, with the opposite sign, within the delay limits.
  std::string GetStringDelayPartsTime(int16_t decimals) const;
  // The main delay as a time offset from the time reference.
  std::string GetTimeOffsetString(int decimals) const;

  // ===== Cursor settings =====
  //
  // X positions in columns from the trigger point (50 to a division), Y positions in
  // codes (48 to a division). Sources: 0 off, 1 channel 1, 2 channel 2, 3 the analyser
  // trace, 4 none, 5 on in the X-Y display. The setters only store: the cursors are a
  // display matter.

  void SetCursorX1(double x);
  void SetCursorX2(double x);
  // Stored within -1920..1920; any other position is ignored.
  void SetCursorY1(int y);
  void SetCursorY2(int y);
  // 0 first, 1 second, 2 both, 4 none.
  void SetSelectedXCursor(short n);
  void SetSelectedYCursor(short n);
  // The current source; a non-zero apply also sets the source of each horizontal mode.
  void SetCursorSource(int source, int apply);
  // Cursor, measurement, math and FFT sources to the channels shown (auto-scale undo).
  void AdjustCursorSourceToShownChannels();

  // The time cursors of the last measurement pass whose result was valid, kept in the
  // measurement engine's working words (SettingArchiveMeasure.cpp).
  double GetSavedCursorX1() const;
  double GetSavedCursorX2() const;
  void SetSavedCursorX(double x1, double x2);

  // ===== Horizontal cursor readout texts =====

  // Time of X cursor 0 or 1 from the trigger point, or of the pair's distance (2); in
  // the FFT view their frequency.
  std::string GetCursorOffsetXString(int which);
  // 1/dX of the X cursor pair as a frequency; "- - -" when both are at one position.
  std::string GetStringCursorFreq(int which);

  // ===== Vertical cursor readout texts =====

  // The level of Y cursor 1 (which 0), of Y cursor 2 (1) or their distance (2) in volts
  // or amperes of the source channel's scale; in the X-Y display axis 0 reads the X
  // pair on channel 1 and axis 1 the Y pair on channel 2. "- - -" for a range outside
  // 0..13 or an unknown probe factor.
  std::string GetCursorOffsetYString(int which, short axis) const;
  // The same with the lines on the trace of cursor source `source` (the measurement
  // markers stand on the trace of the readout they follow).
  std::string GetCursorOffsetYString(int which, short axis, int source) const;

  // ===== Trigger qualifier registers =====

  // TV standard id: tv_tmsr bits 4-7; always stored.
  void SetTVTriggerStandard(int standard);
  // TV mode id: tv_tmsr bits 0-3; stored for the current standard when it is known.
  void SetTVTriggerMode(int mode);
  // Line of the current standard and mode, clamped to its field, as the FPGA's line
  // count in tv_tlsr.
  void SetTVTriggerCustomLine(int line);
  void SetCANSignal(int signal);
  void SetCANMoreStandard(int standard);
  void SetCANMoreBaud(int baud);
  void SetCANMoreSmplPt(int samplePoint);
  void ClearTriggerRegister57();
  void SetLINMoreSmplPt(int samplePoint);
  void SetLINMoreBaud(int baud);
  void SetLINMoreStandard(int standard);
  void SetLINSync(int sync);
  // Glitch qualifier 1331 wider, 1332 narrower, 1333 between, 1334 outside.
  void SetGlitchTriggerQualifier(int qualifier);
  // 1126 positive, 1127 negative; wakes the acquisition.
  void SetGlitchTriggerPolarity(int polarity);
  // Width limits in 5 ns ticks of the current qualifier.
  void SetGlitchTriggerQualifierMin(DWORD width);
  void SetGlitchTriggerQualifierMax(DWORD width);
  // Nth-edge count 1..65535, idle time 12..2,000,000,000 ticks, slope 2007/2008.
  void SetNthEdgeCount(int count);
  void SetNthEdgeIdleTime(DWORD ticks);
  void SetNthEdgeSlope(int slope);

  // ===== Math and FFT settings and scale ladders =====
  //
  // The analyser trace is a math trace (mode 1) or an FFT spectrum (mode 2). Each math
  // function family has its own scale index into a 1-2-5 ladder: A (add/subtract,
  // multiply, divide) 500000 .. 1e-9, D (differentiate) 2e14 .. 1e-6, I (integrate)
  // 1 .. 2e-15 per division. A scale setter clamps the request into a window that
  // follows the channels' volts/div and probe factors (and the time base for the
  // differentiate and integrate families); storing a bound of the window raises the math
  // notice unless the automatic fit runs.

  // 0 off, 1 math, 2 FFT. With both channels off a change to 1 or 2 is refused with a
  // message and the analyser is switched off.
  void SetMathMode(int mode);
  // Offsets in codes, math -192..192 and FFT -384..384, and the FFT scale index 0..6
  // (1 .. 100 dB/div): clamped, and a clamp raises the math notice.
  void SetMathOffset(int position);
  void SetFFTOffset(int position);
  void SetFFTScale(int index);
  void SetMathAddScale(int index);
  void SetMathMulScale(int index);
  void SetMathDivScale(int index);
  void SetMathDiffScale(int index);
  // A request below 0 or above 44 is stored as 0 or 44 without looking at the window.
  void SetMathIntegScale(int index);
  // Moves the math function and the FFT source to what the shown channels allow and
  // brings both source dialogs to them.
  void AdjustMathToShownChannels();
  // The ladder value of the family's index; an index outside the ladder is logged and
  // read as the nearest end.
  double GetMathAddScaleDouble() const;
  double GetMathMulScaleDouble() const;
  double GetMathDivScaleDouble() const;
  double GetMathDiffScaleDouble() const;
  double GetMathIntegScaleDouble() const;
  // The math offset in the family's unit: the offset in divisions times the scale.
  double GetMathAddOffsetDouble() const;
  double GetMathMulOffsetDouble() const;
  double GetMathDivOffsetDouble() const;
  double GetMathDiffOffsetDouble() const;
  double GetMathIntegOffsetDouble() const;

  // ===== Math and FFT scale and offset texts =====
  //
  // The unit follows the probe units of the channels the function uses ("V", "A", "U"
  // mixed, "V^2", "W", "Ω", "S", "V/s", "Vs/" and the like); a divide, differentiate or
  // integrate family whose function is not chosen has empty unit texts.

  // "%.2f <prefix><unit>": selector 0 the level of Y cursor 1, 1 of Y cursor 2, 2 their
  // distance, any other value the trace offset.
  std::string GetMathAddOffsetString(int selector) const;
  std::string GetMathMulOffsetString(int selector) const;
  std::string GetMathDivOffsetString(int selector) const;
  std::string GetMathDiffOffsetString(int selector) const;
  std::string GetMathIntegOffsetString(int selector) const;
  std::string GetFFTOffsetString(int selector) const;
  // The scale per division ("500kV/", "1Ω/", "200 TV/s", "2 fAs/", "20 dB/").
  std::string GetMathAddScaleString() const;
  std::string GetMathMulScaleString() const;
  std::string GetMathDivScaleString() const;
  std::string GetMathDiffScaleString() const;
  std::string GetMathIntegScaleString() const;
  std::string GetFFTScaleString() const;
  // The unit of the math column of the CSV export.
  std::string GetCsvMathAddUnit() const;
  std::string GetCsvMathMulUnit() const;
  std::string GetCsvMathDivUnit() const;
  std::string GetCsvMathDiffUnit() const;
  std::string GetCsvMathIntegUnit() const;

  // ===== Trigger, clock and number texts =====

  // The TV line number, or "N/A" when the current mode has no line.
  std::string GetStringTVTriggerCustomLine() const;
  // The glitch width limits as times, or "N/A" for the side the qualifier leaves open.
  std::string GetStringGlitchTriggerQualifierMin() const;
  std::string GetStringGlitchTriggerQualifierMax() const;
  std::string GetStringNthEdgeCount() const;
  std::string GetStringNthEdgeIdleTime() const;
  std::string GetStringYear() const;
  std::string GetStringMonth() const;
  std::string GetStringDay() const;
  std::string GetStringHour() const;
  std::string GetStringMinute() const;
  // "JAN" .. "DEC"; empty for a month outside 1..12.
  std::string GetMonthAbbreviation() const;
  // The language text that means none.
  std::string GetStringNone() const;
  // value in engineering notation ("+1.500E+0") into buffer, at most size bytes;
  // returns what snprintf returns.
  static int FormatEngFloat(char* buffer, size_t size, float value);

  // ===== Logger save name =====

  // Copies the low byte of each character of the name over the start of the 50-byte
  // logger save-name field (m_szSlotDateText); no terminator, the rest of the field
  // stays. Characters beyond the field are left out.
  void SetLoggerSaveName(std::string_view name) {
    const std::u16string units = platform::Utf8ToUtf16(name);
    const size_t count = std::min(units.size(), sizeof m_szSlotDateText);
    for (size_t n = 0; n < count; ++n) m_szSlotDateText[n] = static_cast<uint8_t>(units[n] & 0xFF);
  }

  // ===== Settings and setup file loading, calibration reload (storage/SettingArchiveLoad.cpp) =====
  //
  // Run on the caller's thread (GUI, or the remote connection for a received file). The
  // image is applied under g_csHardware, so that neither the draw pass nor the
  // processing of an acquisition reads a half-loaded record.

  // Loads a settings file (int32 1606, int32 model flag, the 4112-byte image), then runs
  // the calibration reload. A file of another format or model, with a short image or
  // longer than header and image, or with an enumerated or index field outside its
  // range (logged), is not applied: silently with startup 1 (program start), with
  // message 3075 and result 0 otherwise (and no reload). A recall (startup 0) keeps the
  // running USB mode, language, clock setting and auto power-off choice; every load
  // keeps the unit's model code. 1 when the file opened and was not refused, else 0.
  BOOL Load(std::string_view path, int startup);
  // Reads the calibration files of the NAND flash ("CalCh1.txt", "CalCh2.txt",
  // "CalDual.txt", "CalInfo.txt", "NonInterTrigCal.txt") and the serial number
  // ("SysInfo.txt"), then brings the scope view, hardware, soft keys, status bar, USB
  // lines, power-off timer and USB folder in line with the record. Always 0.
  int ReloadCalibration();
  // The enumerated and index fields of a settings image that lie outside their ranges,
  // and a model flag other than modelFlag, with a debug line for each: their number.
  static int CountBadFields(std::span<const uint8_t, kSettingsImageSize> image, WORD modelFlag);

  // ===== Calibration record file and chunked copy (storage/SettingArchiveCalInfo.cpp) =====

  // Writes "\Nand Flash\CalInfo.txt": calibration year, month, day and temperature, one
  // "%X" line each. A file that cannot be opened is left as it was.
  void SaveCalInfo();
  // Copies a file in 4096-byte blocks through a temporary file beside the destination
  // that replaces it at the end: 1 when the whole file was copied; 0 when a file cannot
  // be opened or a block cannot be read or written (logged; the destination keeps what
  // it held).
  static BOOL CopyFileChunked(std::string_view source, std::string_view destination);

  // ===== Trace files (storage/SettingArchiveWave.cpp) =====
  //
  // Kinds 0 channel 1, 1 channel 2, 2 math, 3 persistence map (storage/TraceFile.h).

  // The file of a kind in a slot of the storage location (NAND flash for 1539, else the
  // USB stick); empty for a kind above 3.
  std::string TraceFilePath(int kind, int slot) const;
  // Writes one file of the save slot from the trace store or, for kind 3, from the
  // frame and image layer of the overlay. Runs inside the draw pass (g_csHardware held).
  // 1 when written, 0 after a failure (logged).
  BOOL SaveWave(int kind);
  // Reads one file of the recall slot into the recalled-trace buffer of its kind, or
  // plots a persistence map (force is passed to the plot). A missing file changes
  // nothing. Codes outside their range count as 0; a short persistence map is
  // zero-filled. 1 when read or missing, 0 when the file exists but does not open.
  BOOL RecallWave(int kind, int force);

  // ===== Setup-and-trace slot save (storage/SettingArchiveSlot.cpp) =====

  // Saves the setup and the shown traces into the save slot with the two date records,
  // then shows the outcome (3087, 3323, 3324 or 3325). Runs inside the draw pass.
  void SaveSetupAndTrace();

  // ===== CSV waveform export (storage/SettingArchiveCsv.cpp) =====

  // The traces on screen as a CSV file in the internal CSV slot or as a date-named file
  // on the USB stick, then the outcome's message. GUI thread.
  void SaveCsvFile();
  // Builds the CSV text of the shown traces and writes it (with its terminating zero
  // byte) to csvPath, and on the internal location the slot's date record to
  // datePath. 1 when both were written, 0 otherwise. GUI thread.
  int SaveWaveToCsvAll(const std::string& csvPath, const std::string& datePath);
  // The sample rate of the current time base (the status line's rate text) as a number
  // with one of the units "us", "Ks", "Ms" or "Gs", with form (0..6) decimals, e.g.
  // "500.00 Ms".
  std::string& GetStringSampleRate(std::string& text, int form) const;

  // ===== The record (offsets in bytes) =====

  // ---- Popup state, auto-scale ticks, save locations, service and calibration flags (+0)
  int32_t m_Reserved0{};                           // +0 reserved
  int32_t m_Reserved4{};                           // +4 reserved
  // +8 1 while a message-box popup (popup ids 149, 210) is shown
  int32_t m_bMessageBoxOpen{};
  // +12 1 while a selection popup (measurement 145, meter source 179, math source 204, FFT source
  // 205) is shown
  int32_t m_bSelectDialogOpen{};
  // +16 tick count (ms) stored by the sampling thread when an auto-scale run ends
  int32_t m_nAutoScaleEndTick{};
  // +20 tick count (ms) taken at the release of the auto-scale key, just before the auto-scale run
  // starts
  int32_t m_nAutoScaleStartTick{};
  // +24 written by the auto-scale routine at its end (result word)
  int32_t m_nAutoScaleResult{};
  // +28 storage location id of meter and logger saves (language string id, e.g. 1539 internal)
  int16_t m_nMeterLoggerSaveLocation{};
  uint16_t m_Pad30{};                              // +30
  // +32 storage location id of scope saves and recalls (setups, traces, images, CSV; language
  // string id, e.g. 1539 internal)
  int16_t m_nSaveLocation{};
  uint16_t m_Pad34{};                              // +34
  // +36 service flag: show the ADC setting values (service menu key toggles it; default setup
  // clears it)
  int32_t m_bShowAdcSetting{};
  // +40 service flag: DC tuning mode of the gain/potentiometer service menu (toggled there; default
  // setup clears it)
  int32_t m_bDcTuning{};
  // +44 number of acquisitions summed so far by the interleaved-ADC phase measurement (0..16)
  int16_t m_nAdcPhaseCount{};
  uint16_t m_Pad46{};                              // +46
  // +48 service flag for the DC-gain calibration step: 1 = non-interleaved (service keys for
  // CH1/CH2), 0 = interleaved
  int32_t m_bDcGainCalNonInterleaved{};
  // +52 set to 1 when calibration steps have stored new calibration words (next to each
  // settings-file save that follows a calibration step: horizontal calibration, fine gain,
  // post-calibration check, self-calibration steps, gain/offset programming during calibration)
  int32_t m_bCalibrationChanged{};
  // +56 set to 1 by the post-calibration check when it stores a new max/min
  int32_t m_bCheckResultChanged{};
  // +60 set to 1 when the offset DAC word leaves its range during self-calibration (the failure is
  // also appended to the self-calibration failure log)
  int32_t m_bOffsetCalFailed{};
  // +64 high-temperature state from the power controller (battery temperature frames): set when an
  // over-temperature is reported, tested on the next frame before powering off
  int32_t HighTemperature{};
  int32_t m_Reserved68{};                          // +68 reserved
  int32_t m_Reserved72{};                          // +72 reserved
  // +76 byte flag: set to 1 when a sweep change or a RUN/STOP press is pending (trigger-mode key
  // selecting Single, RUN/STOP key-down)
  uint8_t m_bTriggerModeChanged{};
  uint8_t m_Pad77[3]{};                            // +77
  // +80 1 after a recalled trace was plotted into the trace layer
  int32_t m_bRecalledTracePlotted{};
  // +84 self-calibration reminder word: set to 1 at view creation and by the self-calibration key
  // when it is 0
  int32_t m_bSelfCalPending = 1;
  // +88 battery queries sent by the logger view: the logger timer sets it to 0 whenever its tick
  // counter is a multiple of 7200 and, while it is below 1, sends one battery query (the bytes
  // 0x12, 0x13) to the power controller and counts it up
  int32_t m_nLoggerBatteryQueryCount = 3;

  // ---- Channel records (+92, +500)
  CChannel m_Channel1;  // +92
  CChannel m_Channel2;  // +500

  // ---- Notice stamps and horizontal position (+908)
  // +908 notice time stamp (CSettingArchive::MakeTimeStamp seconds) of the last delay change
  int32_t m_nDelayNoticeTime{};
  // +912 notice time stamp of the last CH1 vertical position change
  int32_t m_nCh1PositionNoticeTime{};
  // +916 notice time stamp of the last CH2 vertical position change
  int32_t m_nCh2PositionNoticeTime{};
  // +920 word cleared (0) by the external-trigger calibration service key
  int32_t m_nExtTriggerCalWord{};
  int32_t m_Reserved924{};                         // +924 reserved
  // +928 zoom window position in columns of the zoom time base (double, default 0.0), kept within
  // its limits by the zoom position setter
  double m_dHorizontalPosition{};
  double m_Reserved936{};                          // +936 reserved

  // ---- Slot date text (+944)
  // +944 slot date text buffer, 8-bit characters (one byte per character of the date text; no
  // terminator is added): the logger save fills it and writes these 50 bytes as the slot date file
  uint8_t m_szSlotDateText[50]{};
  uint8_t m_Reserved994[1500]{};                   // +994 reserved

  // ---- Model, channel traces, meter function, horizontal calibration (+2494)
  // +2494 model flag: 1 = 2 GS/s model (model code 0), 0 = the 1 GS/s models (set by
  // CSettingArchive::SetModel at boot)
  uint16_t m_nModelFlag{};
  int32_t m_Reserved2496{};                        // +2496 reserved
  // +2500 channel 1 trace word: cleared by the CH1 on/off key, written by the sampling thread
  int32_t m_bCh1TraceValid = 1;
  // +2504 channel 2 trace word: cleared by the CH2 on/off key, written by the sampling thread
  int32_t m_bCh2TraceValid = 1;
  int32_t m_nMeterFunction = 1172;                 // +2508 meter function = language string id
  // +2512 horizontal (trigger position) calibration finished flag: 1 after a successful run
  int32_t m_bHorizCalDone{};
  // +2516 horizontal trigger-position compensation, interleaved sampling (signed; CalDual.txt line
  // 19)
  int32_t m_nHorizCompInter{};
  // +2520 horizontal trigger-position compensation, non-interleaved sampling (signed; CalDual.txt
  // line 20; used when building records)
  int32_t m_nHorizCompNonInter{};
  // +2524 horizontal calibration service word: cleared by the service keys, read by the calibration
  int32_t m_nHorizCalRetries{};
  // +2528 horizontal calibration step direction (+1 default, -1 after an overshoot)
  int32_t m_nHorizCalDirection = 1;

  // ---- Relay shift-register working words (+2532)
  uint8_t m_Reserved2532[88]{};                    // +2532 reserved
  // +2620 channel 1 ADC fine-gain byte as last written by the relay shift-register setter
  // CSettingArchive::SetHC595 (after the hold word)
  int16_t m_nCh1LastFineGain{};
  // +2622 channel 2 ADC fine-gain byte as last written by CSettingArchive::SetHC595
  int16_t m_nCh2LastFineGain{};
  uint8_t m_Reserved2624{};                        // +2624 reserved
  uint8_t m_Pad2625[3]{};                          // +2625

  // ---- Calibration date and temperature (+2628)
  int32_t m_cal_year = 2011;                       // +2628 calibration date: year
  int32_t m_cal_month = 1;                         // +2632 calibration date: month 1..12
  int32_t m_cal_day = 1;                           // +2636 calibration date: day
  int32_t m_cal_temperature = 23;                  // +2640 calibration temperature in degrees C

  // ---- Probe calibration, trigger register shadows, time base, acquisition, display, power
  //      controller, trigger DACs, DRDA, averaging, sweep, backlight, colour scheme (+2644)
  // +2644 probe-calibration channel choice (0, 1, 2; default 1)
  int32_t m_nProbeCalChannel = 1;
  // +2648 shadow of FPGA trigger register tmsr (register word 36): bits 0-3 trigger type code, bit
  // 4 Single/Normal sweep, bits 5-6 external source, bits 7-9 edge slope, bit 10 holdoff enable
  uint16_t m_TriggerModeRegister{};
  uint16_t m_Pad2650{};                            // +2650
  // +2652 time-base index 0..31 (0 = 2 ns/div .. 31 = 50 s/div; default 17 = 1 ms/div)
  int32_t m_nTimeBaseIndex = 17;
  // +2656 time-base index used with the horizontal position: max(0, time-base index - zoom steps -
  // 1) (CSettingArchive::CalcOffsetTimeBaseIndex)
  int16_t m_nOffsetTimeBaseIndex = 16;
  uint16_t m_Pad2658{};                            // +2658
  // +2660 time-base index of the stopped record (snapshot at stop; default 17)
  int32_t m_nStopTimeBaseIndex = 17;
  int32_t m_Reserved2664 = 17;                     // +2664 reserved
  // +2668 measurement source: 0 CH1, 1 CH2, 2 math/FFT, 3 none (set by the channel on/off keys when
  // no channel is shown and math is off)
  int16_t m_nMeasureSource{};
  uint16_t m_Pad2670{};                            // +2670
  // +2672 display interpolation sin(x)/x on (1, default) or off
  int32_t m_bSinc = 1;
  // +2676 display vectors (connected points) on (1, default) or dots
  int32_t m_bVectors = 1;
  int32_t m_nRecordLength = 1200;                  // +2680 acquisition record length in points
  int32_t m_bRunning = 1;                          // +2684 acquisition running (1, default) or stopped
  int32_t m_nEdgeTriggerSource = 1;                // +2688 edge trigger source: 1 CH1, 0 CH2, 2 external
  // +2692 edge trigger coupling code: 0 AC, 1 DC, 2 LF reject, 3 HF reject, 4 noise reject
  int32_t m_nEdgeCoupling = 1;
  // +2696 glitch (pulse) trigger coupling code, same codes as the edge coupling
  int32_t m_nGlitchCoupling = 1;
  // +2700 acquisition type: 0 normal, 1 (set at the end of a calibration run), 2 peak detect, 3
  // high resolution, 4 average
  int16_t m_nAcquireType{};
  uint16_t m_Pad2702{};                            // +2702
  int32_t m_bNoiseRejection = 1;                   // +2704 trigger noise rejection on (1, default) or off
  int32_t m_nPersistence{};                        // +2708 display persistence: 0 off, 1, 2
  // +2712 display clear request: set to 1 by acquisition, display-clear and horizontal-mode keys
  int32_t m_bClearRequest{};
  // +2716 horizontal mode id: 110 main, 111 zoom, 112 roll, 114 XY
  int16_t m_nAcquisitionMode = 110;
  // +2718 horizontal mode (as CSettingArchive::GetAcquisitionMode reports it) when the RUN/STOP key
  // last stopped the acquisition
  int16_t m_nStopAcquisitionMode = 110;
  // +2720 display format: 115 Y-T, 116 X-Y (CSettingArchive::SetXYMode; a change clears the
  // overlay)
  int16_t m_nXYMode = 115;
  uint16_t m_Pad2722{};                            // +2722
  // +2724 battery temperature in degrees C from the power controller ("BT" frames)
  int32_t m_nBatteryTemperature{};
  int32_t m_Reserved2728{};                        // +2728 reserved
  // +2732 power-controller value: battery capacity percent ("CA" frames; 100 is stored as 98)
  int32_t m_nBatteryCapacity{};
  // +2736 power adapter present (power-controller frames AI-BI / AO-BI / AI-BO)
  int32_t m_bAdapterIn{};
  int32_t m_bBatteryIn{};                          // +2740 battery present (power-controller frames)
  // +2744 battery critical flag reported by the power controller (message 3020 when set)
  int32_t m_bBatteryCritical{};
  // +2748 battery low flag reported by the power controller (message 3021 when set)
  int32_t m_bBatteryLow{};
  // +2752 charging blocked by battery temperature (set at 55 C and above, cleared below 46 C;
  // message 3022)
  int32_t m_bChargeBlocked{};
  // +2756 last trigger-level DAC value written for edge source CH1 (0x8000..0x8FFF)
  int32_t m_nTriggerDacCh1{};
  // +2760 last trigger-level DAC value written for edge source CH2
  int32_t m_nTriggerDacCh2{};
  // +2764 last external-trigger level DAC word written by the trigger level programming
  int32_t m_nTriggerDacValue{};
  int32_t m_Reserved2768{};                        // +2768 reserved
  // +2772 DRDA service word, fast time bases (0 default; 0..7)
  int32_t m_nDrdaFast{};
  int32_t m_nDrdaSlow = 4;                         // +2776 DRDA service word, slow time bases
  int32_t m_bTuneTemperature{};                    // +2780 service flag of the temperature tuning key
  // +2784 model code reported by the FPGA at hardware start (0, 1, 2)
  int16_t m_nModelCode{};
  // +2786 shadow of FPGA register ptmsr (glitch/pulse trigger mode, register word 44)
  uint16_t m_PulseTriggerModeRegister{};
  // +2788 shadow of FPGA register tv_tmsr (TV trigger mode, register word 40)
  uint16_t m_TvTriggerModeRegister{};
  uint16_t m_Reserved2790{};                       // +2790 reserved
  // +2792 shadow of FPGA register ctmsr (CAN trigger, register word 56)
  uint16_t m_CanTriggerModeRegister{};
  // +2794 shadow of FPGA register ltmsr (LIN trigger, register word 52)
  uint16_t m_LinTriggerModeRegister{};
  int16_t m_nAverageCount = 8;                     // +2796 number of averaged acquisitions
  // +2798 number of acquisitions accumulated so far in averaging
  int16_t m_nAverageDone{};
  // +2800 redraw / average restart request: set to 1 by keys, calibration steps and the remote
  // server after a change
  int32_t m_bRedrawRequest{};
  // +2804 TDC calibration service word (cleared by the service key, set by the post-calibration
  // check)
  int32_t m_nTdcCalWord{};
  // +2808 trigger-zero calibration state word: cleared by the trigger-zero service keys, written
  // and read by the calibration steps
  int32_t m_nTrigZeroCalWord{};
  int32_t m_nBacklight = 5;                        // +2812 backlight level
  // +2816 trigger sweep id: 1155 Single, 1156 Auto, 1157 Normal
  int32_t m_nTriggerMode = 1156;
  // +2820 sweep id in force for the acquisition (last sweep other than Single set by the
  // trigger-mode key; copied at run/stop; default 1156)
  int32_t m_nRunTriggerMode = 1156;
  // +2824 sweep id chosen on the trigger-mode key and restored after a single shot
  int32_t m_nSavedTriggerMode = 1156;
  int32_t m_nColorScheme = 1254;                   // +2828 colour scheme id: 1253, 1254, 1255

  // ---- Delay, time reference, sound (+2832)
  // +2832 horizontal delay (double), clamped to the delay limits of the time-base index
  double m_dDelay{};
  // +2840 delay part: seconds (written by CSettingArchive::SetHorizontalDelay)
  int32_t m_nDelayPartS{};
  int32_t m_nDelayPartMs{};                        // +2844 delay part: milliseconds
  int32_t m_nDelayPartUs{};                        // +2848 delay part: microseconds
  int32_t m_nDelayPartNs{};                        // +2852 delay part: nanoseconds
  int32_t m_nDelayPartPs{};                        // +2856 delay part: picoseconds
  // +2860 time reference: 0, 1, 2 = delay offset -250, 0, +250 (left, centre, right)
  int32_t m_nTimeReference{};
  int32_t m_nStopTimeReference{};                  // +2864 time reference snapshot at stop
  int32_t m_nSoundVolume = 1244;                   // +2868 buzzer volume id
  int32_t m_nSoundFrequency = 1240;                // +2872 buzzer frequency id

  // ---- Math and FFT, meter buzzer, key sound, analyzer channel, FFT window (+2876)
  int32_t m_nMathMode{};                           // +2876 math display mode: 0 off, 1 math, 2 FFT
  // +2880 math mode saved when the roll key (or the X-Y display) takes the analyzer away
  int32_t m_nSavedMathMode{};
  // +2884 measurement source saved together with m_nSavedMathMode
  int16_t m_nSavedMeasureSource{};
  uint16_t m_Pad2886{};                            // +2886
  int32_t m_nMathFunction = 1080;                  // +2888 math function id
  int32_t m_nMathOffset{};                         // +2892 math trace offset, -192..192 (screen units)
  int32_t m_nMathAddScale = 17;                    // +2896 scale index of the add/subtract math trace
  int32_t m_nMathMulScale = 17;                    // +2900 scale index of the multiply math trace
  int32_t m_nMathDiffScale = 17;                   // +2904 scale index of the differentiate math trace
  int32_t m_nMathIntegScale = 26;                  // +2908 scale index of the integrate math trace, 0..44
  int32_t m_nMathDivScale = 17;                    // +2912 scale index of the divide math trace
  // +2916 1 while the automatic scale fit of a newly chosen math function runs: set by the switch
  // into math mode, lowered by the sampling thread at the end of the fit, by the refusal of
  // CSettingArchive::SetMathMode and by the scope view's timer 6
  int32_t m_bMathScaleAuto{};
  int32_t m_nFFTSource = 1090;                     // +2920 FFT source id
  int32_t m_nFFTOffset{};                          // +2924 FFT trace offset, -384..384
  // +2928 1 while the automatic fit of a newly chosen FFT source runs: set by the FFT source keys
  // and the remote-control server, lowered by the sampling thread at the end of the fit, by the
  // refusal of CSettingArchive::SetMathMode and by the scope view's timer 6
  int32_t m_bFFTReset{};
  // +2932 FFT scale index 0..6 (1, 2, 5, 10, 20, 50, 100 dB/div; default 4)
  int32_t m_nFFTScale = 4;
  // +2936 written by the trace processing when it updates math and FFT
  int32_t m_nFFTState{};
  int32_t m_bMeterBuzzer{};                        // +2940 meter buzzer on (1) or off (0, default)
  int32_t m_bKeySound{};                           // +2944 key click sound on (1) or off (0, default)
  int32_t m_nAnalyzerChannel = 1551;               // +2948 analyzer channel choice id
  int32_t m_nFFTWindow = 1324;                     // +2952 FFT window id

  // ---- Cursors, save format, recall kind (+2956)
  int32_t m_bCursorReadout{};                      // +2956 cursor readout shown (1) / hidden (0, default)
  // +2960 cursor source: 0 off, 1 CH1, 2 CH2, 3 analyzer trace (math when the math mode is 1, FFT
  // when 2), 4 none (no channel or analyzer on), 5 on (X-Y display)
  int32_t m_nCursorSource = 1;
  int32_t m_nCursorSourceMain = 1;                 // +2964 cursor source kept for the main horizontal mode
  int32_t m_nCursorSourceZoom = 1;                 // +2968 cursor source kept for the zoom mode
  int32_t m_nCursorSourceRoll = 1;                 // +2972 cursor source kept for the roll mode
  int32_t m_nCursorSourceXY = 2;                   // +2976 cursor source kept for the Y-T/X-Y key
  int32_t m_Reserved2980{};                        // +2980 reserved
  // +2984 active cursor pair: 0 the X pair (time/frequency, default), 1 the Y pair (amplitude)
  int32_t m_nCursorMode{};
  int32_t m_Pad2988{};                             // +2988
  // +2992 cursor X1 position in columns (50 per division) of time from the trigger point (double,
  // default 50.0)
  double m_dCursorX1 = 50.0;
  // +3000 cursor X2 position in columns from the trigger point (double, default -50.0)
  double m_dCursorX2 = -50.0;
  // +3008 cursor Y1 position in codes (48 per division), -1920..1920
  int32_t m_nCursorY1 = 48;
  int32_t m_nCursorY2 = -48;                       // +3012 cursor Y2 position in codes, -1920..1920
  // +3016 four working words of the measurement engine (written and read by
  // CMeasurement::CalcMeasure and CMeasurement::ZoomCalcMeasure)
  int32_t m_nMeasureWork[4]{};
  int32_t m_Reserved3032[2]{};                     // +3032 reserved
  // +3040 selected X cursor: 0 first, 1 second, 2 both, 4 none
  int16_t m_nSelectedXCursor = 4;
  // +3042 selected Y cursor: 0 first, 1 second, 2 both, 4 none
  int16_t m_nSelectedYCursor = 4;
  int16_t m_nSaveFormat = 2179;                    // +3044 save format id
  int16_t m_nRecallWhat = 2214;                    // +3046 recall kind id

  // ---- Measurement markers and readouts, calibration check references, slots, USB mode (+3048)
  // +3048 written only when a Delay or Phase readout is created: 1 (channel code 0, source 1390), 2
  // (1, 1390), 3 (2, 1389), 4 (2, 1388), 5 (0, 1389), 6 otherwise
  int32_t m_nDelayPairCode{};
  // +3052 measurement markers and readouts on (1) / off (0, default)
  int32_t m_bMeasureOn{};
  int16_t m_nMarkerTimeKind{};                     // +3056 measurement marker time kind 0..13
  int16_t m_nMarkerLevelKind = 6;                  // +3058 measurement marker level kind 0..20
  int16_t m_nMarkerReadout{};                      // +3060 channel code (0, 1, 2) of the readout created last
  uint16_t m_Pad3062{};                            // +3062
  // +3064 TDC / 2 GS/s calibration state word (set by its service key, the sampling thread and at
  // start-up, cleared by the post-calibration check)
  int32_t m_bTdcCalDone{};
  int32_t m_nCalMax = 6350;                        // +3068 post-calibration check reference maximum
  int32_t m_nCalMin = 5505;                        // +3072 post-calibration check reference minimum
  // +3076 set to 1 when the post-calibration check stored new max/min
  int32_t m_bCalCheckStored{};
  int32_t m_nLoggerSlot = 1;                       // +3080 logger save slot number
  int32_t m_nUsbMode = 1217;                       // +3084 USB mode id
  int32_t m_nSaveSlot = 1;                         // +3088 save slot number 1..10
  int32_t m_nRecallSlot = 1;                       // +3092 recall slot number 1..10
  int32_t m_Reserved3096{};                        // +3096 reserved

  // ---- Trigger level position, self-calibration completion words (+3100)
  int32_t m_nTriggerLevelPosition{};               // +3100 trigger level in screen units, -480..480
  // +3104 self-calibration completion word, trigger zero step: [interleaved 0/1][channel 0/1]
  int32_t m_nCalCompTrigZero[2][2]{};
  // +3120 completion word, trigger positive step [interleaved][channel]
  int32_t m_nCalCompTrigPos[2][2]{};
  // +3136 completion word, trigger negative step [interleaved][channel]
  int32_t m_nCalCompTrigNeg[2][2]{};
  int32_t m_nCalCompZero[2][2]{};                  // +3152 completion word, zero step [interleaved][channel]
  int32_t m_nCalCompFineGain[2][2]{};              // +3168 completion word, fine gain [interleaved][channel]
  int32_t m_nCalCompDcGain[2][2]{};                // +3184 completion word, DC gain [interleaved][channel]
  // +3200 completion word, coarse gain [interleaved][channel]
  int32_t m_nCalCompCoarseGain[2][2]{};
  // +3216 completion word of the other steps, sub-kind 0 [interleaved][channel]
  int32_t m_nCalCompOther[2][2]{};
  // +3232 completion word of the other steps, sub-kind not 0 [interleaved][channel]
  int32_t m_nCalCompOtherSub[2][2]{};
  int32_t m_nCalComp2GS{};                         // +3248 completion word of calibration kind 9

  // ---- Power measurement, zoom steps, delay edit parts, auto-scale tracking (+3252)
  // +3252 power measurement: volt/ampere channel assignment id
  int16_t m_nPowerVoltAmp = 1500;
  int16_t m_nPowerVoltProbe = 1503;                // +3254 power measurement: voltage probe id
  int16_t m_nPowerSensitivity = 1509;              // +3256 power measurement: current sensitivity id
  // +3258 number of time-base steps between the main and the zoom window (zoom index = main index -
  // steps - 1)
  int16_t m_nZoomSteps{};
  int32_t m_nDelayEditS{};                         // +3260 delay edit part: seconds
  int32_t m_nDelayEditMs{};                        // +3264 delay edit part: milliseconds
  int32_t m_nDelayEditUs{};                        // +3268 delay edit part: microseconds
  int32_t m_nDelayEditNs{};                        // +3272 delay edit part: nanoseconds
  int32_t m_nDelayEditPs{};                        // +3276 delay edit part: picoseconds
  int32_t m_bAutoScaleTracking{};                  // +3280 auto-scale tracking active
  // +3284 auto-scale tracking enable word of the sampling thread
  int32_t m_bAutoTrackEnabled = 1;
  // +3288 auto-scale search of channel 1 still to be done: set and cleared by the auto-scale
  // routine and the sampling thread, tested by the sampling thread together with the channel-shown
  // word
  int32_t m_bAutoScaleCh1Pending = 1;
  int32_t m_bAutoScaleCh2Pending = 1;              // +3292 auto-scale search of channel 2 still to be done
  int16_t m_Reserved3296{};                        // +3296 reserved

  // ---- Previous-setting block (+3298)
  int16_t m_nPrevCh1VoltDivIndex{};                // +3298 previous setting: CH1 volts/div index
  int16_t m_nPrevCh2VoltDivIndex{};                // +3300 previous setting: CH2 volts/div index
  int16_t m_nPrevTimeBaseIndex{};                  // +3302 previous setting: time-base index
  int16_t m_nPrevCh1Position{};                    // +3304 previous setting: CH1 vertical position
  int16_t m_nPrevCh2Position{};                    // +3306 previous setting: CH2 vertical position
  int16_t m_nPrevMathMode{};                       // +3308 previous setting: math mode
  int16_t m_nPrevAcquireType{};                    // +3310 previous setting: acquisition type
  // +3312 previous setting: average count (stored only when the acquisition type is 4, average)
  int16_t m_nPrevAverageCount{};
  uint16_t m_Pad3314{};                            // +3314
  // +3316 previous setting: record length (low 16 bits, sign-extended)
  int32_t m_nPrevRecordLength{};
  int16_t m_nPrevTriggerSetting{};                 // +3320 previous setting: trigger type index
  uint16_t m_Pad3322{};                            // +3322
  int32_t m_nPrevTriggerType{};                    // +3324 previous setting: trigger type id
  int16_t m_nAutoScaleTriggerMode = 1156;          // +3328 sweep id kept by the auto-scale routine
  uint16_t m_Pad3330{};                            // +3330
  int32_t m_nPrevEdgeTriggerSource = 1;            // +3332 previous setting: edge trigger source
  int32_t m_nPrevEdgeCoupling{};                   // +3336 previous setting: edge coupling
  int32_t m_nPrevEdgeSlope{};                      // +3340 previous setting: edge slope
  // +3344 previous setting: CH1 trigger level word (CChannel +16)
  int32_t m_nPrevCh1TriggerLevel{};
  int32_t m_nPrevCh2TriggerLevel{};                // +3348 previous setting: CH2 trigger level word
  int32_t m_nPrevTriggerLevelPosition{};           // +3352 previous setting: trigger level position
  int32_t m_bPrevVectors{};                        // +3356 previous setting: vectors on/off
  int32_t m_bPrevSinc{};                           // +3360 previous setting: sin(x)/x on/off
  int32_t m_nPrevPersistence{};                    // +3364 previous setting: persistence
  // +3368 previous setting: acquisition mode as GetAcquisitionMode reports it (110 until boot
  // complete)
  int16_t m_nPrevAcquisitionMode{};
  int16_t m_nPrevXYMode{};                         // +3370 previous setting: display format id
  int16_t m_nPrevTimeReference{};                  // +3372 previous setting: time reference
  uint16_t m_Pad3374{};                            // +3374
  double m_dPrevDelay{};                           // +3376 previous setting: horizontal delay (double)
  int16_t m_nPrevGlitchSource{};                   // +3384 previous setting: glitch trigger source
  uint16_t m_Pad3386{};                            // +3386
  int32_t m_nPrevGlitchCoupling{};                 // +3388 previous setting: glitch coupling
  int16_t m_nPrevGlitchPolarity{};                 // +3392 previous setting: glitch polarity id
  int16_t m_nPrevGlitchQualifier{};                // +3394 previous setting: glitch qualifier id
  // +3396 previous setting: glitch minimum width of the current qualifier
  // (GetGlitchTriggerQualifierMin)
  int32_t m_nPrevGlitchMin{};
  // +3400 previous setting: glitch maximum width of the current qualifier
  // (GetGlitchTriggerQualifierMax)
  int32_t m_nPrevGlitchMax{};
  int16_t m_nPrevTVSource{};                       // +3404 previous setting: TV trigger source
  int16_t m_nPrevTVStandard{};                     // +3406 previous setting: TV standard id
  // +3408 previous setting: TV mode id of the current standard
  int16_t m_nPrevTVMode{};
  // +3410 previous setting: TV line number of the current standard and mode
  int16_t m_nPrevTVLine{};
  int16_t m_nPrevNthEdgeSource{};                  // +3412 previous setting: Nth-edge source
  uint16_t m_Pad3414{};                            // +3414
  int32_t m_nPrevNthEdgeCount{};                   // +3416 previous setting: Nth-edge count
  int32_t m_nPrevNthEdgeIdleTime{};                // +3420 previous setting: Nth-edge idle time
  int16_t m_nPrevNthEdgeSlope{};                   // +3424 previous setting: Nth-edge slope id
  // +3426 sweep id in force before roll mode was entered: stored by the roll key, which then sets
  // Auto
  int16_t m_nPreRollTriggerMode = 1156;
  int16_t m_nPrevCANSource{};                      // +3428 previous setting: CAN source
  int16_t m_nPrevCANSignal{};                      // +3430 previous setting: CAN signal id
  int16_t m_nPrevCANStandard{};                    // +3432 previous setting: CAN standard id
  int16_t m_nPrevCANBaud{};                        // +3434 previous setting: CAN baud id
  int16_t m_nPrevCANSamplePoint{};                 // +3436 previous setting: CAN sample point id
  uint16_t m_Reserved3438{};                       // +3438 reserved
  // +3440 previous setting: the LIN trigger settings, five halfwords in the order source, sync,
  // standard, baud, sample point
  int16_t m_nPrevLinWords[5]{};

  // ---- Auto-scale settings, holdoff (+3450)
  // +3450 channels found by auto-scale: 0 channel 1 only, 1 channel 2 only, 2 both, 3 none
  int16_t m_nAutoScaleState{};
  // +3452 CH1 m_bShow as it was before auto-scale (restored when auto-scale finds no signal)
  int32_t m_bCh1ShownBeforeAutoScale{};
  int32_t m_bCh2ShownBeforeAutoScale{};            // +3456 CH2 m_bShow as it was before auto-scale
  // +3460 auto-scale active flag (acquisition keys clear it, auto-scale and the sampling thread set
  // it)
  int32_t m_bAutoScaleActive{};
  int16_t m_nAutoScaleMode = 1477;                 // +3464 auto-scale mode id
  int16_t m_nAutoScaleChannels = 1479;             // +3466 auto-scale channels id
  int16_t m_nAutoScaleAcqMode = 1482;              // +3468 auto-scale acquisition mode id
  uint16_t m_Pad3470{};                            // +3470
  int32_t m_nHoldoff = 6;                          // +3472 trigger holdoff count

  // ---- Settings-changed flag (+3476)
  // +3476 settings-changed flag: set to 1 after a setting change (with the acquisition wake-up
  // event)
  int32_t m_bSettingChanged{};

  // ---- Trigger type and the settings of each trigger type (+3480)
  // +3480 trigger type id: 1103 Edge, 1104 Glitch, 1105 TV, 1428 CAN, 1433 LIN, 2002 Nth edge
  int32_t m_nTriggerType = 1103;
  int16_t m_Reserved3484{};                        // +3484 reserved
  uint16_t m_Pad3486{};                            // +3486
  // +3488 set to 1 by the acquisition, horizontal-mode keys and the remote server
  int32_t m_bAcquireRestart{};
  int16_t m_nTVTriggerSource = 1;                  // +3492 TV trigger source
  int16_t m_nTVTriggerStandard = 1142;             // +3494 TV standard id
  // +3496 TV line number per standard and mode (15 halfwords; defaults
  // 1,1,1,314,1,314,1,264,1,1,1,1,2,2,2)
  int16_t m_nTVCustomLine[15]{1, 1, 1, 314, 1, 314, 1, 264, 1, 1, 1, 1, 2, 2, 2};
  // +3526 TV mode id per standard (9 halfwords; defaults 1147 x5, 1151 x3, 1147)
  int16_t m_nTVTriggerModePerStandard[9]{1147, 1147, 1147, 1147, 1147, 1151, 1151, 1151, 1147};
  int16_t m_nGlitchTriggerSource = 1;              // +3544 glitch trigger source
  int16_t m_nGlitchTriggerPolarity = 1126;         // +3546 glitch polarity id
  int16_t m_nGlitchTriggerQualifier = 1331;        // +3548 glitch qualifier id 1331..1334
  uint16_t m_Pad3550{};                            // +3550
  int32_t m_nGlitchMin1 = 200;                     // +3552 glitch minimum width for qualifier 1331
  int32_t m_nGlitchMax1 = 2000;                    // +3556 glitch maximum width for qualifier 1332
  int32_t m_nGlitchMin2 = 200;                     // +3560 glitch minimum width for qualifier 1333
  int32_t m_nGlitchMax2 = 2000;                    // +3564 glitch maximum width for qualifier 1333
  int32_t m_nGlitchMin3 = 200;                     // +3568 glitch minimum width for qualifier 1334
  int32_t m_nGlitchMax3 = 2000;                    // +3572 glitch maximum width for qualifier 1334
  int16_t m_nCANTriggerSource = 1;                 // +3576 CAN trigger source
  int16_t m_nCANBaud = 2143;                       // +3578 CAN baud id
  int16_t m_nCANSamplePoint = 2152;                // +3580 CAN sample point id
  int16_t m_nCANStandard = 1461;                   // +3582 CAN standard id
  // +3584 choice of the CAN trigger-condition soft key of the CAN settings menu (option id, 1472
  // start of frame)
  int16_t m_nCANTriggerOn{};
  int16_t m_nCANSignal = 2161;                     // +3586 CAN signal id
  int16_t m_nLINTriggerSource = 1;                 // +3588 LIN trigger source
  int16_t m_nLINBaud = 1438;                       // +3590 LIN baud id
  int16_t m_nLINSamplePoint = 1452;                // +3592 LIN sample point id
  int16_t m_nLINStandard = 1445;                   // +3594 LIN standard id
  // +3596 choice of the LIN trigger-condition soft key of the LIN settings menu (option id, 1474
  // sync break)
  int16_t m_nLINTriggerOn{};
  int16_t m_nLINSync = 1449;                       // +3598 LIN sync id
  int16_t m_nNthEdgeTriggerSource = 1;             // +3600 Nth-edge trigger source
  // +3602 trigger type index 0..5 (CSettingArchive::SetTriggerSetting)
  int16_t m_nTriggerSetting{};
  int32_t m_nNthEdgeIdleTime = 12;                 // +3604 Nth-edge idle time
  int32_t m_nNthEdgeCount = 1;                     // +3608 Nth-edge count
  int16_t m_nNthEdgeSlope = 2007;                  // +3612 Nth-edge slope id: 2007 rising, 2008 falling
  uint16_t m_Pad3614{};                            // +3614

  // ---- Meter settings (+3616)
  CMeterData m_MeterData;  // +3616

  // ---- Trigger-comparator and trigger-level calibration words (+3640)
  // +3640 trigger-comparator calibration words, interleaving mode: [channel 0..1][rising zero, pos,
  // neg, falling zero, pos, neg] (12 halfwords; CalDual.txt lines 4-15)
  uint16_t m_nTrigCalInter[12]{0x8704, 0x8AB8, 0x8350, 0x8704, 0x8AB8, 0x8350,
                               0x8704, 0x8AB8, 0x8350, 0x8704, 0x8AB8, 0x8350};
  uint16_t m_nTrigLevelCalZero = 1426;             // +3664 trigger-level DAC word at the stored level 0
  // +3666 trigger-level DAC word at the stored level -480, shown +5 V for the external trigger
  uint16_t m_nTrigLevelCalPos = 3517;
  // +3668 trigger-level DAC word at the stored level +480, shown -5 V
  uint16_t m_nTrigLevelCalNeg = 1013;
  // +3670 external-trigger calibration words (written by the external-trigger service key only)
  uint16_t m_nExtTrigCal[4]{};
  // +3678 trigger-comparator calibration words, non-interleaved: same order as the interleaving set
  // (NonInterTrigCal.txt)
  uint16_t m_nTrigCalNonInter[12]{};
  uint16_t m_Pad3702{};                            // +3702

  // ---- Display clear, stop snapshot, roll-mode memory (+3704)
  // +3704 display cleared flag (display-clear and recall-clear keys set 1; run and auto-scale clear
  // it)
  int32_t m_bDisplayCleared{};
  int16_t m_nStopCh1VoltDivIndex{};                // +3708 stop snapshot: CH1 volts/div index
  int16_t m_nStopCh2VoltDivIndex{};                // +3710 stop snapshot: CH2 volts/div index
  int32_t m_nStopCh1Position{};                    // +3712 stop snapshot: CH1 position
  int32_t m_nStopCh2Position{};                    // +3716 stop snapshot: CH2 position
  double m_dStopDelay{};                           // +3720 stop snapshot: horizontal delay (double)
  // +3728 stop snapshot taken by CSettingArchive::SetRunStop: 0 when the trigger sample of the
  // stopped record lies within the record, else the record length minus that sample
  int32_t m_nStopTriggerOverrun = 200000;
  // +3732 time-base index in force before roll mode was entered: stored by the roll key
  int16_t m_nPreRollTimeBaseIndex = 17;
  uint16_t m_Pad3734{};                            // +3734
  // +3736 horizontal delay in force before roll mode was entered: stored by the roll key,
  // re-applied when roll mode is left
  double m_dPreRollDelay{};
  // +3744 time-base index of roll mode: the roll key raises it to 22 when it is below 22 and the
  // acquisition runs, then applies it
  int16_t m_nRollModeTimeBaseIndex = 25;
  uint16_t m_Pad3746{};                            // +3746

  // ---- Notice stamps, auto power-off, status event (+3748)
  int32_t m_nTriggerLevelNoticeTime{};             // +3748 notice time stamp: trigger level keys
  // +3752 auto power-off id: 1199 off, 1200 5 min, 1201 15 min, 1202 30 min, 1203 60 min, 1204 120
  // min
  int32_t m_nAutoPowerOff = 1199;
  // +3756 notice time stamp: time-base change moved the delay
  int32_t m_nTimeBaseNoticeTime{};
  int32_t m_nZoomNoticeTime{};                     // +3760 notice time stamp: zoom index at its limit
  int32_t m_nCh1OffsetNoticeTime{};                // +3764 notice time stamp: CH1 offset keys
  int32_t m_nCh2OffsetNoticeTime{};                // +3768 notice time stamp: CH2 offset keys
  // +3772 notice time stamp: delay value changed by the delay setter
  int32_t m_nDelayValueNoticeTime{};
  int32_t m_nCursorNoticeTime{};                   // +3776 notice time stamp: cursor keys
  // +3780 notice time stamp: time base or delay pushed past its limit
  int32_t m_nHorizontalLimitNoticeTime{};
  // +3784 notice time stamp: math/FFT offset or scale at a limit
  int32_t m_nMathNoticeTime{};
  // +3788 notice time stamp: trigger level pushed past its limit
  int32_t m_nTriggerLimitNoticeTime{};
  int32_t m_nEventNoticeTime{};                    // +3792 notice time stamp: last status event
  // +3796 status event code shown with the event notice (1 default setup, 3, 5 storage, 6 printer,
  // 7 time-out)
  int16_t m_nEventCode{};
  uint16_t m_Pad3798{};                            // +3798
  // +3800 notice time stamp: channel input kind changed (voltage/current); no operation
  // stamps it, so the overlay's input notice shows only what a loaded settings file holds
  int32_t m_nInputNoticeTime{};
  // +3804 channel of the input notice: kept in the file image as loaded and saved; the
  // input notice names both channels itself, so nothing reads it
  int16_t m_nInputNoticeChannel{};
  uint16_t m_Pad3806{};                            // +3806

  // ---- Channel key states, measurement selection (+3808)
  int32_t m_bCh1Enabled = 1;                       // +3808 CH1 on/off key state
  int32_t m_bCh2Enabled = 1;                       // +3812 CH2 on/off key state
  // +3816 time-base index taken when an acquisition in roll mode stops (by the RUN/STOP key or by
  // the sampling thread)
  int16_t m_nStopRollTimeBaseIndex{};
  uint16_t m_Pad3818{};                            // +3818
  int32_t m_Reserved3820{};                        // +3820 reserved
  int32_t m_Reserved3824{};                        // +3824 reserved
  // +3828 word assembled by the sampling thread from two 16-bit hardware values (high, low)
  int32_t m_nSampledHardwareWord{};
  int32_t m_Reserved3832{};                        // +3832 reserved
  // +3836 flag written by the zoom measurement (0/1), read by the overlay
  int32_t m_bZoomMeasureFlag{};
  // +3840 measurement dialog word (0 after measure-clear and default setup, set by the measurement
  // dialog)
  int32_t m_nMeasureDialogPage{};
  int32_t m_bMeasureDlgWord{};                     // +3844 measurement dialog selection flag
  int32_t m_nMeasureSelect = 1;                    // +3848 measurement selection word
  int16_t m_nMeasureKind = 1031;                   // +3852 measurement kind id
  uint16_t m_Pad3854{};                            // +3854
  int32_t m_nMeasureSource1 = 1388;                // +3856 measurement source 1 id
  int32_t m_nMeasureSource2 = 1389;                // +3860 measurement source 2 id
  int32_t m_bTraceHidden{};                        // +3864 set and cleared by the overlay draw pass
  // +3868 halfword written and read back by the sampling thread
  int16_t m_nSamplingScratch{};
  uint16_t m_Reserved3870[3]{};                    // +3870 reserved

  // ---- Menus, measurement slots, calibration check word (+3876)
  int16_t m_nMenuCurrent{};                        // +3876 current menu / screen state id (GetMenuCurrent)
  int16_t m_nMenuPrevious{};                       // +3878 previous menu id
  // +3880 measurement slot kind, 4 slots: channel code of the readout (0 CH1, 1 CH2, 2 math/FFT, 3
  // empty, default)
  int16_t m_nMeasureSlotKind[4]{3, 3, 3, 3};
  // +3888 measurement slot parameter, 4 slots: source id of the readout (1388 channel 1, 1389
  // channel 2, 1390 analyzer, or 0)
  int16_t m_nMeasureSlotParam[4]{};
  // +3896 measurement slot flags, 4 slots: measurement result index of the readout (1..32)
  int16_t m_nMeasureSlotFlags[4]{};
  int16_t m_Reserved3904[3]{};                     // +3904 reserved
  int16_t m_nCalCheckWord = 64;                    // +3910 calibration check word

  // ---- Image and print options, display mode, run snapshot, anti-aliasing, scope logger,
  //      self-calibration flags (+3912)
  int32_t m_bSaveInvert{};                         // +3912 saved images inverted
  // +3916 recalled trace shown (set by plotting a recalled trace, cleared by display clear)
  int32_t m_bRecalledTraceShown{};
  int32_t m_bPrintInvert{};                        // +3920 printed images inverted
  int32_t m_Reserved3924 = 2202;                   // +3924 reserved
  int32_t m_Reserved3928 = 2207;                   // +3928 reserved
  int32_t m_nQuickPrint = 2201;                    // +3932 quick-print action id
  int32_t m_nMeterLoggerQuickPrint{};              // +3936 quick-print action id of the meter/logger screens
  int32_t m_nPrintFormat = 2182;                   // +3940 print format id
  int32_t m_Reserved3944{};                        // +3944 reserved
  // +3948 auto-scale in progress flag (acquisition keys clear, auto-scale sets)
  int32_t m_bAutoScaleBusy{};
  int16_t m_nDisplayMode = 1;                      // +3952 view shown: 1 scope, 3 meter, 4 logger
  uint16_t m_Pad3954{};                            // +3954
  // +3956 result of the auto-track range check stored by the sampling thread during auto-scale
  // tracking when the time base must change
  int32_t m_nAutoTrackStep{};
  int32_t m_bCh1Running = 1;                       // +3960 CH1 acquired while running
  int32_t m_bCh2Running = 1;                       // +3964 CH2 acquired while running
  int32_t m_bAntiAliasing = 1;                     // +3968 anti-aliasing on (1, default) or off
  int32_t m_Reserved3972{};                        // +3972 reserved
  int32_t m_Reserved3976{};                        // +3976 reserved
  // +3980 number of readouts created by a user action, counted up to 2 (0 after measure-clear)
  int16_t m_nScopeLoggerItemCount{};
  // +3982 four halfwords: result index of readout slot 0, its channel code, result index of slot 1,
  // its channel code (rewritten after every readout creation)
  int16_t m_nScopeLoggerItems[4]{};
  // +3990 sampling-thread counter (set to 100 at view creation and when an interrupted
  // self-calibration is cleared; counted and compared with 29 and 57 by the sampling thread)
  int16_t m_nSamplingCounter = 100;
  int32_t m_bSelfCalRequested{};                   // +3992 self-calibration requested/confirmed flag
  // +3996 self-calibration running flag (the sampling thread runs the calibration steps while set)
  int32_t m_bSelfCalRunning{};

  // ---- Measurement windows, language, logger, clock setting, help, key-handler words (+4000)
  int16_t m_nMeasureWindowStart{};                 // +4000 measurement window start 0..12000
  int16_t m_nMeasureWindowEnd = 12000;             // +4002 measurement window end 0..12000
  int16_t m_nZoomMeasureWindowStart{};             // +4004 second measurement window start
  int16_t m_nZoomMeasureWindowEnd = 12000;         // +4006 second measurement window end
  int32_t m_Reserved4008{};                        // +4008 reserved
  int16_t m_nLanguage = 1206;                      // +4012 language id 1206..1215
  uint16_t m_Reserved4014[3]{};                    // +4014 reserved
  int16_t m_nMeterLoggerState = 2171;              // +4020 meter logger state id
  uint16_t m_Pad4022{};                            // +4022
  int32_t m_nMeterLoggerFunction = 1347;           // +4024 meter logger function id
  int32_t m_Reserved4028 = 1363;                   // +4028 reserved
  int16_t m_nScopeLoggerState = 2169;              // +4032 scope logger state id
  int16_t m_nScopeLoggerStatistic = 2163;          // +4034 scope logger statistic id
  // +4036 logger kind: 0 none, 1 meter logger, 2 scope logger
  int32_t m_nLoggerKind{};
  int32_t m_nClockYear = 2010;                     // +4040 clock setting: year
  int32_t m_nClockMonth = 1;                       // +4044 clock setting: month
  int32_t m_nClockDay = 1;                         // +4048 clock setting: day
  int32_t m_nClockHour{};                          // +4052 clock setting: hour
  int32_t m_nClockMinute{};                        // +4056 clock setting: minute
  int32_t m_Reserved4060{};                        // +4060 reserved
  int32_t m_Reserved4064{};                        // +4064 reserved
  int32_t m_Reserved4068{};                        // +4068 reserved
  // +4072 help mode on (CSettingArchive::StartHelpMode sets 1; CSettingArchive::SaveEnv clears it
  // before writing)
  int32_t m_bHelpMode{};
  int16_t m_nHelpPage{};                           // +4076 help page number
  int16_t m_nHelpKey{};                            // +4078 help soft-key number
  // +4080 help scroll-bar thumb bottom, y pixel, computed and drawn by the help picture drawing
  int16_t m_nHelpThumbBottom{};
  int16_t m_nHelpThumbTop{};                       // +4082 help scroll-bar thumb top, y pixel
  // +4084 1 after the release of menu keys 75, 80, 84 (the help subject is then the page of the
  // last menu key)
  int32_t m_bHelpMenuPage{};
  // +4088 set by the time-reference key, cleared by the global key-down handler
  int32_t m_bTimeRefKey{};
  int32_t m_bHelpRunStop{};                        // +4092 1 after RUN/STOP key-down (85)
  int16_t m_Reserved4096{};                        // +4096 reserved
  uint16_t m_Reserved4098[3]{};                    // +4098 reserved
  int32_t m_nSamplingResult{};                     // +4104 word written by the sampling thread
  int32_t m_Reserved4108{};                        // +4108 reserved

 private:
  // A snapshot of the whole record, taken by SaveEnv.
  CSettingArchive(const CSettingArchive&) = default;

  BOOL WriteImageFile(std::string_view path) const;
  void SaveCalDual() const;
  void SaveNonInterTrigCal() const;
  WORD& TrigCalWord(int channel, int element);
  WORD TrigCalWord(int channel, int element) const;
  void StampNotice(int32_t& own, platform::SystemTime now, std::initializer_list<int32_t*> cleared);
  int LimitTriggerLevel(int level, int limit);
  bool IsUpright(int source, bool externalUpright) const;
  void WriteTriggerRegister(int word, DWORD value) const;
  void LogTriggerRegister(const char* line, unsigned value) const;
  void ApplyOption(WORD& shadow, int word, WORD mask, std::optional<int> code, const char* where, const char* line,
                   WORD unlistedMask = 0);
  template <typename Field>
  void SetTriggerSourcePath(Field& field, int source, WORD& shadow, WORD externalBits, int word);
  void SetBusTriggerSource(int source, WORD& shadow, int word, const char* line, const char* where);
  void ApplyTriggerLevel(int channel, int level, bool updateView, const char* where);
  void DiscardNextAcquisitions() const;
  bool BeginVoltDivision(int channel, int range, int alwaysPulse, const char* where, int& oldRange);
  void ProgramFrontEnd(int channel, int range);
  void StopFailedCalibration();
  void ShowGainFailure(UINT textId);
  void ReapplyMathScale();
  DWORD ComposeFineGain(BYTE ch1, BYTE ch2, const char* logCh1, const char* logCh2) const;
  DWORD NthEdgeRegisterValue() const;
  DWORD StoreGlitchWidth(DWORD& width, bool maximum, const char* where);
  template <typename Self>
  static auto* CalCompWord(Self& self, int kind, int interleaved, int channel, int subKind);
  int TimeReferenceOffset() const;
  double PanLimit(double sign);
  void StoreDelay(double delay, bool touched);
  void StoreMathScale(int32_t& field, int request, int low, int high);
  int LimitWithMathNotice(int value, int low, int high, bool notice);
  void SelectMathFunction(int id);
  void SelectFFTSource(int id);
};

// The channel's (0 or 1) vertical position as a voltage (or current) with its unit:
// position x volts per division of its range / 48 x probe factor, "%.2f %s" with mV, V,
// kV (mA, A, kA for the ampere unit), as FormatUnitValue writes it.
std::string FormatChannelOffsetText(int channel);

static_assert(sizeof(CSettingArchive) == 4112);
static_assert(std::is_standard_layout_v<CSettingArchive>);
static_assert(std::is_trivially_copyable_v<CSettingArchive>);

// The single settings record, built on first use and destroyed at program exit.
CSettingArchive& GetSettingArchive();

// Reads up to 32 characters: a '1' at position i sets bit 31 - i, any other character
// leaves its bit 0.
DWORD BinaryStringToInt(std::string_view bits);

// For tests only: the relay tables, the range latch memory and the table-file requests
// as at program start.
void ResetRelayShiftRegister();

// Points inside SaveEnv at which a test can end the program as a kill or power cut would.
enum class SaveEnvStage {
  kHeaderWritten,  // the temporary file holds only the file header
  kImageFlushed,   // the temporary file is complete and on the medium, not yet renamed
  kImageRenamed,   // the new image file has replaced the old one
};
using SaveEnvStageHook = void (*)(SaveEnvStage);
// For tests only: called at each stage of every SaveEnv; nullptr removes it.
void SetSaveEnvStageHook(SaveEnvStageHook hook);

// For tests only: called after each change of the sweep's run state or mode (SetRunStop,
// SetTriggerMode), on the thread that made it, so that a test can place another thread's
// steps between that change and the next; nullptr removes it.
using SweepChangeHook = void (*)();
void SetSweepChangeHook(SweepChangeHook hook);
