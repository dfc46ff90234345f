// The CSV export: golden bytes of the header lines and rows, the decimal comma, the
// terminating zero byte, the slot and USB names, the failure paths, and the file read
// back by an independent reader (read_csv.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "display/tests/OverlayFixture.h"
#include "hardware/Hardware.h"
#include "platform/Clock.h"
#include "platform/Image.h"
#include "platform/Screen.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

// Runs the whole CSV export on known traces, settings and clock time, and checks the files it
// leaves. The constructor sets a common starting state, each test changes what it is about, and
// SaveSlot3 saves and returns the bytes of internal slot 3. Results are read from the file, the
// last message id and the busy word, which must be 0 again after success and failure alike. In
// these tests message 3088 goes with a completed save and 1395 with a failed one.
class CsvExportTest : public display_test::OverlayTest {
 protected:
  CsvExportTest() {
    CSettingArchive& s = Settings();
    s.m_nLanguage = 1206;
    // The 1200 points span twelve divisions, so at 1 ms/div a row is 12 ms / 1200 = 10 us, running
    // from -6 ms to 5.99 ms.
    s.m_nTimeBaseIndex = 17;  // 1 ms/div
    s.m_nRecordLength = 1200;
    s.m_dDelay = 0;
    s.m_Channel1.m_bShow = 1;
    s.m_Channel2.m_bShow = 0;
    s.m_Channel1.m_nVoltIndex = s.m_Channel2.m_nVoltIndex = 5;  // 1 V/div
    s.m_Channel1.m_nProbe = s.m_Channel2.m_nProbe = 1;
    s.m_nMathMode = 0;
    // With 1539 the export goes to the internal slot; the USB tests set 1531 instead.
    s.m_nSaveLocation = 1539;
    s.m_nSaveSlot = 3;
    // Code 256 is the zero line: with the position at 0 it is exported as "+0".
    Fill(256);
    GetScopeView().SetUsbRoot("\\Hard Disk");
    GetScopeView().m_bSaveBusy = 0;
    // The export waits while this word is 0, so the other tests need it set before they save.
    GetHardware().m_bDataValid = 1;
    platform::SystemTime t;
    t.wYear = 2014, t.wMonth = 9, t.wDay = 22, t.wDayOfWeek = 1, t.wHour = 14, t.wMinute = 5, t.wSecond = 3;
    // The fixed time makes the date record and the USB file names predictable.
    platform::Clock::Instance().SetLocalTime(t);
  }

  // Every point of the three display traces holds the code.
  static void Fill(uint16_t code) {
    CScopeGraph& g = GetHardware().m_Overlay;
    for (auto* trace : {g.m_pTraceCh1.get(), g.m_pTraceCh2.get(), g.m_pTraceMath.get()})
      std::fill_n(trace, CScopeGraph::kTracePoints, code);
  }

  // Binary mode keeps the line ends and the final zero byte as written. A missing file reads as an
  // empty string, the same as an empty file.
  std::string Read(const std::string& relative) const {
    std::ifstream in(m_root.Host(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(m_root.Host(relative)); }

  // Saves into internal slot 3 and returns the file.
  std::string SaveSlot3() {
    Settings().SaveCsvFile();
    return Read("NAND Flash/CSV/Slot_3/Slot_3.csv");
  }

  // Only text ended by a newline counts as a line, so the zero byte after the last row adds none.
  static std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = file.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(file.substr(start, end - start));
    return lines;
  }

  // Device paths used by the export are found on the host beneath this root.
  platform::test::TempRoot m_root;
};

TEST_F(CsvExportTest, ChannelOneEnglishGolden) {
  CScopeGraph& g = GetHardware().m_Overlay;
  // A division is 48 codes, so this point is 48 / 48 x 1 V, and the next one -24 / 48 x 1 V,
  // written as -500.000E-3.
  g.m_pTraceCh1[1] = 256 + 48;   // one division up at 1 V/div
  g.m_pTraceCh1[2] = 256 - 24;   // half a division down
  // The last row is (0 - 256) / 48 = -5.333 V, the value in the expected tail.
  g.m_pTraceCh1[1199] = 0;       // no sample: converted like any code
  const std::string file = SaveSlot3();
  const std::string head =
      "x-axis,Channel 1\nsecond,Volt\n"
      "\"-6.000000E-03\",\"+0\"\n"
      "\"-5.990000E-03\",\"+1.000E+0\"\n"
      "\"-5.980000E-03\",\"-500.000E-3\"\n";
  ASSERT_EQ(file.substr(0, head.size()), head);
  const std::string tail = "\"5.990000E-03\",\"-5.333E+0\"\n";
  ASSERT_GE(file.size(), tail.size() + 1);
  // One more byte than the tail is compared, because a single zero byte follows the last newline.
  EXPECT_EQ(file.substr(file.size() - tail.size() - 1), tail + std::string(1, '\0'));
  EXPECT_EQ(Lines(file).size(), 2u + 1200u);
  EXPECT_EQ(GetScopeView().m_nLastMessageId, 3088);
  EXPECT_EQ(GetScopeView().m_bSaveBusy, 0);
  // The date text has 24 visible characters; its own two spaces and the record's 24 make the 26
  // spaces here, 50 bytes in all.
  EXPECT_EQ(Read("NAND Flash/CSV/Slot_3/DateSlot_3.dat"), std::string("MON SEP 22 14:05:03 2014") + std::string(26, ' '));
}

// Only the decimal sign changes with the language. Commas still separate the fields, which is why
// the numbers stand in quotes, and the headings stay in English.
TEST_F(CsvExportTest, GermanRowsTakeDecimalComma) {
  Settings().m_nLanguage = 1210;
  GetHardware().m_Overlay.m_pTraceCh1[0] = 256 + 48;
  Settings().m_Channel1.m_nPosition = 0;
  const std::vector<std::string> lines = Lines(SaveSlot3());
  ASSERT_EQ(lines.size(), 1202u);
  EXPECT_EQ(lines[0], "x-axis,Channel 1");
  EXPECT_EQ(lines[1], "second,Volt");
  EXPECT_EQ(lines[2], "\"-6,000000E-03\",\"+1,000E+0\"");
  EXPECT_EQ(lines[1201], "\"5,990000E-03\",\"+0\"");
}

TEST_F(CsvExportTest, HeaderLinesByColumns) {
  struct Case {
    const char* name;
    int ch1, ch2, unit1, unit2, mathMode, function, fftSource;
    const char* header;
    size_t fields;
  };
  // A math column with a known function, or an FFT, adds its unit and a second newline, so an
  // empty line comes before the rows. Division of equal units leaves the unit empty. Function 1099
  // adds neither unit nor empty line, yet its rows still have the math field.
  const Case cases[] = {
      {"ch2 current, math add", 0, 1, 0, 1, 1, 1080, 1090, "x-axis,Channel 2,Math\nsecond,Ampere,U\n\n", 3},
      {"nothing shown", 0, 0, 0, 0, 0, 1080, 1090, "x-axis\nsecond\n", 1},
      {"both, multiply", 1, 1, 0, 0, 1, 1083, 1090, "x-axis,Channel 1,Channel 2,Math\nsecond,Volt,Volt,V^2\n\n", 4},
      {"divide, same units", 1, 0, 0, 0, 1, 1084, 1090, "x-axis,Channel 1,Math\nsecond,Volt,\n\n", 3},
      {"unknown function", 1, 0, 0, 0, 1, 1099, 1090, "x-axis,Channel 1,Math\nsecond,Volt\n", 3},
      {"FFT of ch2 current", 1, 0, 0, 1, 2, 1080, 1091, "x-axis,Channel 1,Math\nsecond,Volt,dB\n\n", 3},
      {"FFT of ch1 voltage", 1, 0, 0, 1, 2, 1080, 1090, "x-axis,Channel 1,Math\nsecond,Volt,dBV\n\n", 3},
      {"FFT other source, mixed", 0, 0, 0, 1, 2, 1080, 1094, "x-axis,Math\nsecond,dB\n\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSettingArchive& s = Settings();
    s.m_Channel1.m_bShow = c.ch1, s.m_Channel2.m_bShow = c.ch2;
    s.m_Channel1.m_nProbeUnit = c.unit1, s.m_Channel2.m_nProbeUnit = c.unit2;
    s.m_nMathMode = c.mathMode, s.m_nMathFunction = c.function, s.m_nFFTSource = c.fftSource;
    const std::string file = SaveSlot3();
    const std::string header = c.header;
    ASSERT_EQ(file.substr(0, header.size()), header);
    // The first row starts right after the expected header, so a missing or extra header line
    // would shift it.
    const std::string firstRow = file.substr(header.size(), file.find('\n', header.size()) - header.size());
    // In English the numbers contain no comma, so the commas plus one give the number of fields.
    EXPECT_EQ(static_cast<size_t>(std::count(firstRow.begin(), firstRow.end(), ',')) + 1, c.fields) << firstRow;
  }
}

TEST_F(CsvExportTest, ValuesOfProbeMathAndFft) {
  CSettingArchive& s = Settings();
  s.m_Channel1.m_nProbe = 10;
  s.m_Channel1.m_nPosition = 24;  // +half a division
  // With the probe factor of 10 this makes 1 V per division for channel 1.
  s.m_Channel1.m_nVoltIndex = 8;  // 0.1 V/div
  s.m_Channel2.m_bShow = 1;
  s.m_Channel2.m_nProbe = 20 + 1;  // outside the list: position term only
  s.m_Channel2.m_nPosition = 48;
  s.m_nMathMode = 2;
  s.m_nFFTScale = 3;  // 10 dB/div
  s.m_nFFTOffset = 7;
  // Every point lies 96 / 48 = 2 divisions above the zero line.
  Fill(256 + 96);
  // The math column adds an empty header line, so the first row is lines[3] here, not lines[2] as
  // in the tests without math.
  const std::vector<std::string> lines = Lines(SaveSlot3());
  ASSERT_GE(lines.size(), 4u);
  // ch1: 2 div x 1 V + 0.5 div x 1 V; ch2: 48 x 1 / 48; FFT: 2 x 10 + 7.
  EXPECT_EQ(lines[3], "\"-6.000000E-03\",\"+2.500E+0\",\"+1.000E+0\",\"+27.000E+0\"");
}

TEST_F(CsvExportTest, TimeColumnWithDelayAndLongRecord) {
  CSettingArchive& s = Settings();
  // At 1 us/div, 12 us over 12000 points is 1 ns a row. The delay of one division moves the start
  // from -6 us to -7 us, and the last row is 11999 ns later, at 4.999 us.
  s.m_nRecordLength = 12000;
  s.m_nTimeBaseIndex = 8;  // 1 us/div
  s.m_dDelay = 50;         // one division
  const std::vector<std::string> lines = Lines(SaveSlot3());
  ASSERT_EQ(lines.size(), 12002u);
  EXPECT_EQ(lines[2], "\"-7.000000E-06\",\"+0\"");
  EXPECT_EQ(lines[12001], "\"4.999000E-06\",\"+0\"");
}

TEST_F(CsvExportTest, UsbNameFromClockAndNoOverwrite) {
  Settings().m_nSaveLocation = 1531;
  platform::test::InsertStick();
  Settings().SaveCsvFile();
  // The second save falls in the same clock second, so it has to take the name with "_2".
  Settings().SaveCsvFile();
  EXPECT_TRUE(Exists("Hard Disk/Marvick20x0/CSV/WAVE_9_22_2014-14_5_3.csv"));
  EXPECT_TRUE(Exists("Hard Disk/Marvick20x0/CSV/WAVE_9_22_2014-14_5_3_2.csv"));
  // The date record belongs to the internal slot; a USB save leaves none there.
  EXPECT_FALSE(Exists("NAND Flash/CSV/Slot_3/DateSlot_3.dat"));
  EXPECT_EQ(GetScopeView().m_nLastMessageId, 3088);
}

// The clock held still: with every name of the second taken the export fails with "save
// failed" and the last name keeps its file.
TEST_F(CsvExportTest, EveryUsbNameOfTheSecondTakenFailsTheExport) {
  Settings().m_nSaveLocation = 1531;
  platform::test::InsertStick();
  const std::filesystem::path folder = m_root.Host("Hard Disk/Marvick20x0/CSV");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "WAVE_9_22_2014-14_5_3.csv") << "taken";
  // With the plain name this makes 999 files, every name that DatedUsbFileName tries before it
  // returns an empty one.
  for (int n = 2; n <= 999; ++n) std::ofstream(folder / ("WAVE_9_22_2014-14_5_3_" + std::to_string(n) + ".csv")) << "taken";
  Settings().SaveCsvFile();
  EXPECT_EQ(GetScopeView().m_nLastMessageId, 1395);
  EXPECT_EQ(Read("Hard Disk/Marvick20x0/CSV/WAVE_9_22_2014-14_5_3_999.csv"), "taken");
  // An unchanged count shows that the failed save left no extra file of any name behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 999);
  EXPECT_EQ(GetScopeView().m_bSaveBusy, 0);
}

TEST_F(CsvExportTest, FailuresReportAndClearBusy) {
  // The CSV file cannot be created: a folder stands in its place.
  std::filesystem::create_directories(m_root.Host("NAND Flash/CSV/Slot_3/Slot_3.csv"));
  Settings().SaveCsvFile();
  EXPECT_EQ(GetScopeView().m_nLastMessageId, 1395);
  EXPECT_EQ(GetScopeView().m_bSaveBusy, 0);
  EXPECT_TRUE(m_log.Contains("3786"));
  // Both names have to be free for the second half: the CSV must be creatable again, and a folder
  // is to stand in place of the date record. Removing a name that is not there does no harm.
  std::filesystem::remove(m_root.Host("NAND Flash/CSV/Slot_3/Slot_3.csv"));
  std::filesystem::remove(m_root.Host("NAND Flash/CSV/Slot_3/DateSlot_3.dat"));
  // The date record cannot be created: the CSV is written, the failure reported.
  std::filesystem::create_directories(m_root.Host("NAND Flash/CSV/Slot_3/DateSlot_3.dat"));
  const std::string file = SaveSlot3();
  // The CSV stays although the save as a whole is reported as failed.
  EXPECT_FALSE(file.empty());
  EXPECT_EQ(GetScopeView().m_nLastMessageId, 1395);
  EXPECT_EQ(GetScopeView().m_bSaveBusy, 0);
}

// The export's busy word is the one the save page's busy animation and the F5 key look
// at: while the rows are built the animation's frames are drawn.
TEST_F(CsvExportTest, BusyAnimationShowsOnTheSavePageWhileTheRowsAreBuilt) {
  const platform::Surface red(520, 50, platform::RGB(255, 0, 0));
  std::filesystem::create_directories(m_root.Host("NAND Flash/ImgSrc/LogProgBar"));
  // All 21 frames are the same red, so the check does not depend on which of them is drawn.
  for (int frame = 0; frame <= 20; ++frame) {
    const std::string path = "\\NAND Flash\\ImgSrc\\LogProgBar\\LoggerProgressBar" + std::to_string(frame) + ".png";
    ASSERT_TRUE(platform::SavePngFile(red, path));
  }
  const platform::SurfacePtr& screen = platform::Screen::Instance().Display();
  // The screen starts black, so a red pixel can only come from a frame drawn during the save.
  screen->Fill(platform::RGB(0, 0, 0));
  Settings().m_nMenuCurrent = 16;  // the save page
  SaveSlot3();
  EXPECT_EQ(screen->GetPixel(340, 216), platform::RGB(255, 0, 0));
  EXPECT_EQ(GetScopeView().m_bSaveBusy, 0);
}

// The sampling thread clears the data-valid word while it rebuilds the traces: the
// export waits for the rebuilt traces instead of writing half-built ones.
TEST_F(CsvExportTest, WaitsWhileTheSamplingThreadRebuildsTheTraces) {
  platform::Clock& clock = platform::Clock::Instance();
  clock.UseVirtual(clock.GetLocalTime(), false);
  GetHardware().m_bDataValid = 0;
  // Counted before the export thread starts, so that a higher number later means the export is
  // waiting on the clock.
  const int others = clock.Waiters();
  std::atomic<bool> done{false};
  std::string file;
  std::thread save([&] {
    file = SaveSlot3();
    done = true;
  });
  // The limit uses real time, because the virtual clock does not end this loop. An export that
  // never waits then fails the check below instead of hanging the test.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (clock.Waiters() <= others && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  EXPECT_FALSE(done) << "the export did not wait for the traces";
  // The traces must be complete before the valid word is set; the other way round, the export
  // could read the old codes and write "+0".
  Fill(256 + 48);                        // the rebuilt traces: one division up
  GetHardware().m_bDataValid = 1;
  while (!done) {
    // The clock is moved only while something waits on it; otherwise the export is working and
    // just needs processor time.
    if (clock.Waiters() >= 1)
      m_clock.Advance(1);
    else
      std::this_thread::yield();
  }
  // The thread writes the string, so it has to be joined before the string is read here.
  save.join();
  const std::vector<std::string> lines = Lines(file);
  ASSERT_EQ(lines.size(), 1202u);
  // One division up shows that the rows come from the rebuilt traces and not from the 256 codes of
  // the constructor.
  EXPECT_EQ(lines[2], "\"-6.000000E-03\",\"+1.000E+0\"");
}

TEST_F(CsvExportTest, IndependentReaderSeesRowsAndColumns) {
  CSettingArchive& s = Settings();
  s.m_Channel2.m_bShow = 1;
  s.m_nMathMode = 1;
  // Both decimal signs must give the same four columns: time, two channels and math. In 1210 the
  // comma inside a number is held together by the quotes, which a reader that only splits at
  // commas would get wrong.
  for (int language : {1206, 1210}) {
    SCOPED_TRACE(language);
    s.m_nLanguage = static_cast<int16_t>(language);
    SaveSlot3();
    const std::string out = platform::test::RunCommand("python3 '" READ_CSV_SCRIPT "' '" +
                                                       m_root.Host("NAND Flash/CSV/Slot_3/Slot_3.csv").string() + "'");
    const std::string decimal = language == 1206 ? "." : ",";
    // All codes are 256, so both channels and their math result read "+0" in the first and the
    // last row.
    EXPECT_EQ(out, "rows 1200 columns 4\nrows 1200 columns 4\n-6" + decimal + "000000E-03|+0|+0|+0\n5" + decimal +
                       "990000E-03|+0|+0|+0\n");
  }
}

}  // namespace
