// Control, command and ADC mode words of the hardware object and the register writes that
// carry them to the simulated board.
#include <algorithm>
#include <vector>

#include "hardware/tests/AcquisitionFixture.h"
#include "hardware/tests/BoardFixture.h"

namespace hwtest {
namespace {

class ControlRegisterTest : public BoardFixture, public AcquisitionSettings {
 protected:
  ControlRegisterTest() {
    // Open the devices first, as the hardware object does when it is built.
    hw.Daq();
    hw.Spi();
    hw.I2c();
    hw.Gpio();
    m_board.Gpio().ClearRequests();
    m_log.Clear();
  }
  CHardware hw;
};

TEST_F(ControlRegisterTest, ControlWordWorkedExamples) {
  const struct {
    bool ch1, ch2, running;
    int index;
    int probeComp, tdc;
    WORD word;
    DWORD line37, line17;
  } cases[] = {
      {true, true, true, 3, 0, 0, 0x8931, 0, 1},    // both channels, fast
      {true, false, true, 3, 0, 0, 0x8B39, 1, 1},   // channel 1 alone: interleaved
      {true, false, false, 3, 0, 0, 0x8B38, 1, 0},  // the same stopped
      {true, true, true, 10, 0, 0, 0x8920, 0, 0},  {true, true, true, 10, 1, 0, 0x9920, 0, 0},  // probe compensation on
      {true, true, true, 20, 0, 1, 0x8921, 0, 0},   // TDC calibration: bit 0 at any index
      {false, false, true, 3, 0, 0, 0x8939, 0, 0},  // no channel: line 17 stays low
  };
  for (const auto& c : cases) {
    Shown(c.ch1, c.ch2);
    if (c.running) {
      Running(c.index);
    } else {
      Stopped(c.index, c.index);
    }
    hw.m_bProbeCompOutput = c.probeComp;
    s.m_bTdcCalDone = c.tdc;
    m_board.Gpio().ClearRequests();
    const uint64_t before = Now();
    EXPECT_EQ(hw.BuildControlWord(), c.word) << std::hex << c.word;
    EXPECT_EQ(Now(), before);  // the GPIO writes make no pause
    EXPECT_EQ(m_board.Gpio().Line(37, 99), c.line37) << std::hex << c.word;
    EXPECT_EQ(m_board.Gpio().Line(17, 99), c.line17) << std::hex << c.word;
    // Line 37 follows bit 9 and is set first.
    const auto calls = Calls(m_board.Gpio());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].code, 37u);
    EXPECT_EQ(calls[1].code, 17u);
  }
}

TEST_F(ControlRegisterTest, ControlWordSingleChannelBits) {
  Shown(true, false);
  s.m_nZoomSteps = 0;
  for (int mode : {kMain, kZoom}) {
    s.m_nAcquisitionMode = static_cast<int16_t>(mode);
    Running(14);  // zoom index 13
    EXPECT_TRUE(hw.BuildControlWord() & 0x0008) << mode;
    Running(15);  // zoom index 14
    EXPECT_FALSE(hw.BuildControlWord() & 0x0008) << mode;
  }
  // Bit 9 in zoom mode: a zoom index below 8 while running.
  s.m_nAcquisitionMode = kZoom;
  s.m_nZoomSteps = 1;
  Running(9);  // zoom index 7
  EXPECT_TRUE(hw.BuildControlWord() & 0x0200);
  s.m_bAutoScaleTracking = 1;
  EXPECT_FALSE(hw.BuildControlWord() & 0x0200);
  s.m_bAutoScaleTracking = 0;
  // Bit 4 while stopped with the automatic auto-scale flag: by the acquisition type.
  Stopped(12, 12);
  EXPECT_TRUE(hw.BuildControlWord() & 0x0010);
  s.m_bAutoScaleBusy = 1;
  EXPECT_FALSE(hw.BuildControlWord() & 0x0010);
  s.m_nAcquireType = 3;
  Stopped(9, 9);
  EXPECT_TRUE(hw.BuildControlWord() & 0x0010);
}

TEST_F(ControlRegisterTest, AcquisitionCommandWord) {
  Shown(true, true);
  Running(10);
  s.m_bAntiAliasing = 0;
  EXPECT_EQ(hw.BuildAcquisitionCommand(FALSE), 0x4607);
  EXPECT_EQ(hw.BuildAcquisitionCommand(TRUE), 0x4627);
  s.m_nAcquisitionMode = kRoll;
  EXPECT_EQ(hw.BuildAcquisitionCommand(FALSE), 0x8607);
  s.m_nAcquisitionMode = kMain;
  for (int sweep : {kNormal, kSingle}) {
    Sweep(sweep, kAuto);
    EXPECT_FALSE(hw.BuildAcquisitionCommand(FALSE) & 0x4000);
  }
  Sweep(kAuto);
  s.m_nAcquireType = 2;
  EXPECT_EQ(hw.BuildAcquisitionCommand(FALSE), 0x4E07);
  for (int16_t type : {int16_t{1}, int16_t{3}, int16_t{4}}) {
    s.m_nAcquireType = type;
    Running(20);
    EXPECT_TRUE(hw.BuildAcquisitionCommand(FALSE) & 0x0040) << type;
  }
  s.m_nAcquireType = 0;
  Running(10);
  s.m_bAntiAliasing = 1;
  EXPECT_EQ(hw.BuildAcquisitionCommand(FALSE), 0x4707);
  // Record-length code by the latched sweep and, on the 2 GS/s model, the index.
  const struct {
    bool is2G;
    int latched, index;
    WORD code;
  } codes[] = {{true, kAuto, 21, 0x4},   {true, kAuto, 22, 0x0}, {true, kSingle, 21, 0xC},
               {true, kSingle, 22, 0x8}, {false, kAuto, 5, 0x0}, {false, kSingle, 25, 0xC}};
  for (const auto& c : codes) {
    Model(c.is2G);
    Sweep(kAuto, c.latched);
    Running(c.index);
    EXPECT_EQ(hw.BuildAcquisitionCommand(FALSE) & 0x000C, c.code) << c.is2G << " " << c.index;
  }
  Model(true);
  Sweep(kAuto);
  // Stopped or paused drawing: bit 4; while paused the fast-sampling bit stays clear.
  Running(2);
  EXPECT_EQ(hw.BuildAcquisitionCommand(FALSE) & 0x0050, 0x0040);
  hw.m_bDrawPaused = 1;
  EXPECT_EQ(hw.BuildAcquisitionCommand(FALSE) & 0x0050, 0x0010);
  hw.m_bDrawPaused = 0;
  Stopped(10, 10);
  EXPECT_TRUE(hw.BuildAcquisitionCommand(FALSE) & 0x0010);
  // The writer puts the acquire form into window A 0x60.
  Running(10);
  s.m_bAntiAliasing = 0;
  hw.WriteAcquisitionCommand();
  EXPECT_EQ(m_board.GetFpga().Register('A', 0x60), 0x4607u);
}

TEST_F(ControlRegisterTest, AdcModeWord) {
  const struct {
    bool is2G, ch1, ch2, newAdc;
    int index;
    WORD word;
  } cases[] = {
      {true, false, true, false, 13, 0x340C},  {true, false, true, false, 14, 0x30BC},
      {true, true, false, false, 13, 0x342C},  {true, true, true, false, 3, 0x30BC},
      {true, true, false, true, 0, 0x742C},    {true, false, true, true, 5, 0x740C},
      {true, true, true, true, 5, 0x70BC},     {false, true, false, false, 11, 0x342C},
      {false, true, false, false, 12, 0x30BC}, {true, false, false, false, 3, 0x30BC},
  };
  for (const auto& c : cases) {
    Model(c.is2G);
    Shown(c.ch1, c.ch2);
    Running(c.index);
    hw.m_bNewAdc = c.newAdc;
    EXPECT_EQ(hw.GetAdcModeWord(), c.word) << std::hex << c.word;
  }
}

TEST_F(ControlRegisterTest, InterleaveDelayCorrection) {
  const struct {
    bool ch1, ch2;
    int index;
    double added;
  } cases[] = {{true, false, 4, 4}, {false, true, 5, 2},  {true, false, 6, 1}, {true, false, 7, 0},
               {true, true, 4, 0},  {true, true, 5, 4},   {true, true, 6, 2},  {true, true, 7, 1},
               {true, true, 8, 0},  {false, false, 4, 0}, {true, false, 3, 0}};
  for (const auto& c : cases) {
    Shown(c.ch1, c.ch2);
    Running(c.index);
    EXPECT_EQ(hw.GetInterleaveDelayCorrection(10.5), 10.5 + c.added) << c.ch1 << c.ch2 << " " << c.index;
  }
  // Stopped: the channels shown at the stop and the index of the stopped record count.
  Shown(true, true);
  s.m_bCh1Running = 1;
  s.m_bCh2Running = 0;
  Stopped(4, 20);
  EXPECT_EQ(hw.GetInterleaveDelayCorrection(0.0), 4.0);
}

TEST_F(ControlRegisterTest, ForcedSettingWritesTheRegistersInOrder) {
  Shown(true, true);
  Running(15);
  s.m_TriggerModeRegister = 0x0413;
  m_board.GetFpga().ClearWrites();
  hw.ForceTriggerPositionSetting();

  // Control word, tmsr, clock divider 3 (2 GS/s Auto at 15), trigger position 500000.
  const std::vector<std::pair<DWORD, DWORD>> expected = {{0x10, 0x8920}, {0x90, 0x0413},       {0x20, 0},
                                                         {0x24, 3},      {0x30, 500000 >> 16}, {0x34, 500000 & 0xFFFF}};
  std::vector<std::pair<DWORD, DWORD>> written;
  uint64_t lastOrder = 0;
  for (const auto& w : m_board.GetFpga().Writes()) {
    EXPECT_EQ(w.window, 'A');
    written.emplace_back(w.offset, w.value);
    lastOrder = w.order;
  }
  EXPECT_EQ(written, expected);
  EXPECT_EQ(hw.m_dwControlWord, 0x8920u);
  EXPECT_TRUE(m_log.Contains(">>> 5. Force TriggerPosition SETTING[0x7 0xa120]\r\n")) << m_log.Text();
  // Then the I2C device at 0x58: 70 and 144 below index 16, 4 last.
  EXPECT_EQ(m_board.I2c().Device58Register(70), 144);
  EXPECT_EQ(m_board.I2c().Device58Control(), 4);
  const auto i2c = m_board.I2c().Requests();
  ASSERT_FALSE(i2c.empty());
  EXPECT_GT(i2c.front().order, lastOrder);

  Running(16);
  hw.ForceTriggerPositionSetting();
  EXPECT_EQ(m_board.I2c().Device58Register(70), 64);
  Model(false);
  Running(13);
  hw.ForceTriggerPositionSetting();
  EXPECT_EQ(m_board.I2c().Device58Register(102), 64);
  Running(12);
  hw.ForceTriggerPositionSetting();
  EXPECT_EQ(m_board.I2c().Device58Register(102), 144);
}

TEST_F(ControlRegisterTest, ForcedTriggerPositionIsLimitedToTheRecord) {
  // Index 5, both channels: the delay limited to 499700, corrected by 4 columns, times
  // 20 x 0.1 plus 500000 passes the record length of 1000000.
  Shown(true, true);
  Running(5);
  s.m_dDelay = 1e9;
  EXPECT_EQ(hw.GetTriggerPosition(), 1000000u);
  hw.ForceTriggerPositionSetting();
  EXPECT_EQ(m_board.GetFpga().Register('A', 0x30), 1000000u >> 16);
  EXPECT_EQ(m_board.GetFpga().Register('A', 0x34), 1000000u & 0xFFFF);
  // A delay before the trigger is not limited: ratio 1 at index 8.
  Running(8);
  s.m_dDelay = -1000.0;
  EXPECT_EQ(hw.GetTriggerPosition(), 500000u - 20000u);
}

TEST_F(ControlRegisterTest, AdcVersionDetection) {
  for (bool newAdc : {true, false}) {
    Shown(true, false);
    Running(3);
    m_board.Spi().ClearRequests();
    m_board.GetFpga().SetStatus(newAdc ? 0x0A00 : 0x0800);
    m_log.Clear();
    const uint64_t before = Now();
    hw.DetectAdcVersion();
    EXPECT_EQ(hw.m_bNewAdc, newAdc ? 1 : 0);
    const std::vector<Call> expected = {
        {10, {0, 0x34B8, 1}},
        {10, {4, newAdc ? 0x8412u : 0x841Bu, 1}},
        {10, {7, 0, 1}},
        {10, {0, newAdc ? 0x742Cu : 0x342Cu, 1}},
    };
    EXPECT_EQ(Calls(m_board.Spi()), expected);
    EXPECT_EQ(Now() - before, 200u);
    EXPECT_EQ(m_log.Text(), std::string(">>>>>>>>>>>>>>>>> Info_ADC_Version_Resister : ") + (newAdc ? "2560" : "2048") +
                                "\r\n>>>>>>>>>>>>>>>>> Used ADC : " + (newAdc ? "NEW" : "OLD") + " Version\r\n");
  }
}

}  // namespace
}  // namespace hwtest
