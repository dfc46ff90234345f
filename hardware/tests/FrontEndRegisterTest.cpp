// The front-end registers of FPGA window B that the hardware object writes from the
// channel calibration tables: gain codes, potentiometers and control words.
#include <cstring>

#include "hardware/Hardware.h"
#include "hardware/tests/BoardFixture.h"
#include "settings/SettingArchive.h"

namespace hwtest {
namespace {

class FrontEndRegisterTest : public BoardFixture {
 protected:
  FrontEndRegisterTest() {
    const CSettingArchive fresh;
    std::memcpy(static_cast<void*>(&GetSettingArchive()), static_cast<const void*>(&fresh), sizeof fresh);
    GetHardware().OpenDevices();
  }
  DWORD RegB(DWORD offset) { return m_board.GetFpga().Register('B', offset); }
};

TEST_F(FrontEndRegisterTest, PotentiometersArePerRangeGroup) {
  const struct {
    int range;
    int entry;
  } cases[] = {{0, 0}, {2, 0}, {3, 3}, {4, 3}, {6, 5}, {9, 7}, {12, 10}, {13, 13}, {-1, 13}, {20, 13}};
  CSettingArchive& settings = GetSettingArchive();
  for (int i = 0; i < kRangeCount; ++i) {
    settings.m_Channel2.m_byPotA[i] = static_cast<uint8_t>(i + 1);  // entry i reads i + 1
    settings.m_Channel2.m_wPotB[i] = static_cast<uint16_t>(100 + i);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    EXPECT_EQ(CHardware::GetPotAValue(settings, 1, c.range), c.entry + 1);
    EXPECT_EQ(CHardware::GetPotBValue(settings, 1, c.range), 100 + c.entry);
  }
  settings.m_Channel2.m_nVoltIndex = 4;
  GetHardware().SetCh2AD5260A();
  EXPECT_EQ(RegB(0x34), 4u << 7);
  GetHardware().SetCh2AD5260B();  // the same register: B's word stays
  EXPECT_EQ(RegB(0x34), 103u << 7);
}

TEST_F(FrontEndRegisterTest, ControlWordByRangeGroupAndCoupling) {
  CSettingArchive& settings = GetSettingArchive();
  const struct {
    int range;
    DWORD ac, dc;
  } cases[] = {
      {0, 0x8600, 0x8700}, {3, 0x4600, 0x4700}, {6, 0x2400, 0x2500}, {7, 0x1200, 0x1300}, {10, 0x0800, 0x0900}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    settings.m_Channel2.m_nCoupling = 1;
    GetHardware().SetSpiDelay2(c.range);
    EXPECT_EQ(RegB(0x24), c.dc);
    settings.m_Channel1.m_nCoupling = 0;
    GetHardware().SetSpiDelay1(c.range);
    EXPECT_EQ(RegB(0x20), c.ac);
  }
  m_board.GetFpga().ClearWrites();
  GetHardware().SetSpiDelay1(14);  // no such range: only the banner
  settings.m_Channel2.m_nCoupling = 2;
  GetHardware().SetSpiDelay2(5);  // no such coupling
  EXPECT_TRUE(m_board.GetFpga().Writes().empty());
  EXPECT_TRUE(m_log.Contains("===================SPI Delay2=====================\r\n"));
}

TEST_F(FrontEndRegisterTest, GainCodesOfTheActiveSet) {
  CSettingArchive& settings = GetSettingArchive();
  GetHardware().SetCh1AD8370Cal(0x5A);
  EXPECT_EQ(RegB(0x10), 0x5A00u);
  settings.m_Channel1.m_byInterGainCode[5] = 0x33;
  GetHardware().SetCh1AD8370();
  EXPECT_EQ(RegB(0x10), 5u << 8);  // both channels shown: the non-interleaved code of range 5
  settings.m_Channel2.m_bShow = 0;
  settings.m_nTimeBaseIndex = 3;
  GetHardware().SetCh1AD8370();
  EXPECT_EQ(RegB(0x10), 0x3300u);
  settings.m_Channel2.m_nVoltIndex = 99;  // a damaged range is logged and taken as range 13
  GetHardware().SetCh2AD8370();
  EXPECT_EQ(RegB(0x14), 45u << 8);
  EXPECT_TRUE(m_log.Contains(") / CHardware::SetCh2AD8370\r\n"));
}

}  // namespace
}  // namespace hwtest
