/*
 * Checks the GPIO wrapper against a simulated board that records each device request as a code
 * with its argument words. Most tests call Gpio() first, which drops what the open sequence left
 * behind, then make a call and compare three traces: the recorded requests, the log text and the
 * virtual time that passed. The time matters because line writes pause on the test clock, so an
 * added or lost pause fails a test as surely as a wrong code.
 */
#include "hardware/HardwareGPIO.h"

#include "board/FpgaImage.h"
#include "hardware/tests/BoardFixture.h"

namespace hwtest {
namespace {

class HardwareGpioTest : public BoardFixture {
 protected:
  // The device after its open sequence, with the open's requests and lines cleared.
  CHardwareGPIO& Gpio() {
    m_board.Gpio().ClearRequests();
    m_log.Clear();
    return m_gpio;
  }
  // Built after the BoardFixture base, so its open sequence already reaches the simulated board.
  CHardwareGPIO m_gpio;
};

// Uses m_gpio directly: Gpio() would clear the very requests and log line that are checked here.
TEST_F(HardwareGpioTest, OpenSetsUpThePwmAndStartsTheBacklightAtLevelFive) {
  EXPECT_EQ(Calls(m_board.Gpio()), (std::vector<Call>{{96, {36}}, {98, {412, 0}}}));
  EXPECT_EQ(m_log.Text(), "PERIOD SCALE - 19c / 40\r\n");
  EXPECT_EQ(Now(), 10u);  // the pause after the set-up
  EXPECT_EQ(m_board.Gpio().BacklightLevel(), 5);
}

// The period falls by 71 per level, so a larger level means a smaller number: level 5 gives 767 -
// 5 * 71 = 412, logged in hex as 19c. Levels below 3 read as 3 (554) and those above 10 as 10
// (57).
TEST_F(HardwareGpioTest, BacklightLevelsAreClampedToThreeToTen) {
  const struct {
    int level;
    DWORD period;
    const char* line;
  } cases[] = {{0, 554, "22a"}, {1, 554, "22a"}, {2, 554, "22a"}, {3, 554, "22a"},  {5, 412, "19c"},
               {7, 270, "10e"}, {10, 57, "39"},  {11, 57, "39"},  {-4, 554, "22a"}, {99, 57, "39"}};
  auto& gpio = Gpio();
  for (const auto& c : cases) {
    m_board.Gpio().ClearRequests();
    m_log.Clear();
    gpio.SetBacklightLevel(c.level);
    EXPECT_EQ(Calls(m_board.Gpio()), (std::vector<Call>{{98, {c.period, 0}}})) << c.level;
    EXPECT_EQ(m_log.Text(), std::string("PERIOD SCALE - ") + c.line + " / 40\r\n");
  }
}

TEST_F(HardwareGpioTest, BeepVolumeDrivesTheTwoVolumeLines) {
  const struct {
    int volume;
    DWORD low, high;
    bool exception;
  } cases[] = {{1, 0, 1, false}, {2, 1, 0, false}, {3, 1, 1, false}, {0, 0, 0, true}, {4, 0, 0, true}};
  auto& gpio = Gpio();
  for (const auto& c : cases) {
    m_board.Gpio().ClearRequests();
    m_log.Clear();
    const uint64_t start = Now();
    gpio.SetBeepVolume(c.volume);
    EXPECT_EQ(Calls(m_board.Gpio()), (std::vector<Call>{{82, {c.low}}, {83, {c.high}}})) << c.volume;
    EXPECT_EQ(Now() - start, 20u);  // a pause after each line
    const std::string log = m_log.Text();
    if (c.exception) {
      EXPECT_EQ(log.rfind("Exception / .\\HardwareGPIO(", 0), 0u) << log;
      EXPECT_NE(log.find(") / CHardwareGPIO::SetBeepVolume\r\n"), std::string::npos) << log;
    } else {
      EXPECT_EQ(log, "");
    }
  }
}

TEST_F(HardwareGpioTest, LineWritesAndTheBuzzerPwm) {
  auto& gpio = Gpio();
  uint64_t start = Now();
  EXPECT_TRUE(gpio.WriteLine(48, 1));
  EXPECT_EQ(Now() - start, 10u);
  start = Now();
  gpio.WriteLineNoWait(17, 0);
  EXPECT_EQ(Now() - start, 0u);
  // Oversized arguments are cut to ten and six bits, 0x7FF to 0x3FF and 0xFF to 0x3F; values in
  // range pass unchanged.
  EXPECT_TRUE(gpio.SetBuzzerPwm(0x7FF, 0xFF));
  EXPECT_TRUE(gpio.SetBuzzerPwm(127, 25));
  EXPECT_EQ(Calls(m_board.Gpio()), (std::vector<Call>{{48, {1}}, {17, {0}}, {84, {0x3FF, 0x3F}}, {84, {127, 25}}}));
  const auto line = m_board.Gpio().Requests().front();
  EXPECT_EQ(line.inSize, 4u);
  EXPECT_EQ(line.outSize, 4u);
  EXPECT_EQ(m_board.Gpio().Line(48), 1u);
  EXPECT_EQ(m_board.Gpio().BuzzerPrescale(), 25u);
}

TEST_F(HardwareGpioTest, BuzzersFollowTheirSettings) {
  bool keySound = false, meterBuzzer = false;
  auto& gpio = Gpio();
  // The gates capture the locals by reference and are asked at each call, so the loop changes the
  // settings without installing them again.
  gpio.SetBuzzerGates([&] { return keySound; }, [&] { return meterBuzzer; });
  const struct {
    bool keySound, meterBuzzer;
    void (CHardwareGPIO::*call)(BOOL);
    BOOL on;
    std::vector<Call> sent;
  } cases[] = {
      {false, true, &CHardwareGPIO::SetKeyBuzzer, TRUE, {}},
      {false, true, &CHardwareGPIO::SetKeyBuzzer, FALSE, {{81, {1}}}},
      {true, false, &CHardwareGPIO::SetKeyBuzzer, TRUE, {{81, {0}}}},
      {true, false, &CHardwareGPIO::SetMeterBuzzer, TRUE, {}},
      {true, false, &CHardwareGPIO::SetMeterBuzzer, FALSE, {{81, {1}}}},
      {false, true, &CHardwareGPIO::SetMeterBuzzer, TRUE, {{81, {0}}}},
  };
  for (const auto& c : cases) {
    m_board.Gpio().ClearRequests();
    keySound = c.keySound;
    meterBuzzer = c.meterBuzzer;
    (gpio.*c.call)(c.on);
    EXPECT_EQ(Calls(m_board.Gpio()), c.sent) << c.keySound << c.meterBuzzer << c.on;
  }
}

TEST_F(HardwareGpioTest, BeepForSoundsOnlyWithTheMeterBeeperOn) {
  bool meterBuzzer = false;
  auto& gpio = Gpio();
  gpio.SetBuzzerGates([] { return true; }, [&] { return meterBuzzer; });
  uint64_t start = Now();
  gpio.BeepFor(50);
  EXPECT_EQ(Now() - start, 0u);
  EXPECT_TRUE(Calls(m_board.Gpio()).empty());

  meterBuzzer = true;
  start = Now();
  gpio.BeepFor(50);
  // 50 for the beep plus 10 after each of the two writes.
  EXPECT_EQ(Now() - start, 70u);  // the beep and a pause after each line write
  EXPECT_EQ(Calls(m_board.Gpio()), (std::vector<Call>{{81, {0}}, {81, {1}}}));
  EXPECT_FALSE(m_board.Gpio().BuzzerSounding());
}

TEST_F(HardwareGpioTest, StatusByteReportsTheConfiguredFpga) {
  auto& gpio = Gpio();
  EXPECT_EQ(gpio.ReadStatusByte(), 0);
  // The byte is 0 although the call succeeded (length and return code are 1); without the driver
  // those two are 0 as well.
  EXPECT_EQ(m_log.Text(), "pData =0x0 , actLen=0x1,bRetCodes=0x1 \r\n");
  DWORD written = 0;
  const std::string image = board::MakeFpgaImage('A', "xsvf");
  platform::WriteFile(gpio.m_hGpio, image.data(), static_cast<DWORD>(image.size()), &written);
  const BYTE zero = 0;
  platform::DeviceIoControl(gpio.m_hGpio, 145, &zero, 1, nullptr, 0, nullptr);
  EXPECT_EQ(gpio.ReadStatusByte(), 1);
}

TEST_F(HardwareGpioTest, WithoutTheDriverCallsFailQuietly) {
  m_board.Uninstall();
  m_log.Clear();
  // A second object is needed, because the fixture's own was opened while the driver was still
  // installed.
  CHardwareGPIO gpio;
  EXPECT_FALSE(gpio.m_hGpio);
  EXPECT_FALSE(gpio.WriteLine(48, 1));
  EXPECT_EQ(gpio.ReadStatusByte(), 0);
  EXPECT_TRUE(m_log.Contains("pData =0x0 , actLen=0x0,bRetCodes=0x0 \r\n"));
}

}  // namespace
}  // namespace hwtest
