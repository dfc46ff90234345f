// Trace files and persistence maps: written byte for byte, read back as outside input.
#include <algorithm>

#include "platform/Files.h"
#include "storage/TraceFile.h"
#include "storage/tests/StorageFixture.h"

namespace storage_test {
namespace {

using storage::kMapWidth;

// Points saving and recalling at internal slot 3 and starts with blank picture buffers, so that a
// test's own pixels are the only ones a map can contain.
class TraceFileTest : public StorageTest {
 protected:
  TraceFileTest() {
    Settings().m_nSaveLocation = 1539;
    Settings().m_nSaveSlot = 3;
    Settings().m_nRecallSlot = 3;
    // SaveWave does not make this folder itself: without it the save fails, as
    // AFileThatCannotBeWrittenFails shows.
    std::filesystem::create_directories(Host("NAND Flash/TRACE/Slot_3"));
    std::fill_n(CHardwareOverlay::GetFrameBuffer(), CHardwareOverlay::kPixels, uint16_t{0});
    std::fill_n(CHardwareOverlay::GetImageLayerBuffer(), CHardwareOverlay::kPixels, uint16_t{0});
  }
  // Takes a colour number of the scheme and stores the pixel value the scheme gives for it, which
  // is what the map writer has to recognise. The position is not checked: x must be below
  // kMapWidth and y within the buffer.
  static void SetPixel(uint16_t* buffer, int x, int y, int colorWord) {
    buffer[y * kMapWidth + x] = GetColorScheme().Pixel(colorWord);
  }
  std::filesystem::path SlotFile(const char* suffix) { return Host(std::string("NAND Flash/TRACE/Slot_3/WAVENo03") + suffix); }
};

// The first argument picks the file: 0 is channel 1, 2 math, 3 the persistence map, and 4 is past
// the last kind and gives an empty path. The slot number is padded to two digits in the file name
// but not in the folder name.
TEST_F(TraceFileTest, PathsFollowTheLocationAndTheSlot) {
  CSettingArchive& s = Settings();
  EXPECT_EQ(s.TraceFilePath(0, 3), "\\NAND Flash\\TRACE\\Slot_3\\WAVENo03_CH1.dat");
  EXPECT_EQ(s.TraceFilePath(3, 10), "\\NAND Flash\\TRACE\\Slot_10\\WAVENo10_PERSIST.dat");
  for (int location : {1531, 1544, 1545}) {
    s.m_nSaveLocation = static_cast<int16_t>(location);
    EXPECT_EQ(s.TraceFilePath(2, 10), "\\Hard Disk\\Marvick20x0\\TRACE\\Slot_10\\WAVENo10_MATH.dat");
  }
  EXPECT_EQ(s.TraceFilePath(4, 1), "");
}

TEST_F(TraceFileTest, TraceFilesHoldAllCodesAndTheRecordLength) {
  uint16_t* ch1 = Store().m_pTraceCh1.get();
  // Cleared first, so that the reader's nonzero=2 counts just the two codes set below, at the
  // first and last index.
  std::fill_n(ch1, storage::kTraceCodes, uint16_t{0});
  ch1[0] = 256;
  ch1[11999] = 448;
  for (int length : {1200, 12000}) {
    Store().m_nRecordLength = length;
    ASSERT_EQ(Settings().SaveWave(0), 1);
    const std::string bytes = ReadHost(SlotFile("_CH1.dat"));
    // 12000 codes of two bytes make 24000, and the record length adds four. The size is the same
    // for a length of 1200: the codes past the record length are written too.
    ASSERT_EQ(bytes.size(), 24004u);
    // The length is stored low byte first: 1200 is 0x04B0, so B0 04 00 00, and 12000 is 0x2EE0, so
    // E0 2E 00 00. The size 4 is passed on below because the text would otherwise end at its first
    // zero byte.
    const char* tail = length == 1200 ? "\xB0\x04\x00\x00" : "\xE0\x2E\x00\x00";
    EXPECT_EQ(bytes.substr(24000), std::string(tail, 4));
    const auto read = ReadSlotFile("trace", SlotFile("_CH1.dat"),
                                   "length=" + std::to_string(length) + " code[0]=256 code[11999]=448 nonzero=2");
    EXPECT_EQ(read.status, 0) << read.output;
  }
  EXPECT_TRUE(m_log.Contains(">>>>>SaveWave \\NAND Flash\\TRACE\\Slot_3\\WAVENo03_CH1.dat "));
}

TEST_F(TraceFileTest, PersistenceMapCodesTheTraceColoursFrameBufferFirst) {
  uint16_t* frame = CHardwareOverlay::GetFrameBuffer();
  uint16_t* image = CHardwareOverlay::GetImageLayerBuffer();
  SetPixel(frame, 10, 20, 13);  // channel 1 trace colour ...
  SetPixel(image, 10, 20, 17);  // ... over the channel 2 persistence colour
  SetPixel(frame, 11, 20, 14);
  SetPixel(frame, 639, 384, 15);
  SetPixel(image, 12, 20, 16);
  SetPixel(image, 13, 20, 17);
  SetPixel(image, 0, 0, 18);
  ASSERT_EQ(Settings().SaveWave(3), 1);
  // Colours 13 to 18 become codes 1 to 6. The map has 640 x 385 = 246400 pixels; seven were set,
  // but two share position 10,20, where the frame buffer wins, so six are marked and 246394 stay
  // 0.
  auto read = ReadSlotFile("map", SlotFile("_PERSIST.dat"),
                           "mode=1 pixel[10,20]=1 pixel[11,20]=2 pixel[639,384]=3 pixel[12,20]=4 pixel[13,20]=5 "
                           "pixel[0,0]=6 count[0]=246394");
  EXPECT_EQ(read.status, 0) << read.output;

  // The X-Y display keeps only the math colours.
  Settings().m_nAcquisitionMode = 114;
  Settings().m_nXYMode = 116;
  GetHardware().m_bBootComplete = 1;
  ASSERT_EQ(Settings().SaveWave(3), 1);
  GetHardware().m_bBootComplete = 0;
  // Of the six codes only 3 and 6 remain, so 246400 - 2 = 246398 pixels are 0. Position 10,20
  // becomes 0 although both buffers have a colour there.
  read = ReadSlotFile("map", SlotFile("_PERSIST.dat"), "mode=4 pixel[10,20]=0 pixel[639,384]=3 pixel[0,0]=6 count[0]=246398");
  EXPECT_EQ(read.status, 0) << read.output;
}

TEST_F(TraceFileTest, ModeWordFollowsTheHorizontalModeAndDisplayFormat) {
  const struct {
    int mode, format;
    uint16_t word;
  } cases[] = {{110, 115, 1}, {110, 116, 1}, {114, 115, 1}, {114, 116, 4}, {112, 115, 3}, {111, 115, 2}, {114, 117, 2}};
  // The format does not always matter: mode 110 gives 1 with 115 and with 116, while mode 114
  // gives 1, 4 or 2 for formats 115, 116 and 117.
  for (const auto& c : cases) EXPECT_EQ(storage::PersistenceModeWord(c.mode, c.format), c.word) << c.mode << " " << c.format;
}

TEST_F(TraceFileTest, AFileThatCannotBeWrittenFails) {
  std::filesystem::remove_all(Host("NAND Flash/TRACE"));
  EXPECT_EQ(Settings().SaveWave(1), 0);
  EXPECT_EQ(Settings().SaveWave(3), 0);
  // 7 is none of the four kinds of file; it fails with the same 0 as a file that cannot be opened.
  EXPECT_EQ(Settings().SaveWave(7), 0);
  EXPECT_TRUE(m_log.Contains("Exception / .\\SettingArchive("));
  EXPECT_TRUE(m_log.Contains("file open Failed \r\n"));
}

TEST_F(TraceFileTest, RecalledTracesAreCheckedAndAShortFileFillsOnlyItsCodes) {
  uint16_t* recalled = Store().m_pRecallTraceCh2.get();
  // 100 marks the codes that a recall has not touched.
  std::fill_n(recalled, storage::kTraceCodes, uint16_t{100});
  // Missing file: nothing changes.
  EXPECT_EQ(Settings().RecallWave(1, 0), 1);
  EXPECT_EQ(recalled[0], 100);
  // Three codes, one of them outside the sample codes.
  const uint16_t codes[] = {300, 513, 512};
  // Six bytes, far short of a full trace and without a record length at the end; this is still
  // accepted.
  WriteHost(SlotFile("_CH2.dat"), std::string(reinterpret_cast<const char*>(codes), sizeof codes));
  EXPECT_EQ(Settings().RecallWave(1, 0), 1);
  EXPECT_EQ(recalled[0], 300);
  // 513 is just past the highest code, 512, and is replaced by 0, while 512 itself is kept. From
  // index 3 on the file has nothing, so the old 100 stays.
  EXPECT_EQ(recalled[1], 0);
  EXPECT_EQ(recalled[2], 512);
  EXPECT_EQ(recalled[3], 100);
  EXPECT_EQ(recalled[11999], 100);
}

// A file one byte longer than its kind can be is not a trace file: a trace counts as
// one that does not open (result 0, logged), a map is left undrawn; nothing changes.
TEST_F(TraceFileTest, ARecalledFileLongerThanItsKindIsRefused) {
  uint16_t* recalled = Store().m_pRecallTraceCh2.get();
  std::fill_n(recalled, storage::kTraceCodes, uint16_t{100});
  // Two bytes of 01 make the code 257, which is a valid one, so it is the length alone that gets
  // this file refused.
  WriteHost(SlotFile("_CH2.dat"), std::string(storage::kTraceFileBytes + 1, '\x01'));
  EXPECT_EQ(Settings().RecallWave(1, 0), 0);
  EXPECT_EQ(recalled[0], 100);
  EXPECT_TRUE(m_log.Contains("Exception / .\\SettingArchive("));
  uint16_t* layer = CHardwareOverlay::GetRecallLayerBuffer();
  std::fill_n(layer, CHardwareOverlay::kPixels, uint16_t{0});
  WriteHost(SlotFile("_PERSIST.dat"), std::string(storage::kPersistenceMapBytes + 1, '\x01'));
  EXPECT_EQ(Settings().RecallWave(3, 1), 1);
  EXPECT_EQ(std::count(layer, layer + CHardwareOverlay::kPixels, 0), static_cast<long>(CHardwareOverlay::kPixels));
}

TEST_F(TraceFileTest, ASavedSetOfTracesComesBackWhole) {
  std::fill_n(Store().m_pTraceMath.get(), storage::kTraceCodes, uint16_t{256});
  SetPixel(CHardwareOverlay::GetFrameBuffer(), 100, 100, 13);
  ASSERT_EQ(Settings().SaveWave(2), 1);
  ASSERT_EQ(Settings().SaveWave(3), 1);
  // Cleared between saving and recalling, so that the pixel checked below can only have come from
  // the file.
  std::fill_n(CHardwareOverlay::GetRecallLayerBuffer(), CHardwareOverlay::kPixels, uint16_t{0});
  EXPECT_EQ(Settings().RecallWave(2, 1), 1);
  EXPECT_EQ(Settings().RecallWave(3, 1), 1);
  EXPECT_TRUE(std::all_of(Store().m_pRecallTraceMath.get(), Store().m_pRecallTraceMath.get() + storage::kTraceCodes,
                          [](uint16_t c) { return c == 256; }));
  // The recall layer holds the map's codes, not colours: the pixel drawn in colour 13 was saved as
  // code 1 and comes back as 1.
  EXPECT_EQ(CHardwareOverlay::GetRecallLayerBuffer()[100 * kMapWidth + 100], 1);
  EXPECT_EQ(Settings().m_bRecalledTraceShown, 1);
}

TEST_F(TraceFileTest, ARecalledMapDrawsOnlyValidCodesAndNothingPastItsEnd) {
  uint16_t* layer = CHardwareOverlay::GetRecallLayerBuffer();
  std::fill_n(layer, CHardwareOverlay::kPixels, uint16_t{0});
  // The mode word, then three pixels: code 2, code 9 (not a code), code 6; the file ends.
  const uint16_t map[] = {1, 2, 9, 6};
  WriteHost(SlotFile("_PERSIST.dat"), std::string(reinterpret_cast<const char*>(map), sizeof map));
  EXPECT_EQ(Settings().RecallWave(3, 1), 1);
  EXPECT_EQ(layer[0], 2);
  EXPECT_EQ(layer[1], 0);
  EXPECT_EQ(layer[2], 6);
  // Only codes 2 and 6 were drawn. The invalid 9 and the pixels the file does not reach keep the 0
  // they were filled with.
  EXPECT_EQ(std::count(layer, layer + CHardwareOverlay::kPixels, 0), static_cast<long>(CHardwareOverlay::kPixels) - 2);
}

}  // namespace
}  // namespace storage_test
