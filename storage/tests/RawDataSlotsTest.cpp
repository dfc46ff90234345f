// The raw-data transfer against the simulated acquisition memory: the sampling loop runs
// on the test's thread and serves the blocks the transfer thread asks for; the file is
// compared byte for byte with the memory. Then the failure paths and the slot copy.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "hardware/tests/SamplingFixture.h"
#include "platform/testing/TestSupport.h"
#include "shell/ScopeView.h"
#include "storage/RawDataSlots.h"
#include "storage/StoragePaths.h"

namespace {

class RawDataTest : public hwtest::SamplingFixture {
 protected:
  RawDataTest() {
    s.m_nSaveLocation = 1539;
    s.m_nSaveSlot = 7;
    CScopeView& view = GetScopeView();
    view.SetUsbRoot("\\Hard Disk");
    view.m_bRawTransferBusy = 0;
    view.m_bCopyBusy = 0;
    view.m_nLastKilledTimer = 0;
    view.m_nLastMessageId = 0;
    view.m_nLastMessage2Text = 0;
  }

  // Runs the transfer thread with the test's thread in the sampling thread's place: it
  // serves each block request as the sampling loop does (the words of the simulated
  // acquisition memory, low byte to raw channel 1, high byte to raw channel 2), or
  // serves none. The clock moves only while the transfer waits and no request is
  // pending, so its time limits count only time in which nothing serves it.
  void Transfer(bool serve = true) {
    platform::Clock& clock = platform::Clock::Instance();
    clock.UseVirtual(clock.GetLocalTime(), false);
    m_board.Acquisition().MakeRecord();
    std::atomic<bool> done{false};
    std::thread transfer([&] {
      RawDataTransferThread(nullptr);
      done = true;
    });
    while (!done) {
      if (serve && hw.m_bRawTransferRequest && hw.m_nSramAccessState == 0) {
        ServeBlock();
      } else if (clock.Waiters() >= 1) {
        m_clock.Advance(1);
      } else {
        std::this_thread::yield();
      }
    }
    transfer.join();
  }
  void ServeBlock() {
    hw.m_nSramAccessState = 1;
    const int64_t start = static_cast<int64_t>(hw.dAccessSRAMCount) * 10000;
    for (int i = 0; i < 10000; ++i) {
      const WORD word = m_board.Acquisition().SampleAt(start + i);
      hw.m_Overlay.PutRawCh1(i, static_cast<uint8_t>(word & 0xFF));
      hw.m_Overlay.PutRawCh2(i, static_cast<uint8_t>(word >> 8));
    }
    hw.m_bRawTransferRequest = 0;
    hw.m_nSramAccessState = 2;
  }

  std::string Read(const std::string& relative) const {
    std::ifstream in(m_root.Host(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The byte the file holds for a sample of the acquisition memory.
  uint8_t Stored(int channel, int64_t address) {
    const WORD word = m_board.Acquisition().SampleAt(address);
    return static_cast<uint8_t>(224 - (channel == 0 ? word & 0xFF : word >> 8));
  }

  // The expected channel block: every index, only even ones, or both converters pairwise.
  enum class Form { kAll, kEven, kPairs };
  std::string Block(int channel, uint32_t n, Form form) {
    std::string out;
    for (uint32_t i = 0; i < n; i += form == Form::kEven ? 2 : 1) {
      if (form == Form::kPairs) {
        out += static_cast<char>(Stored(0, i));
        out += static_cast<char>(Stored(1, i));
      } else {
        out += static_cast<char>(Stored(channel, i));
      }
    }
    return out;
  }

  void ExpectCleanEnd(UINT message) {
    CScopeView& view = GetScopeView();
    EXPECT_EQ(hw.m_bDrawPaused, 0);
    EXPECT_EQ(s.m_bRunning, 1);
    EXPECT_EQ(hw.m_bRawTransferRequest, 0);
    EXPECT_EQ(hw.m_nTransferProgress, 0);
    EXPECT_EQ(view.m_bRawTransferBusy, 0);
    EXPECT_EQ(view.m_nLastKilledTimer, 4);
    const std::string log = m_log.Text();
    EXPECT_EQ(view.m_nLastMessageId, static_cast<int32_t>(message)) << log.substr(log.size() > 1500 ? log.size() - 1500 : 0);
    EXPECT_EQ(s.m_nMeasureWindowEnd, 12000);
  }

  platform::test::TempRoot m_root;
};

TEST_F(RawDataTest, FilesMatchTheAcquisitionMemory) {
  struct Case {
    const char* name;
    int model, sweep, timeBase, ch1, ch2;
    uint32_t n;
    Form ch1Form, ch2Form;
  };
  const Case cases[] = {
      {"1 GS/s auto, channel 1", 0, 1156, 17, 1, 0, 60000, Form::kAll, Form::kAll},
      {"1 GS/s single, both", 0, 1155, 17, 1, 1, 120000, Form::kEven, Form::kEven},
      {"2 GS/s auto, channel 2 interleaved", 1, 1156, 10, 0, 1, 1000000, Form::kPairs, Form::kPairs},
      {"2 GS/s single, both at 25", 1, 1155, 25, 1, 1, 1200000, Form::kEven, Form::kEven},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.m_nModelFlag = static_cast<uint16_t>(c.model);
    s.m_nTriggerMode = c.sweep;
    s.m_nTimeBaseIndex = c.timeBase;
    s.m_Channel1.m_bShow = c.ch1;
    s.m_Channel2.m_bShow = c.ch2;
    s.m_bRunning = 1;
    Transfer();
    ExpectCleanEnd(3088);
    const std::string file = Read("NAND Flash/Raw/Slot_7/Raw_Slot_7.bin");
    std::string expected;
    if (c.ch1) expected += Block(0, c.n, c.ch1Form);
    if (c.ch2) expected += Block(1, c.n, c.ch2Form);
    ASSERT_EQ(file.size(), 100 + expected.size());
    EXPECT_EQ(static_cast<uint8_t>(file[1]), c.ch1 ? 5 : 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(file[2]), c.ch2 ? 5 : 0xFF);
    EXPECT_TRUE(file.compare(100, std::string::npos, expected) == 0);
    EXPECT_EQ(Read("NAND Flash/Raw/Slot_7/DateSlot_7.dat").size(), 50u);
  }
}

TEST_F(RawDataTest, HeaderFields) {
  s.m_nTimeBaseIndex = 17;
  s.m_Channel1.m_nPosition = 192;
  s.m_Channel2.m_nPosition = -192;
  s.m_Channel1.m_nProbe = 20;
  s.m_Channel2.m_nProbe = 1000;
  s.m_Channel2.m_nProbeUnit = 1;
  s.m_Channel2.m_bShow = 0;
  const storage::RawDataHeader h = storage::MakeRawDataHeader();
  const auto* bytes = reinterpret_cast<const uint8_t*>(&h);
  EXPECT_EQ(bytes[0], 17);
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_EQ(bytes[18], 0xFF);  // probe 20
  EXPECT_EQ(bytes[19], 3);     // probe 1000
  EXPECT_EQ(bytes[30], 0);     // position +192
  EXPECT_EQ(bytes[31], 192);   // position -192
  EXPECT_EQ(bytes[32], 0);
  EXPECT_EQ(bytes[33], 1);
  const std::string status = CScopeInfoLine::GetStrSampleRate();
  ASSERT_LE(status.size(), 10u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 20), 10),
            status + std::string(10 - status.size(), '\x1E'));
  const std::string rate(reinterpret_cast<const char*>(bytes + 3), 15);
  EXPECT_EQ(rate.find_first_not_of(' ', rate.find_last_not_of(' ') + 1), std::string::npos);
  EXPECT_TRUE(std::all_of(bytes + 34, bytes + 100, [](uint8_t b) { return b == 0; }));
  s.m_Channel1.m_nPosition = 0;
  EXPECT_EQ(storage::MakeRawDataHeader().position[0], 96);
}

TEST_F(RawDataTest, UsbFileNamedByTheClock) {
  platform::SystemTime t;
  t.wYear = 2014, t.wMonth = 3, t.wDay = 4, t.wDayOfWeek = 2, t.wHour = 9, t.wMinute = 5, t.wSecond = 3;
  platform::Clock::Instance().SetLocalTime(t);
  s.m_nSaveLocation = 1531;
  s.m_nModelFlag = 0;
  s.m_Channel2.m_bShow = 0;
  platform::test::InsertStick();
  Transfer();
  ExpectCleanEnd(3088);
  // The name is taken from the clock after the memory is read (the transfer's waits move
  // the test clock on); the name itself is checked with a fixed clock below.
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(m_root.Host("Hard Disk/Marvick20x0/Raw")))
    files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string().rfind("3_4_2014-9_", 0), 0u) << files[0];
  EXPECT_EQ(std::filesystem::file_size(files[0]), 100u + 60000u);
  EXPECT_FALSE(std::filesystem::exists(m_root.Host("NAND Flash/Raw/Slot_7/DateSlot_7.dat")));
}

TEST_F(RawDataTest, FailuresEndCleanly) {
  s.m_nModelFlag = 0;
  // No sampling thread serves the blocks.
  Transfer(false);
  ExpectCleanEnd(1395);
  EXPECT_TRUE(m_log.Contains(">>> Memory block 0 not served\r\n"));
  EXPECT_FALSE(std::filesystem::exists(m_root.Host("NAND Flash/Raw/Slot_7/Raw_Slot_7.bin")));
  // The file cannot be created.
  std::filesystem::create_directories(m_root.Host("NAND Flash/Raw/Slot_7/Raw_Slot_7.bin"));
  Transfer();
  ExpectCleanEnd(1395);
  std::filesystem::remove(m_root.Host("NAND Flash/Raw/Slot_7/Raw_Slot_7.bin"));
  std::filesystem::remove(m_root.Host("NAND Flash/Raw/Slot_7/DateSlot_7.dat"));
  // The date record cannot be created.
  std::filesystem::create_directories(m_root.Host("NAND Flash/Raw/Slot_7/DateSlot_7.dat"));
  Transfer();
  ExpectCleanEnd(1395);
  EXPECT_TRUE(m_log.Contains("file open Failed"));
}

TEST(DatedUsbFileName, ClockFieldsWithoutLeadingZerosAndNoOverwrite) {
  platform::test::TempRoot root;
  platform::SystemTime t;
  t.wYear = 2014, t.wMonth = 3, t.wDay = 4, t.wHour = 9, t.wMinute = 5, t.wSecond = 3;
  const std::string first = storage::DatedUsbFileName("\\Hard Disk\\Marvick20x0\\Raw\\", t, ".bin");
  EXPECT_EQ(first, "\\Hard Disk\\Marvick20x0\\Raw\\3_4_2014-9_5_3.bin");
  std::filesystem::create_directories(root.Host("Hard Disk/Marvick20x0/Raw"));
  std::ofstream(root.Host("Hard Disk/Marvick20x0/Raw/3_4_2014-9_5_3.bin")) << "x";
  EXPECT_EQ(storage::DatedUsbFileName("\\Hard Disk\\Marvick20x0\\Raw\\", t, ".bin"),
            "\\Hard Disk\\Marvick20x0\\Raw\\3_4_2014-9_5_3_2.bin");
  // With the last name of the second taken as well, none is left: never a taken one.
  for (int n = 2; n <= 999; ++n)
    std::ofstream(root.Host("Hard Disk/Marvick20x0/Raw/3_4_2014-9_5_3_" + std::to_string(n) + ".bin")) << "x";
  EXPECT_EQ(storage::DatedUsbFileName("\\Hard Disk\\Marvick20x0\\Raw\\", t, ".bin"), "");
}

class RawCopyTest : public ::testing::Test {
 protected:
  RawCopyTest() {
    GetSettingArchive().m_nSaveSlot = 3;
    GetScopeView().SetUsbRoot("\\Hard Disk");
    GetScopeView().m_bCopyBusy = 1;
    GetScopeView().m_nLastKilledTimer = 0;
    std::filesystem::create_directories(m_root.Host("Hard Disk"));
    std::filesystem::create_directories(m_root.Host("NAND Flash/Raw/Slot_3"));
    std::ofstream(m_root.Host("NAND Flash/Raw/Slot_3/Raw_Slot_3.bin"), std::ios::binary) << "raw bytes";
  }
  void Record(const std::string& bytes) {
    std::ofstream(m_root.Host("NAND Flash/Raw/Slot_3/DateSlot_3.dat"), std::ios::binary) << bytes;
  }
  std::string Copied(const std::string& name) const {
    std::ifstream in(m_root.Host("Hard Disk/Marvick20x0/RAW/Transfer/" + name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void ExpectEnd(int message) {
    EXPECT_EQ(GetScopeView().m_nLastMessage2Text, message);
    EXPECT_EQ(GetScopeView().m_nLastKilledTimer, 4);
    EXPECT_EQ(GetScopeView().m_bCopyBusy, 0);  // the busy animation of the draw pass ends
  }
  platform::test::TempRoot m_root;
};

TEST_F(RawCopyTest, NamedFromTheDateRecord) {
  Record("WED MAR 05 14:07:09 2014  " + std::string(24, ' '));
  CopyRawSlotsThread(nullptr);
  ExpectEnd(1541);
  EXPECT_EQ(Copied("WED-MAR-05-14-07-09-2014-.bin"), "raw bytes");
}

TEST_F(RawCopyTest, RecordBytesBecomeSafeNames) {
  Record(std::string("..\\..\\x/y*") + std::string(1, '\0') + "rest of it......");
  CopyRawSlotsThread(nullptr);
  ExpectEnd(1541);
  EXPECT_EQ(Copied("..-..-x-y-.bin"), "raw bytes");
}

TEST_F(RawCopyTest, WithoutRecordOrSourceFile) {
  CopyRawSlotsThread(nullptr);  // no date record: the slot file's own name
  ExpectEnd(1541);
  EXPECT_EQ(Copied("Raw_Slot_3.bin"), "raw bytes");
  std::filesystem::remove(m_root.Host("NAND Flash/Raw/Slot_3/Raw_Slot_3.bin"));
  GetScopeView().m_bCopyBusy = 1;
  CopyRawSlotsThread(nullptr);
  ExpectEnd(1546);
}

}  // namespace
