// The hardware object: register windows, devices, serial ports, events, threads and
// the self-calibration engines.
//
// Threads: the sampling thread and the draw thread run here; the GUI thread, the
// remote and USB threads call in as well. Each device (the FPGA, the SPI and I2C buses,
// the two serial ports) is used by one thread at a time: its class holds its own
// device lock over every access, and over every sequence of transfers that belongs
// together (a sensor read, a power-controller frame). The device locks are innermost:
// they may be taken with g_csHardware held, never the other way round, and no device
// lock is held while another is taken. Words shared between threads are atomic; the
// trace store is guarded by g_csHardware.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "display/HardwareOverlay.h"
#include "hardware/AcquisitionStep.h"
#include "hardware/DaqDevice.h"
#include "hardware/HardwareGPIO.h"
#include "hardware/I2CDevice.h"
#include "hardware/SelfCalibration.h"
#include "hardware/ScreenTexts.h"
#include "hardware/SerialPort.h"
#include "hardware/SpiDevice.h"
#include "platform/Sync.h"
#include "platform/Types.h"

class CSettingArchive;

// The global hardware lock: guards the trace store shared by the sampling thread and the
// draw thread. Created before the program starts; separate from the hardware object.
extern platform::CriticalSection g_csHardware;

// The one object that stands for the acquisition board: its devices, the trace store
// with the overlay renderer, the self-calibration engines, the two acquisition events,
// the sampling and draw threads, and the words the sampling thread shares with the rest
// of the program. Built by GetHardware on first use, which opens the devices.
class CHardware {
 public:
  // Opens the devices in member order ("GPX1:", "DAQ1:" with its windows, "I2C1:",
  // "SPI1:"); a device that cannot be opened is logged by its class and left closed.
  CHardware();
  // Stops the two threads (the program ends with them), then destroys the members.
  ~CHardware();
  CHardware(const CHardware&) = delete;
  CHardware& operator=(const CHardware&) = delete;

  // The board's devices (members, opened when the object is built).
  CDaqDevice& Daq() { return m_Daq; }
  CSpiDevice& Spi() { return m_Spi; }
  CI2CDevice& I2c() { return m_I2c; }
  CHardwareGPIO& Gpio() { return m_Gpio; }
  // Opens the four devices again: for a test that has installed a new board. Only
  // while the threads are stopped.
  void OpenDevices();

  // ---- Start-up and the shared acquisition state
  // Sets the acquisition wake-up event and the settings-changed flag.
  void NotifySettingChanged();
  // Measures the main window's traces as the screen shows them now (channel code 1
  // channel 1, 2 channel 2, 3 both), under the trace lock: the readouts' texts and
  // markers then read them, whatever record they hold. A running record the screen
  // previews at another time base than it was taken at (after a time/div key or the
  // port's time base, until the first record of the new one) is measured as it was
  // taken, in its own time: the preview draws it stretched or squeezed between its
  // samples, and read at the new base's columns its pulses' widths were the lines drawn
  // between them (a 10 % pulse read +Duty 7.55 %).
  void MeasureShownTraces(int channels);
  // Something a stopped pass or a stopped frame shows may have changed (a key, a remote
  // request, a popup or notice, a one-shot view timer): wakes the resting sampling loop
  // and the draw thread, which look whether it did. Any thread; never waits.
  void NotifyViewChanged();
  // The sampling loop has processed a record: the draw thread looks at it at once.
  void NotifyFrameInputs();
  // ---- A free-running record and its readouts. A running Auto record that no trigger
  // placed starts wherever the re-arm put it, so no two show the signal alike. While
  // readouts are shown, such a record enters the trace store only when the measurement
  // reads it (the ones between are dropped unread), and the draw thread holds its frames
  // from then until the GUI thread has painted that record's readouts and releases it
  // (ShowHeldFrame): the traces drawn, the readouts beside them and the port's answers
  // come from one record. A hold the GUI thread leaves lasts kFrameHoldMs at most: a
  // second, so that a GUI thread that other work keeps busy for a while still paints the
  // readouts before the frame (at a quarter second, a loaded machine drew a record beside
  // the readouts of the one before).
  static constexpr DWORD kFrameHoldMs = 1000;
  // Set by the sampling thread under g_csHardware before it changes the trace store, and
  // by a frame kept for its cursor texts (CHardwareOverlay::FrameTimeTexts).
  void HoldFrame();
  // Whether a frame is held (any thread).
  bool FrameHeld() const { return m_bFrameHeld; }
  // Milliseconds the draw thread still holds its frames (0: none held, or the hold ran
  // out, which ends it).
  DWORD FrameHoldLeft();
  // GUI thread: paints the held record's readouts (paint, under g_csHardware, then a frame
  // kept for its cursor texts onto the plane), ends the hold and waits (at most
  // kFrameHoldMs) until the draw thread has drawn a frame of that record.
  void ShowHeldFrame(const std::function<void()>& paint = {});
  // What those calls set: the wake-ups of the resting sampling loop and of the resting
  // draw thread (auto-reset; only the two threads wait on them).
  const platform::EventHandle m_hStoppedNews = platform::CreateEvent(false, false);
  const platform::EventHandle m_hFrameNews = platform::CreateEvent(false, false);
  // Set by the draw thread after each frame it drew; with the count of those frames.
  const platform::EventHandle m_hFrameDrawn = platform::CreateEvent(false, false);
  std::atomic<uint32_t> m_nFramesDrawn{0};
  std::atomic<bool> m_bFrameHeld{false};
  std::atomic<DWORD> m_dwFrameHeldTick{0};
  // Stores the tick count as the scope view's time of the last acquisition, then the
  // triggered bit (0x400 or 0).
  void SetTriggeredFlag(int32_t flag);
  // Normal or Single sweep: the latched flag; Auto: the last acquisition's flag, read
  // under g_csHardware.
  int32_t GetTriggeredFlag();
  // 1 when the FPGA's model code fits the model flag (0 for the 2 GS/s model, 2 for the
  // 1 GS/s models), else 0.
  int CheckModel(int modelCode);
  // Opens the power-controller port, then the multimeter port (19200 baud, 8N1); the
  // result of the multimeter port's open.
  BOOL OpenSerialLinks();
  // Closes both ports and ends their readers, leaving them as before their first open:
  // for a test that boots again. Only while nothing else uses the ports.
  void CloseSerialLinks();
  // The start-up sequence: power lines, FPGA start and ready wait, identification and
  // model check (a mismatch saves and removes the settings file, shows the message and
  // reboots), potentiometers, roll mode, the two events, the overlay plane, the draw and
  // sampling threads, the ADC version, the first wake-up and the USB mode.
  void StartHardware();
  // Ends the draw and sampling threads and waits for them; nothing happens when they
  // are not running. The program's end and the tests call it.
  void StopThreads();
  // The overlay draw loop: one Draw of the overlay renderer under g_csHardware, then a
  // pause until the next frame while running; stopped, until NotifyViewChanged, a processed
  // pass or the clock's next second. 10 ms pauses while m_bDrawPaused is set. Ends on
  // StopThreads.
  void DrawThread();
  // One step of the draw loop, under g_csHardware: a frame kept off the plane until the
  // information line showed its texts put there (CHardwareOverlay::FrameTimeTexts); else,
  // where a frame is due, the record it draws measured first when the markers were placed
  // on another (MeasureDrawnRecord), then the frame (the overlay decides whether it draws
  // one). Whether it drew a frame or put the kept one on the plane.
  bool DrawFrame();
  // ---- The markers of the record drawn. The measurement reads one record in each of its
  // intervals; the records between enter the trace store and are drawn beside markers
  // placed on an earlier one. Where records differ from one another (a pulse a sample or
  // two wide at the finest time bases, drawn one record every other pulse, the next every
  // pulse) those markers stood where the trace drawn crosses nothing, dX the distance of
  // another record's crossings. So the sampling loop counts the records it processes into
  // the trace store, each measurement of the store that places the markers notes the count
  // it read, and a frame drawn while the markers are on measures the store first where
  // they were placed on another record: the markers, dX and the readouts beside them are
  // then those of the record drawn. At most one measurement a frame (15 ms) and a record,
  // on the draw thread, under g_csHardware.
  void MeasureDrawnRecord();
  uint64_t m_nStoredRecords = 0;             // g_csHardware
  uint64_t m_nMarkedRecord = UINT64_MAX;     // g_csHardware; none placed yet
  int16_t m_nStoredShownCode = 2;            // g_csHardware; the shown code of the stored record
  // The sampling thread: programs the FPGA, arms, waits for each acquisition, reads it
  // out into the trace store and processes it, over and over. Ends on StopThreads.
  void SamplingThread();

  // ---- The sampling loop (HardwareSampling.cpp) and the processing of an acquisition
  // ---- (HardwareProcessing.cpp); both run on the sampling thread only.

  // What one pass learns and passes on to the processing.
  struct AcquisitionPass {
    WORD status = 0;          // window C 0x60, read once per pass
    WORD tdcCount = 0;        // window C 0x50, at most 65500; 0 replaced by the last count
    int32_t triggered = 0;    // status & 0x400
    bool readOutPassed = true;
    int16_t shownCode = 2;    // 0 channel 1, 1 channel 2, 2 both, 3 none
    int16_t dotMode = 0;      // running with sin(x)/x off
    bool freeRunning = false;  // a free-running record the measurement reads (FreeRecordDropped)
    bool singleRestart = false;  // left unread as the record of the time before Single was chosen
    // The main record read out, and the arm count its arming was stamped with (see
    // SingleArmSetup); none where the pass read no record.
    std::optional<uint64_t> recordArm;
    // The settings count the record was armed at (see SettingChange).
    uint64_t recordChanges = 0;
  };
  // How a pass ends: next pass, full programming, or the thread is being stopped.
  enum class PassEnd { kNextPass, kReprogram, kStop };
  // The full programming: registers (when running or the 2 GS/s calibration is pending),
  // the USB start of the first pass and the one-time 2 GS/s calibration.
  void ProgramAcquisition();
  // One pass: arm, wait, read out, process.
  PassEnd RunSamplingPass();
  // A stopped record shows pan, zoom and scale changes at once, so a stopped loop does not
  // wait for an acquisition; after a quiet pass (no key, no forced refresh) it rests
  // instead until something a stopped pass works from (the settings, the stopped view's
  // key words) differs from what the last pass saw. It looks when it is woken: by the
  // keypad event (kReprogram), by NotifyViewChanged, at the time a pass owes (a
  // measurement or math update its interval held back, a channel just switched on), and
  // once every kStoppedRefreshMs. While drawing is paused (a raw-data transfer asks for
  // block after block) or a refresh is forced the loop does not rest.
  PassEnd RestWhileStopped();
  static constexpr DWORD kStoppedRefreshMs = 1000;
  // A running record read as it fills (50 ms/div and slower) is read again no more often
  // than the screen draws it: the loop rests until the board has filled a new column of
  // the finest pane shown (the zoom pane's in zoom mode) since the last read and a frame
  // asks for the record (AwaitFrameRecord), or until the record is full. Where no frame
  // asks (no draw thread, or one held up) it reads a new column once kUnaskedFillingReadMs
  // have passed since the last read. Frames wait for the loop only while a new column
  // waits for them: one that asks while none has filled is answered at once. A key or anything else NotifyViewChanged tells of, a setting change
  // (the keypad event: kReprogram) and the end of the thread (kStop) end the rest at once.
  // A loop that is stopped, in roll mode, paused or forced to refresh does not rest here.
  PassEnd RestWhileFilling();
  static constexpr DWORD kUnaskedFillingReadMs = 2 * CHardwareOverlay::kFrameInterval;
  // Draw thread, before each frame it composes: where the sampling loop rests on a record
  // that fills (or reads it), asks it for the record filled so far and waits until the
  // trace store holds it, for at most a frame interval; else returns at once. A frame then
  // shows every column the board filled before it asked.
  void AwaitFrameRecord();
  // The frames' asks, the last the sampling loop answered (the trace store then held the
  // record read since the ask, or no new column had filled), and whether it answers them
  // (it rests on a filling record with a new column, or reads it). The answer's event is set at each answer.
  std::atomic<uint32_t> m_nFrameAsks{0};
  std::atomic<uint32_t> m_nFrameAnswers{0};
  std::atomic<bool> m_bAnswersFrames{false};
  const platform::EventHandle m_hFrameAsked = platform::CreateEvent(false, false);
  const platform::EventHandle m_hFrameAnswered = platform::CreateEvent(false, false);
  // Answers every ask made so far (sampling thread), having first stopped answering, so
  // that no later frame waits on the loop until it answers again.
  void AnswerFrameAsks();
  // The finest points of the record filled when the last pass read it or the last rest let
  // a pass go, and the tick of that read (sampling thread only).
  int32_t m_nRestPoints = -1;
  DWORD m_dwRestReadTick = 0;
  // A running record read as it fills is read again at every frame, and a Peak-detect
  // read-out works out each step's extremes over all of its addresses: each read keeps
  // what it took of the data port, and the next read of the same record at the same start,
  // decimation and read-out form takes only the points after those whose addresses the
  // board had all filled then (the rest hold what the memory held). The store gets every
  // point again, as a whole read gives them: the processing moves and clears the raw
  // buffers in place. The main record's filled part, the zoom pane's filled part and the
  // zoom pane's window keep theirs apart (sampling thread only; see ReadFillingPoints).
  struct KeptRead {
    struct Form {
      uint64_t record = UINT64_MAX;  // the start pulses before the record (none)
      int64_t start = 0, decimation = 0;
      WORD command = 0;
      bool operator==(const Form&) const = default;
    } form;
    std::vector<WORD> words;
    int64_t settled = 0;  // the points read whose addresses were all filled
    int64_t filled = 0;   // the board's write address then
  };
  KeptRead m_keptMain, m_keptZoomFilled, m_keptZoomWindow;
  uint64_t m_nRecordStarts = 0;  // start pulses given (sampling thread only)
  bool m_bQuietPass = false;  // sampling thread only
  // m_nSingleArms as the FPGA's last arming found it; none (a count that never stands)
  // after a pass that ran stopped: a stopped loop holds no arming (sampling thread only).
  static constexpr uint64_t kNoArming = UINT64_MAX;
  uint64_t m_nArmingStamp = kNoArming;
  // What the last pass started from and when it ended (sampling thread only).
  std::vector<unsigned char> StoppedPassInputs() const;
  std::vector<unsigned char> m_lastPassInputs;
  DWORD m_dwLastPassTick = 0;
  // A stopped pass that left something for a later pass asks for it at a tick count; the
  // earliest ask stands (sampling thread only). Passes that follow news (changed inputs, a
  // key, an owed pass) owe the measurement and math updates their intervals held back; a
  // plain refresh pass does not.
  void OwePass(DWORD tick);
  bool m_bPassOwed = false;
  DWORD m_dwPassOwedTick = 0;
  bool m_bNewsPass = true;
  // The processing of the read-out record under g_csHardware, then the measurements and
  // the calibration hooks without it; false, with nothing done, for a stale record.
  bool ProcessAcquisition(const AcquisitionPass& pass);
  // For other threads that must find the sampling loop between passes or waiting for an
  // acquisition (checkpoint 0 or 8): polls dAcquisitionStep for at most timeoutMs; FALSE,
  // logged, on time-out.
  BOOL WaitAcquisitionIdle(DWORD timeoutMs);
  // The raw-data transfer's block handshake: requests acquisition-memory block `block`
  // (10000 samples of each channel into the raw buffers) and waits at most timeoutMs for
  // the sampling thread to serve it. On time-out the request is withdrawn, logged, and
  // FALSE returned; the caller then has no block, as after a failed read.
  BOOL ReadRawBlock(int16_t block, DWORD timeoutMs);

  // The one-time 2 GS/s calibration request of the first programming.
  std::atomic<uint8_t> m_b2GSCalRequest{1};
  // Processed passes since the overlay last read and reset the count.
  std::atomic<int32_t> m_nPassCount{0};
  // Tick count of the last measurement run, and passes since the last math/FFT check.
  uint32_t m_dwMeasureTime = 0;
  // ---- The settings a running record was taken at. Every change of a running
  // acquisition's settings is counted: NotifySettingChanged counts one, and a change that
  // another thread makes step by step (a time base over the port, a time/div key's
  // release) is counted as a SettingChange scope from its first step to its end, which
  // notifies. The loop's programming notes the count it programs from, each arming takes
  // that note and the read-out carries it: a record is processed, averaged and measured
  // only while the count still stands at its note, with no change under way, else it is
  // dropped (roll mode keeps its chunks). The check and the trace store's changes hold
  // g_csHardware, and a change begins under it, so a record of the earlier settings never
  // reaches the traces, the average or the readouts once a change has begun, however late
  // its pass reaches them.
  class SettingChange {
   public:
    explicit SettingChange(CHardware& hw);
    // The change is complete: counted once more, the loop woken to program it.
    ~SettingChange();
    SettingChange(const SettingChange&) = delete;
    SettingChange& operator=(const SettingChange&) = delete;

   private:
    CHardware& m_hw;
  };
  // Changes begun (high half) and changes under way (low half).
  std::atomic<uint64_t> m_nSettingChanges{0};
  // The count the last programming started from, and the one the FPGA's last arming took
  // (sampling thread only).
  uint64_t m_nProgrammedChanges = 0;
  uint64_t m_nArmedChanges = 0;
  // Set by the programming of a running acquisition: the first record of the new settings
  // is measured at once, not after the measurement interval, and its readouts shown then
  // (sampling thread only).
  bool m_bMeasureFirstRecord = false;
  // A running record (not roll) whose settings changed since it was armed (see
  // SettingChange); g_csHardware held where the answer must hold until the record is used.
  bool RecordStale(const AcquisitionPass& pass) const;
  // Readouts are shown (a measurement slot in use or the measurement display on).
  static bool ReadoutsShown();
  // The measurement reads this pass's record: a fit in progress, the first record of new
  // settings, or the measurement interval passed (sampling thread only).
  bool MeasurementDue() const;
  // A completed running Auto record that did not trigger, with readouts shown: dropped
  // unread when the measurement would not read it, else marked in the pass (sampling
  // thread only; see HoldFrame).
  bool FreeRecordDropped(AcquisitionPass& pass);
  int32_t m_nMathPassCount = 0;

  // ---- Front-end gain, potentiometers and control words (FPGA window B)
  // Potentiometer values of the range's group for channel 0 or 1, from the
  // non-interleaved tables.
  static int GetPotAValue(const CSettingArchive& settings, int channel, int range);
  static int GetPotBValue(const CSettingArchive& settings, int channel, int range);
  // The gain amplifier's code for the channel's current range, shifted by 8.
  void SetCh1AD8370();
  void SetCh2AD8370();
  // The potentiometer values of the channel's current range group, shifted by 7.
  void SetCh1AD5260A();
  void SetCh1AD5260B();
  void SetCh2AD5260A();
  void SetCh2AD5260B();
  // The front-end control word of a range and the channel's input coupling.
  void SetSpiDelay1(int range);
  void SetSpiDelay2(int range);
  // A given gain code (gain calibration).
  void SetCh1AD8370Cal(int code);
  void SetCh2AD8370Cal(int code);
  // A given gain code without a banner (service key and remote command).
  void SetCh1AD8370Raw(int code);
  void SetCh2AD8370Raw(int code);

  // ---- Battery warnings, temperatures and view power control
  int GetBoardTemperature() const { return m_nBoardTemperature; }
  int GetAdcTemperature() const { return m_nAdcTemperature; }
  int GetAdcTemperatureFraction() const { return m_nAdcTemperatureFraction; }
  // Store v limited to 0..127.
  void SetBoardTemperature(int v);
  void SetAdcTemperature(int v);
  // Stores raw x 100 / 256 limited to 0..99.
  void SetAdcTemperatureFraction(int raw);
  void SetShowTemperature(BOOL on) { m_bShowTemperature = on ? 1 : 0; }
  BOOL GetShowTemperature() const { return m_bShowTemperature; }
  // The charging-temperature hysteresis (blocked at 55, released at 45) and the
  // critical and low battery messages, after each report of the power controller.
  void CheckBatteryWarnings();
  // The power lines of the view being shown.
  void PowerControlScopeView();
  void PowerControlMeterView();
  void PowerControlLoggerView();

  // ---- Self-calibration entry points (SelfCalibration.cpp)
  // TRUE sets the zero calibration (mode 1) on both channel engines, channel 1 first;
  // FALSE sets both idle, which aborts every calibration after a failure.
  void EnableSelfCalibration(BOOL enable);
  // Sets the mode on the channel 1 engine when channel1 is non-zero, then on channel 2's.
  void SetChannelCalMode(int mode, BOOL channel1, BOOL channel2);
  // The start and end of a calibration set-up: main horizontal mode, or 1200 points in
  // acquisition type 1; both wake the sampling thread.
  void StartCal();
  void EndCal();

  // ---- Follow-up controllers of a pass (HardwareFollowUp.cpp), on the sampling thread
  // after the calibration hooks. `processed`: the pass processed an acquisition.
  void RunFollowUpControllers(bool processed);
  // What the self-calibration confirm key does while no full run is active: deletes the
  // failure log, clears the fine-time histogram, starts the calibration set-up and the
  // batch at step 0.
  void StartSelfCalibrationRun();
  // For a thread that waits for the full run: polls the run flag for at most timeoutMs.
  // A run that has not ended by then (the sampling thread stalled) is ended with the
  // failure path: both engines idle, the run and the fine-time check stopped, the failed
  // step logged for both channels and the failure message. FALSE on time-out.
  BOOL WaitSelfCalibrationRun(DWORD timeoutMs);
  // Controller state of the sampling thread.
  int32_t m_nFFTPassCount = 0;
  bool m_bMathChanged = false;
  int32_t m_nNoSignalCount[2]{};

  // ---- Members, in the order of the board object
  platform::Thread m_hSamplingThread;
  platform::Thread m_hDrawThread;
  // "KeyPad_Event": set by every change that must make the sampling thread reprogram
  // and re-arm. Created by StartHardware.
  std::atomic<platform::EventHandle> m_hKeyPadEvent;
  // "SampleAPP_Event": signalled by "DAQ1:" when an armed acquisition has completed.
  std::atomic<platform::EventHandle> m_hSampleEvent;
  CHardwareGPIO m_Gpio;
  CDaqDevice m_Daq;
  CI2CDevice m_I2c;
  CSpiDevice m_Spi;
  // The overlay renderer, whose base is the trace store.
  CHardwareOverlay m_Overlay;
  CSerialPort m_DmmPort;    // the multimeter module, "COM4:"
  CSerialPort m_PowerPort;  // the power/battery controller, "COM2:"
  // The status bar's and the information line's texts as last drawn.
  CScreenTexts m_ScreenTexts;
  // Probe-compensation output channel (0 off, 1, 2), read by the control-word builder.
  std::atomic<int32_t> m_bProbeCompOutput{0};
  std::atomic<uint8_t> m_byCalCheckTag{0};
  // The self-calibration engines of channel 1 and channel 2.
  CSelfCalibration m_SelfCal[2];
  std::atomic<uint8_t> m_bUsbStarted{0};
  // The USB-mode setting (1217 Off, 1218 Host, 1219 Client) as it stood at the start.
  std::atomic<int32_t> m_nUsbModeAtStart{0};
  // Coming wake-ups that the sampling thread treats as a finished acquisition.
  std::atomic<int32_t> g_nForceRefresh{0};
  // The third engine: the 2 GS/s interleave calibration.
  CSelfCalibration m_SelfCalCheck;

  // 1 when the FPGA reports the newer ADC; set once at start-up.
  std::atomic<uint16_t> m_bNewAdc{0};
  std::atomic<int32_t> m_bTriggered{0};
  std::atomic<int32_t> m_bTriggeredLatch{0};
  std::atomic<int32_t> m_bLongAcquisition{0};
  std::atomic<int32_t> m_bRecordComplete{0};
  // The display points of a running record read as it fills (50 ms/div and slower), drawn
  // over the rest of the record read before it; -1 where the screen holds one record.
  std::atomic<int32_t> m_nFilledPoints{-1};
  std::atomic<int32_t> m_bPrevRecordComplete{0};
  std::atomic<int32_t> m_bReprogram{0};
  std::atomic<int32_t> m_bSingleRestart{0};
  // An arm of a Single shot (RUN/STOP's new shot and its long press, Single chosen or
  // cycled to) while it sets the sweep up: the run state, the programming, the cleared
  // screen. It counts itself in m_nSingleArms, which the sampling loop stamps each arming
  // of the FPGA with: a Single sweep ends only on a record read out whose arming came
  // after the last arm was set up, never on one of the time before it (a stopped pass's,
  // read as the arm started the sweep) nor on one armed while it was set up (at the
  // delay before it).
  class SingleArmSetup {
   public:
    explicit SingleArmSetup(CHardware& hw);
    ~SingleArmSetup();
    SingleArmSetup(const SingleArmSetup&) = delete;
    SingleArmSetup& operator=(const SingleArmSetup&) = delete;

   private:
    CHardware& m_hw;
  };
  // Arms begun (high half) and arms still setting up (low half).
  std::atomic<uint64_t> m_nSingleArms{0};
  // A stopped Single sweep running again for a new shot, set up as one arm: running, the
  // trigger placed at the delay set, the screen cleared.
  void StartSingleShot();
  std::atomic<int32_t> m_bKeyAdjusting{0};
  std::atomic<double> m_dStoppedPan{0.0};
  std::atomic<double> m_dZoomPan{0.0};
  std::atomic<int32_t> m_nStoppedShiftCh1{0};
  std::atomic<int32_t> m_nStoppedShiftCh2{0};
  std::atomic<int32_t> m_nStoppedPanSteps{0};
  std::atomic<double> m_dZoomPanSteps{0.0};
  std::atomic<int32_t> m_nStoppedVoltStepsCh1{0};
  std::atomic<int32_t> m_nStoppedVoltStepsCh2{0};
  std::atomic<int32_t> m_nBackupVoltIndexCh1{0};
  std::atomic<int32_t> m_nBackupVoltIndexCh2{0};
  // The time base the record in the backup traces was taken at (set with them).
  std::atomic<int32_t> m_nBackupTimeBaseIndex{0};
  std::atomic<int16_t> m_nLastTimeBaseIndex{0};
  std::atomic<int16_t> m_nLastOffsetTimeBaseIndex{0};
  // Checkpoint of the sampling loop: 0 between passes, 1..27 inside one.
  CAcquisitionStep dAcquisitionStep;
  std::atomic<uint16_t> m_nAcquisitionsSinceChannelOn{2};
  // 1 once the boot splash has finished the hardware start.
  std::atomic<int32_t> m_bBootComplete{0};
  // The verdict of the settings archive's tracking range check, stored by each check
  // during the auto-scale tracking; the tracking uses the check's result, not this word.
  std::atomic<int32_t> m_bAutoTrackRange{0};
  // The four sample buffers of the acquisition, zeroed when an acquisition restarts.
  static constexpr int kSampleBufBytes = 24000;
  std::unique_ptr<uint8_t[]> m_pSampleBuf[4];
  std::atomic<int32_t> m_nStatusFlag2000{0};
  std::atomic<int32_t> m_bTailClear{0};
  std::atomic<int32_t> m_bNormalRecord{0};
  // 0 while the sampling thread rebuilds the display traces from a new acquisition, 1
  // otherwise; the CSV export waits for 1 before it reads the traces.
  std::atomic<int32_t> m_bDataValid{1};
  std::atomic<int32_t> m_bRawTransferRequest{0};
  std::atomic<int16_t> dAccessSRAMCount{0};
  std::atomic<int16_t> m_nSramAccessState{0};
  // While non-zero the draw thread does not draw and the sampling thread leaves
  // processing out.
  std::atomic<int32_t> m_bDrawPaused{0};
  std::atomic<int32_t> m_nTransferProgress{0};
  std::atomic<int16_t> m_nTransferProgressStep{0};
  // The horizontal-position calibration: its skip counter (below 1 the next acquisition
  // is passed over; the keys that start or cancel the calibration set it to 0) and its
  // running flag, which the calibration clears when it ends.
  std::atomic<int32_t> m_bHorizCalAccepted{0};
  std::atomic<int32_t> m_bHorizCalRunning{0};
  std::atomic<int16_t> m_nBoardTemperature{0};
  std::atomic<int16_t> m_nAdcTemperature{0};
  std::atomic<int16_t> m_nAdcTemperatureFraction{0};
  std::atomic<int32_t> m_bShowTemperature{0};
  // Flipped by every frame that serves a clear-display request; the remote status reports it.
  std::atomic<int32_t> m_nClearToggle{0};
  std::atomic<uint16_t> m_wCounterHigh{0};
  std::atomic<uint16_t> m_wCounterLow{0};
  std::atomic<int32_t> m_nTrackCount{0};
  // Key marks the keys leave for the sampling thread, which does not read them: the roll
  // key's and the scale release's mark in roll mode while running, the channel of the last
  // volts/div or position key (1 channel 1, 0 channel 2), the time/div key mark, and the
  // run toggle that each short RUN/STOP release flips at the slow time bases.
  std::atomic<int32_t> m_bRollKeyApply{0};
  std::atomic<int32_t> m_nVertKeyChannel{0};
  std::atomic<int32_t> m_bTimeDivKey{0};
  std::atomic<int32_t> m_bSlowRunToggle{0};
  // The last ten counter readings, newest first, then their maximum and their minimum;
  // written only by the settings archive's stability test.
  int32_t m_nCountHistory[12]{};

  // ===== Acquisition arithmetic: sample clock, record length, read-out ratios, trigger
  // ===== address and column, FPGA control, command and timing registers

  // ----- Sample clock, record length and read-out ratios -----
  // Stateless: every result is computed from the settings record on each call. "Record
  // index" is the time-base index while running and the stopped record's index while
  // stopped; Single means the sweep id 1155.

  // Clock divider D for the latched sweep and the time-base index (the FPGA divides the
  // sample clock by D + 1): selector 0 the high half, any other the low half.
  WORD GetClockDivider(int selector);
  // Record length in addresses by the current sweep, and by the latched sweep.
  DWORD GetRecordLength();
  DWORD GetLatchedRecordLength();
  // Record addresses per division of the main and of the zoom window.
  double GetAddressesPerDivision();
  double GetZoomAddressesPerDivision();
  // Addresses per read point, not limited below (bTrigPos: the fine ratio used for
  // trigger positions and addresses).
  double GetReadSkipRatio(BOOL bTrigPos);
  double GetZoomReadSkipRatio(BOOL bTrigPos);
  // Decimation of a read-out, at least 1.0; the phase does not change it.
  double GetReadSkip(BOOL bTrigPos, int kind, int phase);
  double GetZoomReadSkip(BOOL bTrigPos, int kind, int phase);
  // Points of one read-out.
  int GetPointCount(int kind, int phase);
  int GetZoomPointCount(int kind, int phase);
  // Read-out kind 0..3 that matches a fractional skip (12.5, 2.5, 1.25).
  int GetReadKind();
  int GetZoomReadKind();
  // Read start address: selector 0 the high half, any other the low half.
  WORD GetReadStartAddress(int selector, int kind, int phase);
  WORD GetZoomReadStartAddress(int selector, int kind, int phase);
  // Stopped: the record address of the main screen's first point less the address the
  // read-out starts at, in addresses (a High-resolution read-out starts left of the
  // screen; a screen that starts before the record is read from address 0; a roll record
  // is read from the screen's first point).
  double GetStoppedReadLead();
  // Running: the addresses (under one) between the zoom read-out's start and the zoom
  // window's first column, where the window is finer than its samples; 0 stopped or where
  // the read-out starts at address 0.
  double GetZoomReadLead();
  // Data-ready polls after a read-out command.
  int GetReadyPollCount();
  // The record addresses a stopped record's main (zoom false) or zoom window shows: the
  // address at its left edge (before the record's first where negative) and the addresses
  // across its 600 columns; and the addresses of one column of the record's own time base.
  struct ShownAddresses {
    double first, span, recordColumn;
  };
  ShownAddresses GetShownAddresses(bool zoom);
  // The own samples of window 0 (main) or 1 (zoom) of a stopped record shown at another
  // time base than it was taken at (none at its own): the record read again over the
  // window at its own decimation (coarser; at most OwnSamples::kPoints of them) or as its
  // columns show them (finer, ReadHeldSamples); the sampling thread, g_csHardware held.
  void ReadOwnSamples(int window);
  // Those of a window shown finer than its samples (fewer than a column each), whose lines
  // between them are no levels: a point a column, the sample taken last before its time.
  void ReadHeldSamples(OwnSamples& own, int window, const ShownAddresses& at);

  // ----- Trigger address and trigger column -----

  // Store the trigger address from the FPGA's high and low 16-bit words (halved in
  // Single sweep, limited to one screen of addresses).
  void SetTriggerAddress(int high, int low);
  void SetZoomTriggerAddress(int high, int low);
  // Recompute the trigger column 0..600 of the main and of the zoom window; valid 0
  // means no trigger.
  void CalcTriggerColumn(int valid);
  void CalcZoomTriggerColumn(int valid);
  // A fresh run's trigger words (address 1 of the main and the zoom record, their
  // columns), set under g_csHardware: from the GUI thread while the sampling thread
  // may be using them.
  void ResetTriggerPosition();
  int32_t GetTriggerColumn() const { return m_nTriggerColumn; }
  int32_t GetZoomTriggerColumn() const { return m_nZoomTriggerColumn; }
  // Left (selector 0) or right (other selector) column of the zoom bracket on the main
  // screen; 0 and 600 outside the zoom mode.
  int GetZoomTimeRatio(int selector);
  // The integer part of x after whole multiples of 1e9 are taken from its magnitude.
  static int DoubleToIntMod1e9(double x);

  int32_t m_nTriggerAddress = 0;
  std::atomic<int32_t> m_nTriggerColumn{0};
  double m_dTriggerTime = 0.0;
  int32_t m_nZoomTriggerAddress = 0;
  std::atomic<int32_t> m_nZoomTriggerColumn{0};
  // The zoom window's trigger position before clamping; only its column is used.
  double m_dZoomTriggerTime = 0.0;

  // ----- FPGA control, command and timing registers -----

  // Channels shown now: 0, 1 or 2.
  int GetShownChannelCount();
  // The control word (window A 0x10); also sets GPIO lines 37 and 17.
  WORD BuildControlWord();
  // The acquisition command word (window A 0x60), acquire (0) or read-out (1) form.
  WORD BuildAcquisitionCommand(BOOL readOut);
  void WriteAcquisitionCommand();
  // The value for ADC register 0.
  WORD GetAdcModeWord();
  // The delay plus 0, 1, 2 or 4 columns at the time bases where the ADCs interleave.
  double GetInterleaveDelayCorrection(double delay);
  // The trigger position for window A 0x30 (high half) and 0x34 (low half).
  DWORD GetTriggerPosition();
  // Writes control word, tmsr, clock divider, trigger position and the I2C device at
  // 0x58 outside the sampling loop.
  void ForceTriggerPositionSetting();
  // Reads the ADC version from the FPGA and programs ADC registers 4, 7 and 0.
  void DetectAdcVersion();

  // The last control word written to window A 0x10; the sampling thread pulses bits 14
  // and 13 of this copy and writes it back whole.
  std::atomic<uint32_t> m_dwControlWord{0};

 private:
  // The registers of the full programming: control word, tmsr, clock divider, trigger
  // position (with the interleave correction and its log line when `line` is given) and
  // I2C device 0x58.
  void WriteProgrammingRegisters(const char* line);
  void WriteAdcRegisters();
  void PreLockWait();
  void LockWait();
  void ArmAndStart();
  // True for the stamp of an arming made after the last Single arm was set up.
  bool OfStandingArm(uint64_t stamp) const;
  void PulseControlBit(WORD bit);
  void Run2GSCalibration();
  void ReadOut(AcquisitionPass& pass);
  void ReadMainRecord(AcquisitionPass& pass);
  // The board's write address (window C 0x58/0x5C), the record addresses it has filled;
  // take(high, low) gets its words.
  int64_t ReadFilledAddresses(const std::function<void(WORD, WORD)>& take);
  void ReadZoomRecord();
  void ServeRawTransfer();
  void EndSingleSweep(const AcquisitionPass& pass);
  void TriggerColumnBookkeeping(AcquisitionPass& pass);
  // The scale keys' previews start anew from the backup traces as they stand (the steps,
  // shifts and pans they previewed are dropped, the time bases they step from are the
  // settings' own): once a pass has taken new backups, or at a pass under no preview.
  void StartPreviewsFromBackup();
  // The pass's record measured, unless it has gone stale; a free-running record's
  // readouts are shown at once, with its frame.
  void RunMeasurements(const AcquisitionPass& pass, int16_t shownCode);
  // Measures the trace store's main or zoom traces (as the horizontal mode shows them)
  // with the active-channels code, under g_csHardware, and notes the record it placed the
  // markers on.
  void MeasureStore(int activeChannels);
  void RunCalibrationHooks();
  void RunFFTAutoScale();
  void RunMathAutoScale();
  void RunScaleTracking();
  void TrackChannel(int channel);
  bool TrackNoSignal();
  void TrackTimeBase();
  void RunSelfCalibrationBatch();
  void ApplyBatchConfiguration(bool repaint);
  void FinishSelfCalibrationBatch();

  // Points the GPIO device's buzzer gates at the key-sound and meter-beeper settings.
  void ConnectBuzzerGates();
  void WritePotentiometer(int channel, bool potB, const char* banner);

  double ReadSkipAtRecord(BOOL bTrigPos, int kind);
  // The stopped main window's read-out, not roll: the exact record address of the screen's
  // first point and the start address (before the FPGA's limit at 0).
  struct StoppedRead {
    double screen;
    int64_t start;
  };
  StoppedRead StoppedReadPlace();
  // Running, the main window's read-out: its start address, and at the time bases the
  // trigger's phase places, the codes its record moves right by (the addresses the delay
  // asks past the read window's limit).
  struct RunningRead {
    int64_t start;
    int64_t head;
  };
  RunningRead RunningReadPlace();
  // Whether the record's codes are placed by the trigger's phase (the finest time bases).
  bool PlacedByPhase();
  // The record addresses a column of delay moves the read-out by: where the trigger's
  // phase places the codes, exactly (the single-precision ratio puts a delay of a whole
  // number of addresses one short, and the codes were drawn an address left of their
  // times); elsewhere at the ratio the trigger position register takes.
  double DelayAddressesPerColumn();
  // The zoom window's read-out: the addresses between its start and the window's first
  // column (running), and the start address (before the FPGA's limit at 0).
  struct ZoomRead {
    double lead;
    int64_t start;
  };
  ZoomRead ZoomReadPlace();
  int ReadSkipThreshold(BOOL bTrigPos);
  int32_t ComposeTriggerAddress(int high, int low);

  // The cooling message has been shown for the present overheating (GUI thread only).
  bool m_bCoolingMessageShown = false;

  std::mutex m_threadMutex;  // start and stop of the threads

 public:
  // Set by StopThreads: ends the threads' waits and pauses at once.
  platform::EventHandle m_hStopThreads = platform::CreateEvent(true, false);
  // ---- The unit's serial number, shown by the system-information screen; set by the
  // settings loader and the calibration reload. Any thread; the text is guarded.
  void SetSerialNumber(const std::string& text) {
    std::lock_guard lock(m_serialMutex);
    m_strSerialNumber = text;
  }
  std::string GetSerialNumber() const {
    std::lock_guard lock(m_serialMutex);
    return m_strSerialNumber;
  }

 private:
  mutable std::mutex m_serialMutex;
  std::string m_strSerialNumber;

 public:
  // The calibration-input selector of channel 1 and 2 (0 the normal input, 1 and 2 the
  // two calibration relay positions), set by the calibration keys before they program the
  // relays. The relay words are composed from the settings alone: nothing reads it back.
  std::atomic<int32_t> m_nCalInput[2]{};
  // The time-base check's request word, set to 1 by the TDC keys; the check itself runs on
  // the settings' check flag and sample count, and no step reads this word.
  std::atomic<int32_t> m_nTdcRequest{0};
  // Set by the default-setup action before it re-applies the USB mode and cleared by the
  // next storage arrival; while set, a removal posts no notice in the scope view.
  std::atomic<int32_t> m_bNoRemovalNotice{0};
};

// The one hardware object, built on first use.
CHardware& GetHardware();

// Completed acquisitions the sampling thread still discards (after a relay or
// time-base change).
extern std::atomic<int32_t> g_nSkipCount;
