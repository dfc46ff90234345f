/*
 * Checks what CDaqDevice reports and sends, against a simulated board. The two text tests install
 * a board of their own for each case, while the fixture tests share m_board and m_log within a
 * test. The board's state has to be set before a CDaqDevice is constructed, because construction
 * already opens the driver and maps the register windows. Results are then read from the device's
 * members, the driver's request list, the FPGA's registers and the log text.
 */
#include "hardware/DaqDevice.h"
#include "hardware/tests/BoardFixture.h"

namespace hwtest {
namespace {

board::BoardConfig WithWords(WORD design, int model, WORD modelVersion) {
  board::BoardConfig config;
  config.design = design;
  config.model = model;
  config.modelVersion = modelVersion;
  return config;
}

TEST(DaqDeviceTextTest, DesignWordGivesTheDesignText) {
  const struct {
    // Bits 12-13 give the design number, the next three nibbles the two version parts and R, and
    // bits 14-15 the letter. 0x1123 gives 1, 1.2, 3 and A; both 2 and 3 in the top bits give C.
    WORD word;
    const char* text;
  } cases[] = {
      {0x0000, "Design0_V0.0_R0_A"},   {0x1123, "Design1_V1.2_R3_A"}, {0x4000, "Design0_V0.0_R0_B"},
      {0x8000, "Design0_V0.0_R0_C"},   {0xC000, "Design0_V0.0_R0_C"}, {0xFFFF, "Design3_V15.15_R15_C"},
      {0x2A5F, "Design2_V10.5_R15_A"},
  };
  for (const auto& c : cases) {
    board::Board b(WithWords(c.word, 0, 0));
    b.Install();
    CDaqDevice daq;
    daq.GetFpgaDesignString();
    EXPECT_EQ(daq.m_strFpgaDesign, c.text) << std::hex << c.word;
  }
}

TEST(DaqDeviceTextTest, ModelWordGivesCodeAndText) {
  const struct {
    int model;
    // The high nibble is the major and the low nibble the minor version, each printed in decimal:
    // 0x3F reads V3.15.
    WORD version;
    const char* text;
  } cases[] = {
      {0, 0x10, "MODEL  A , V1.0 "},
      {1, 0x25, "MODEL  B , V2.5 "},
      {2, 0x3F, "MODEL  C , V3.15 "},
      {3, 0x00, "MODEL  D , V0.0 "},
  };
  for (const auto& c : cases) {
    board::Board b(WithWords(0, c.model, c.version));
    b.Install();
    CDaqDevice daq;
    EXPECT_EQ(daq.GetModelCode(), c.model);
    EXPECT_EQ(daq.m_strModel, c.text);
  }
}

class DaqDeviceTest : public BoardFixture {};

TEST_F(DaqDeviceTest, KernelVersionFromTheBoardArgumentBlock) {
  CDaqDevice daq;
  daq.GetKernelVersion();
  EXPECT_EQ(daq.m_strKernelVersion, "0X106");
  EXPECT_TRUE(m_log.Contains(">>>>BSPArg::KERNEL VERSION 0x106 \r\n"));

  // With the handler gone the same object must overwrite its earlier text with 0X0, not keep
  // 0X106.
  platform::UnregisterKernelIoControl(CDaqDevice::kKernelBoardArgs);
  m_log.Clear();
  daq.GetKernelVersion();
  EXPECT_EQ(daq.m_strKernelVersion, "0X0");
  EXPECT_EQ(m_log.Text(), ">>>> Non >>>> \r\n");
}

TEST_F(DaqDeviceTest, DriverCodesCarryNoData) {
  CDaqDevice daq;
  daq.StartDevice();
  EXPECT_TRUE(daq.SetRollMode(true));
  EXPECT_TRUE(daq.SetRollMode(false));
  daq.ArmAcquisition(true);
  EXPECT_TRUE(m_board.Daq().Armed());
  daq.ArmAcquisition(false);
  EXPECT_FALSE(m_board.Daq().Armed());

  // In call order: start, roll on, roll off, arm, disarm. Start, arm and disarm announce four
  // bytes each way, yet their input arrives empty.
  const struct { DWORD code, inSize, outSize; } expected[] = {{7, 4, 4}, {8, 0, 0}, {9, 0, 0}, {2, 4, 4}, {3, 4, 4}};
  const auto requests = m_board.Daq().Requests();
  ASSERT_EQ(requests.size(), std::size(expected));
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].code, expected[i].code);
    EXPECT_EQ(requests[i].inSize, expected[i].inSize);
    EXPECT_EQ(requests[i].outSize, expected[i].outSize);
    EXPECT_TRUE(requests[i].input.empty());
  }
  EXPECT_TRUE(daq.IsAvailable());
  EXPECT_EQ(m_log.Text(), "");
}

TEST_F(DaqDeviceTest, RegisterAccessesReachTheFpga) {
  CDaqDevice daq;
  daq.WriteWindowA(0x60, 0x1234);
  daq.WriteWindowB(0x10, 0x2A00);
  // Offset 0x60 is used in two windows: the status read through C must not return the 0x1234
  // written through A.
  m_board.GetFpga().SetStatus(0x0800);
  EXPECT_EQ(daq.ReadWindowC(0x60), 0x0800);
  EXPECT_EQ(m_board.GetFpga().Register('A', 0x60), 0x1234u);
  EXPECT_EQ(m_board.GetFpga().Register('B', 0x10), 0x2A00u);
}

TEST_F(DaqDeviceTest, WithoutDriverOrWindowsAccessesAreSafeAndLoggedOnce) {
  m_board.Uninstall();
  CDaqDevice daq;
  EXPECT_FALSE(daq.IsAvailable());
  EXPECT_EQ(m_log.Text(),
            "Error 2 opening device 'DAQ1:' \r\n"
            "[DAQ FPGA:ERR] AllocResource() : m_hwCursorVirtualBase VirtualCopy() Failed : 1e7\n\r");
  // Drops the constructor's messages so that the checks below see only what the accesses log.
  m_log.Clear();
  EXPECT_EQ(daq.ReadWindowC(0x00), 0);
  EXPECT_EQ(daq.ReadWindowC(0x60), 0);
  daq.WriteWindowA(0x10, 0x4000);
  daq.WriteWindowB(0x20, 1);
  daq.ArmAcquisition(true);
  EXPECT_FALSE(daq.SetRollMode(true));
  daq.GetFpgaDesignString();
  // An unmapped window reads as 0, and the zero word decodes to this text.
  EXPECT_EQ(daq.m_strFpgaDesign, "Design0_V0.0_R0_A");
  const std::string log = m_log.Text();
  EXPECT_EQ(log.find("Exception / .\\DaqDevice("), 0u) << log;
  EXPECT_NE(log.find(") / CDaqDevice::ReadWindowC\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(") / CDaqDevice::WriteWindow\r\n"), std::string::npos) << log;
  // One line for the failed reads and one shared by the writes to A and B, however many accesses
  // fail.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

TEST_F(DaqDeviceTest, MappingStopsAtTheFirstFailingWindow) {
  platform::WithdrawRegisterWindow(CDaqDevice::kPhysWindowB);
  CDaqDevice daq;
  EXPECT_TRUE(daq.m_pWindowA);
  EXPECT_FALSE(daq.m_pWindowB);
  EXPECT_FALSE(daq.m_pWindowC);  // published, but after the failing window
  EXPECT_TRUE(m_log.Contains("VirtualCopy() Failed : 1e7\n\r"));
  daq.WriteWindowA(0x10, 7);
  daq.WriteWindowB(0x10, 8);
  EXPECT_EQ(daq.ReadWindowC(0x00), 0);
  // Only the write through A arrives; the one through B is dropped.
  const auto writes = m_board.GetFpga().Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].window, 'A');
  EXPECT_EQ(writes[0].value, 7u);
}

}  // namespace
}  // namespace hwtest
