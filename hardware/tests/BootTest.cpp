// The boot on the simulated board, headless and on virtual time: the splash view's
// ticks, the FPGA image, the serial links, the hardware start, the power controller's
// boot notice, the model check and the load errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "board/Board.h"
#include "board/FpgaImage.h"
#include "hardware/Hardware.h"
#include "hardware/SplashView.h"
#include "menu/MenuManager.h"
#include "platform/Controls.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Screen.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"
#include "shell/UsbManager.h"

namespace {

using platform::WindowSystem;

// A window that keeps the power controller's data notices and reads the bytes.
class PowerOwner : public platform::CWnd {
 public:
  PowerOwner() {
    OnMessage(WM_USER_POWER_DATA, [this](platform::WPARAM, platform::LPARAM count) {
      BYTE buffer[2048];
      const DWORD read = GetHardware().m_PowerPort.Read(static_cast<DWORD>(count), buffer);
      m_received.append(reinterpret_cast<const char*>(buffer), read);
      ++m_notices;
      return 0;
    });
  }
  std::string m_received;
  int m_notices = 0;
};

class BootTest : public ::testing::Test {
 protected:
  explicit BootTest(board::BoardConfig config = {}) : m_board(std::move(config)) {
    std::filesystem::create_directories(m_root.Host("NAND Flash"));
    m_board.Install();
    WindowSystem::Reset();
    WindowSystem::BindGuiThread();
    platform::Screen::Instance().Reset();
    platform::SetMessageBoxAutoAnswer(platform::IDOK);
    platform::ClearShownMessageBoxes();
    platform::ClearRebootRequests();
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&GetSettingArchive()), fresh.get(), sizeof(CSettingArchive));
    GetHardware().OpenDevices();
    GetHardware().m_bBootComplete = 0;
    // The view and the menu manager count what the boot asks of them from nothing.
    CScopeView& view = GetScopeView();
    view.m_nMessagesShown = 0;
    view.m_nShownViewState = -1;
    view.m_nShowViewRequests = 0;
    view.m_strLastMessage.clear();
    view.m_strLastCaption.clear();
    GetMenuManager().m_nButtonPresses = 0;
  }
  ~BootTest() override {
    // Leave the hardware object as before its start: no threads, no open ports with
    // their readers, no events, so the next boot starts them anew.
    CHardware& hw = GetHardware();
    hw.StopThreads();
    GetUsbManager().StopNotifyThreads();
    hw.m_bUsbStarted = 0;
    hw.CloseSerialLinks();
    hw.m_hKeyPadEvent = platform::EventHandle();
    hw.m_hSampleEvent = platform::EventHandle();
    hw.m_bBootComplete = 0;
    m_splash.reset();
    WindowSystem::Reset();
    platform::SetMessageBoxAutoAnswer(std::nullopt);
    platform::Screen::Instance().Reset();
  }

  std::string ImageOf(char model, size_t payload = 4096) {
    return board::MakeFpgaImage(model, board::DefaultFpgaPayload(model, payload));
  }
  void WriteNand(const std::string& name, const std::string& bytes) {
    std::ofstream(m_root.Host("NAND Flash/" + name), std::ios::binary) << bytes;
  }
  // "CalDual.txt" with the model code in its 23rd line.
  void WriteCalDual(int model) {
    std::string text = "18CE\r\n1581\r\n";
    for (int line = 3; line < 23; ++line) text += "0\r\n";
    WriteNand("CalDual.txt", text + platform::Format("%X\r\n", model));
  }
  void CreateSplash() {
    m_splash = std::make_unique<CSplashView>();
    ASSERT_TRUE(m_splash->Create(nullptr, "", platform::WS_POPUP | platform::WS_VISIBLE,
                                 platform::CRect(0, 0, 640, 480), nullptr, 0));
    WindowSystem::PumpPending();
  }
  // One 250 ms tick of the splash timer; the progress afterwards.
  int Tick(bool* quit = nullptr) {
    m_clock.Advance(250);
    WindowSystem::PumpPending(quit);
    return m_splash->m_ctrlProgress.GetPos();
  }
  int PowerOpens() { return m_board.PowerController().OpenCount(); }
  int MeterOpens() { return m_board.Multimeter().OpenCount(); }

  platform::test::TempRoot m_root;
  platform::test::VirtualClock m_clock{platform::test::VirtualClock::DefaultStart(), true};
  platform::DebugCapture m_log;
  board::Board m_board;
  std::unique_ptr<CSplashView> m_splash;
};

// A request of a driver in the board's order: "gpx 51=1", "gpx write 4112", "daq 7".
struct Seen {
  uint64_t order;
  std::string what;
};

std::vector<Seen> Requests(const board::BoardDriver& driver, const char* name) {
  std::vector<Seen> seen;
  for (const auto& r : driver.Requests()) {
    std::string what = std::string(name) + (r.write ? platform::Format(" write %zu", r.input.size())
                                                    : platform::Format(" %u", static_cast<unsigned>(r.code)));
    const auto words = r.Words();
    if (!r.write && words.size() == 1) what += platform::Format("=%u", static_cast<unsigned>(words[0]));
    seen.push_back({r.order, what});
  }
  return seen;
}

TEST_F(BootTest, BootsThroughTheSplashInTheOrderOfTheTicks) {
  const std::string image = ImageOf('A');
  WriteNand("daqA.xsvf", image);
  WriteNand("daqC.xsvf", ImageOf('C'));
  WriteCalDual(0);
  PowerOwner owner;
  ASSERT_TRUE(owner.Create(nullptr, "", platform::WS_POPUP, platform::CRect(0, 0, 1, 1), nullptr, 0));
  GetHardware().m_PowerPort.SetOwnerWindow(owner.m_hWnd);
  CreateSplash();
  EXPECT_EQ(GetSettingArchive().GetModelFlag(), 1);
  EXPECT_TRUE(m_log.Contains(">>> READ MODEL from 'CalDual.txt': 0"));
  m_board.Gpio().ClearRequests();

  // Tick 1: the model A image in one write, then the configuration code with one byte 0.
  EXPECT_EQ(Tick(), 2);
  const auto gpx = m_board.Gpio().Requests();
  ASSERT_EQ(gpx.size(), 2u);
  EXPECT_TRUE(gpx[0].write);
  EXPECT_EQ(std::string(gpx[0].input.begin(), gpx[0].input.end()), image);
  EXPECT_EQ(gpx[1].code, 145u);
  EXPECT_EQ(gpx[1].input, std::vector<BYTE>{0});
  EXPECT_TRUE(m_board.Gpio().FpgaConfigured());
  EXPECT_EQ(m_board.Gpio().ConfiguredModel(), 'A');
  EXPECT_TRUE(m_log.Contains(">>> START TO DOWNLOAD [FPGA_A] \r\n"));

  // The serial links open once, on the tick that reaches 40.
  for (int tick = 2; tick < 20; ++tick) Tick();
  EXPECT_EQ(PowerOpens() + MeterOpens(), 0);
  EXPECT_EQ(Tick(), 40);
  EXPECT_EQ(PowerOpens(), 1);
  EXPECT_EQ(MeterOpens(), 1);
  EXPECT_EQ(GetHardware().m_PowerPort.m_bReaderNotStarted, 0);

  // Half way: the screen shows the splash picture with the bar half filled.
  for (int tick = 21; tick <= 25; ++tick) Tick();
  ASSERT_EQ(m_splash->m_ctrlProgress.GetPos(), 50);
  const std::string png = m_root.Host("splash.png").string();
  ASSERT_TRUE(platform::Screen::Instance().DumpPng(png));
  const std::string pixels = platform::test::RunCommand("python3 '" + platform::test::TestScript("read_png.py").string() +
                                                        "' '" + png + "' 60,430 579,459 61,445 319,445 320,445 578,445 5,0 2>&1");
  EXPECT_EQ(pixels,
            "640 480\n"
            "64 64 64\n"    // the bar's frame, top left
            "64 64 64\n"    // and bottom right
            "0 0 128\n"     // filled from the left edge ...
            "0 0 128\n"     // ... up to half of the 518 inner columns
            "255 255 255\n" // and empty after that
            "255 255 255\n"
            "8 24 64\n");   // the splash picture around it (top row)

  for (int tick = 26; tick <= 50; ++tick) EXPECT_LE(Tick(), 100);
  EXPECT_EQ(m_splash->m_ctrlProgress.GetPos(), 100);
  EXPECT_EQ(GetHardware().m_bBootComplete, 0);
  EXPECT_TRUE(m_board.PowerController().Writes().empty());
  m_board.Gpio().ClearRequests();
  m_board.Daq().ClearRequests();
  m_log.Clear();

  // Tick 51: the hardware start, then the boot notice to the power controller.
  Tick();
  std::vector<Seen> seen = Requests(m_board.Gpio(), "gpx");
  const std::vector<Seen> daq = Requests(m_board.Daq(), "daq");
  seen.insert(seen.end(), daq.begin(), daq.end());
  std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.order < b.order; });
  std::vector<std::string> start;
  for (const Seen& s : seen) {
    start.push_back(s.what);
    if (s.what == "gpx 115") break;  // the first ready poll
  }
  EXPECT_EQ(start, (std::vector<std::string>{"gpx 51=1", "gpx 64=1", "gpx 50=1", "gpx 66=1", "gpx 65=1", "gpx 17=1",
                                             "gpx 37=1", "gpx 32=1", "gpx 36=1", "gpx 48=1", "gpx 18=1", "daq 7",
                                             "gpx 35=1", "gpx 115"}));
  const std::string log = m_log.Text();
  const size_t matched = log.find(">>>> MODEL MATCHED : 0 \r\n");
  const size_t complete = log.find(">>> BOOT COMPLETE !!\r\n");
  ASSERT_NE(matched, std::string::npos);
  ASSERT_NE(complete, std::string::npos);
  EXPECT_LT(matched, complete);
  EXPECT_EQ(m_board.PowerController().Writes(), (std::vector<std::string>{"A", "L", "A", "L", "A", "S"}));

  CHardware& hw = GetHardware();
  EXPECT_EQ(hw.m_bBootComplete, 1);
  EXPECT_EQ(GetSettingArchive().m_nModelCode, 0);
  EXPECT_TRUE(hw.m_hKeyPadEvent.load());
  EXPECT_TRUE(hw.m_hSampleEvent.load());
  EXPECT_TRUE(hw.m_hDrawThread.Running());
  EXPECT_TRUE(hw.m_hSamplingThread.Running());
  EXPECT_EQ(hw.m_Overlay.m_pOverlayPlane, platform::Screen::Instance().Overlay().FrameMemory());
  {
    // The start marks the settings changed; the sampling thread, already running, may
    // have taken the mark with a completed record (and then rewritten the trigger mode).
    std::lock_guard lock(g_csHardware);
    const std::vector<board::RegisterWrite> writes = m_board.GetFpga().Writes();
    const bool tmsrWritten = std::any_of(writes.begin(), writes.end(),
                                         [](const board::RegisterWrite& w) { return w.window == 'A' && w.offset == 0x90; });
    EXPECT_TRUE(GetSettingArchive().m_bSettingChanged == 1 || tmsrWritten);
  }
  EXPECT_EQ(hw.m_nUsbModeAtStart, 1217);
  EXPECT_EQ(GetScopeView().m_nShownViewState, 0);
  EXPECT_EQ(GetMenuManager().m_nButtonPresses, 1);
  EXPECT_EQ(GetSettingArchive().m_nMenuCurrent, 0);
  EXPECT_EQ(m_board.Gpio().Line(16, 9), 0u);  // USB off during the start

  // The controller answers the boot notice with its battery report, which reaches the
  // power port's owner window (the reader thread runs in real time between steps).
  for (int i = 0; i < 2000 && owner.m_received.empty(); ++i) {
    m_clock.Advance(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    WindowSystem::PumpPending();
  }
  EXPECT_EQ(owner.m_received.substr(0, 10), "CA080AI-BI") << owner.m_notices;

  // The boot runs once: later ticks start nothing.
  for (int tick = 0; tick < 4; ++tick) Tick();
  EXPECT_EQ(Requests(m_board.Daq(), "daq").front().what, "daq 7");
  EXPECT_EQ(std::count_if(daq.begin(), daq.end(), [](const Seen& s) { return s.what == "daq 7"; }), 1);
  EXPECT_EQ(PowerOpens(), 1);
}

// A 1 GS/s unit (model flag 0) on a board whose FPGA reports the 2 GS/s model code 0.
class ModelMismatchTest : public BootTest {
 protected:
  ModelMismatchTest() : BootTest(board::BoardConfig{}) { s_imageWritten = false; }
  static inline bool s_imageWritten = false;
};

TEST_F(ModelMismatchTest, SavesThenRemovesTheSettingsFileShowsTheMessageAndReboots) {
  WriteNand("daqC.xsvf", ImageOf('C'));
  WriteCalDual(1);
  SetSaveEnvStageHook([](SaveEnvStage stage) {
    if (stage == SaveEnvStage::kImageRenamed && platform::FileExists("\\NAND Flash\\QuorlinEnv.dat")) {
      s_imageWritten = true;
    }
  });
  CreateSplash();
  EXPECT_EQ(GetSettingArchive().GetModelFlag(), 0);
  EXPECT_EQ(Tick(), 2);
  EXPECT_EQ(m_board.Gpio().ConfiguredModel(), 'C');
  bool quit = false;
  for (int tick = 2; tick <= 50; ++tick) Tick();
  Tick(&quit);
  SetSaveEnvStageHook(nullptr);

  EXPECT_TRUE(m_log.Contains(">>>> MODEL UNMATCHED -> PCB_MODEL:0 \r\n"));
  EXPECT_TRUE(s_imageWritten);
  EXPECT_FALSE(platform::FileExists("\\NAND Flash\\QuorlinEnv.dat"));
  EXPECT_TRUE(platform::FileExists("\\NAND Flash\\CalCh1.txt"));  // the settings writer's tables stay
  std::string text, caption;
  GetMenuManager().LoadStringFormat(text, 3109);
  GetMenuManager().LoadStringFormat(caption, 3206);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(GetScopeView().LastMessage(), text + " / " + caption);
  EXPECT_EQ(GetScopeView().m_nMessagesShown, 1);
  EXPECT_EQ(platform::RebootRequestCount(), 1);
  EXPECT_TRUE(quit);  // the pump ends, with the reboot status
  // The reboot request returned, so the start went on with the potentiometers.
  EXPECT_EQ(m_board.GetFpga().Register('B', 0x34), 380u << 7);
}

TEST_F(BootTest, RebootRequestEndsThePumpWithItsOwnStatus) {
  platform::KernelIoControl(platform::IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
  EXPECT_EQ(WindowSystem::RunMessageLoop(), platform::kRebootExitStatus);
  EXPECT_EQ(platform::RebootRequestCount(), 1);
}

// A missing, oversized or damaged image ends the boot on the splash with the
// load-error box, quietly: no serial links, no hardware start, no flood of lines.
TEST_F(BootTest, LoadErrorsStopTheBootOnTheSplash) {
  const std::string good = ImageOf('A');
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x10;
  const struct {
    const char* what;
    std::string image;  // empty: no file
    std::string text;
    bool sent;  // the image reached the board, which refused it
  } cases[] = {
      {"missing", "", "Error : FPGA(daqA.xsvf) file not found.", false},
      {"one byte too large", std::string(kFpgaImageBufferSize + 1, 'x'),
       "Error : FPGA(daqA.xsvf) file is larger than 2097152 bytes.", false},
      {"bit flipped", flipped, "Error : FPGA(daqA.xsvf) file is damaged.", true},
      {"cut short", good.substr(0, good.size() - 7), "Error : FPGA(daqA.xsvf) file is damaged.", true},
      {"plain text", "not an image", "Error : FPGA(daqA.xsvf) file is damaged.", true},
  };
  for (const auto& c : cases) {
    platform::DeleteFile("\\NAND Flash\\daqA.xsvf");
    if (!c.image.empty()) WriteNand("daqA.xsvf", c.image);
    platform::ClearShownMessageBoxes();
    m_board.Gpio().ClearRequests();
    m_log.Clear();
    CreateSplash();
    for (int tick = 1; tick <= 60; ++tick) EXPECT_EQ(Tick(), 2) << c.what << " " << tick;
    const auto boxes = platform::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, "FPGA Load Error");
    EXPECT_EQ(boxes[0].type, platform::MB_ICONSTOP);
    EXPECT_EQ(m_board.Gpio().Requests().size(), c.sent ? 2u : 0u) << c.what;  // the image and code 145
    EXPECT_FALSE(m_board.Gpio().FpgaConfigured()) << c.what;
    EXPECT_EQ(PowerOpens() + MeterOpens(), 0) << c.what;
    EXPECT_EQ(GetHardware().m_bBootComplete, 0);
    EXPECT_EQ(m_log.Text().find("pData"), std::string::npos) << c.what;  // the ready wait never ran
    m_splash.reset();
  }
}

// The largest image the buffer holds is sent whole.
TEST_F(BootTest, AnImageOfExactlyTheBufferSizeIsSent) {
  WriteNand("daqA.xsvf", ImageOf('A', kFpgaImageBufferSize - sizeof(board::FpgaImageHeader)));
  CreateSplash();
  m_board.Gpio().ClearRequests();
  EXPECT_EQ(Tick(), 2);
  EXPECT_EQ(m_board.Gpio().ImageSize(), kFpgaImageBufferSize);
  EXPECT_TRUE(m_board.Gpio().FpgaConfigured());
  EXPECT_TRUE(platform::ShownMessageBoxes().empty());
}

TEST_F(BootTest, ModelCodeComesFromTheTwentyThirdCalDualValue) {
  const struct {
    const char* what;
    std::string text;  // empty: no file
    int model;
  } cases[] = {
      {"no file", "", 0},
      {"model 1", "", 1},  // written by WriteCalDual below
      {"22 values only", "1\n2\n3\n4\n5\n6\n7\n8\n9\nA\nB\nC\nD\nE\nF\n10\n11\n12\n13\n14\n15\n16\n", 0},
      {"22 values and a damaged one", "1\n2\n3\n4\n5\n6\n7\n8\n9\nA\nB\nC\nD\nE\nF\n10\n11\n12\n13\n14\n15\n16\nZZ\n", 0},
      {"signed 16-bit", "0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n1FFFE\n", -2},
  };
  for (const auto& c : cases) {
    platform::DeleteFile("\\NAND Flash\\CalDual.txt");
    if (c.model == 1) WriteCalDual(1);
    if (!c.text.empty()) WriteNand("CalDual.txt", c.text);
    EXPECT_EQ(ReadModelFromCalDual(), c.model) << c.what;
  }
}

}  // namespace
