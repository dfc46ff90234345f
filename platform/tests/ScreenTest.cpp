#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/Options.h"
#include "platform/Screen.h"
#include "platform/TextRecord.h"
#include "platform/Window.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowSystem::Reset();
    Screen::Instance().Reset();
  }
  void TearDown() override { Screen::Instance().Reset(); }
  test::TempRoot root;
};

TEST_F(ScreenTest, TheDumpedPngReadsBackWithTheComposedPixels) {
  // Display plane: white with a red corner block, drawn through a screen context.
  CClientDC screen(nullptr);
  CRect all(0, 0, 640, 480);
  screen.FillSolidRect(&all, RGB(255, 255, 255));
  CRect corner(0, 0, 10, 10);
  screen.FillSolidRect(&corner, RGB(255, 0, 0));
  // Overlay plane over rows 25..409: green, with one transparent pixel, one blue.
  OverlayPlane& overlay = Screen::Instance().Overlay();
  overlay.SetWindow(0, 25, 640, 385);
  uint16_t* frame = overlay.FrameMemory();
  std::fill(frame, frame + 640 * 385, OverlayPlane::FromColor(RGB(0, 255, 0)));
  frame[5 * 640 + 7] = OverlayPlane::kTransparent;  // screen (7, 30)
  frame[100 * 640 + 600] = 0x001F;                  // blue at screen (600, 125)
  overlay.Show(true);

  const std::string png = root.Host("screen.png").string();
  ASSERT_TRUE(Screen::Instance().DumpPng(png));
  const std::string script = test::TestScript("read_png.py").string();
  const std::string out =
      test::RunCommand("python3 '" + script + "' '" + png + "' 0,0 9,9 10,10 7,30 8,30 600,125 639,409 639,410 2>&1");
  EXPECT_EQ(out,
            "640 480\n"
            "255 0 0\n"     // display plane above the overlay window
            "255 0 0\n"
            "255 255 255\n"
            "255 255 255\n"  // transparent overlay pixel: the display shows through
            "0 248 0\n"      // overlay green (five bits, low bits zero)
            "0 0 248\n"
            "0 248 0\n"        // last overlay row
            "255 255 255\n");  // below the overlay window

  overlay.Show(false);
  ASSERT_TRUE(Screen::Instance().DumpPng(png));
  EXPECT_EQ(test::RunCommand("python3 '" + script + "' '" + png + "' 8,30"), "640 480\n255 255 255\n");
}

// Every frame pixel value, in a window whose rows are no multiple of any vector width:
// five bits a colour, scaled by 8; the top bit shows the display plane through.
TEST_F(ScreenTest, EveryOverlayPixelValueComposesToItsColour) {
  CClientDC screen(nullptr);
  CRect all(0, 0, 640, 480);
  screen.FillSolidRect(&all, RGB(1, 2, 3));
  constexpr int kLeft = 3, kTop = 40, kWidth = 637, kHeight = 103;
  OverlayPlane& overlay = Screen::Instance().Overlay();
  overlay.SetWindow(kLeft, kTop, kWidth, kHeight);
  uint16_t* frame = overlay.FrameMemory();
  for (int i = 0; i < kWidth * kHeight; ++i) frame[i] = static_cast<uint16_t>(i * 7);
  overlay.Show(true);

  const Surface picture = Screen::Instance().Compose();
  int wrong = 0;
  for (int i = 0; i < kWidth * kHeight && wrong < 5; ++i) {
    const unsigned v = static_cast<uint16_t>(i * 7);
    const COLORREF want = v & 0x8000 ? RGB(1, 2, 3) : RGB((v >> 10 & 31) * 8, (v >> 5 & 31) * 8, (v & 31) * 8);
    const COLORREF got = picture.Row(kTop + i / kWidth)[kLeft + i % kWidth];
    if (got != want) ++wrong;
    EXPECT_EQ(got, want) << "pixel value " << v;
  }
  EXPECT_EQ(picture.Row(kTop)[kLeft - 1], RGB(1, 2, 3));
  EXPECT_EQ(picture.Row(kTop + kHeight)[kLeft], RGB(1, 2, 3));
}

// The visible-text blocks of a text log: "plane window x y w h text" per text.
std::vector<std::vector<std::string>> VisibleBlocks(const std::string& log) {
  std::vector<std::vector<std::string>> blocks;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("dump\t", 0) == 0) blocks.emplace_back();
    if (line.rfind("text\t", 0) == 0) blocks.back().push_back(line.substr(5));
  }
  return blocks;
}

TEST_F(ScreenTest, TheTextLogKeepsTheTextsADumpShows) {
  const std::string log = root.Host("texts.log").string();
  ASSERT_TRUE(StartTextRecording(log));
  CClientDC screen(nullptr);
  const CRect all(0, 0, 640, 480);
  screen.FillSolidRect(&all, RGB(255, 255, 255));
  screen.TextOut(10, 5, "Run");
  // Painted into a memory bitmap and copied to the screen, as the views paint.
  CBitmap bitmap;
  bitmap.CreateBitmap(200, 40);
  CDC memory;
  memory.CreateCompatibleDC(&screen);
  memory.SelectObject(&bitmap);
  memory.TextOut(4, 4, "1.00V");
  memory.TextOut(100, 4, "never copied");
  screen.BitBlt(300, 440, 90, 40, &memory, 0, 0, SRCCOPY);
  // A text on the overlay, and one on the display that the overlay hides.
  screen.TextOut(20, 200, "hidden");
  OverlayPlane& overlay = Screen::Instance().Overlay();
  overlay.SetWindow(0, 100, 640, 200);
  uint16_t* frame = overlay.FrameMemory();
  std::fill(frame, frame + 640 * 200, OverlayPlane::kTransparent);
  std::fill(frame + 640 * 90, frame + 640 * 130, uint16_t{0x001F});
  RecordOverlayText(frame, 640, CRect(30, 95, 60, 105), "x1");
  overlay.Show(true);
  ASSERT_TRUE(Screen::Instance().DumpPng(root.Host("a.png").string()));

  // Painted over, the first text is gone from the next dump.
  const CRect top(0, 0, 640, 20);
  screen.FillSolidRect(&top, RGB(255, 255, 255));
  ASSERT_TRUE(Screen::Instance().DumpPng(root.Host("b.png").string()));
  StopTextRecording();

  std::ifstream file(log);
  std::stringstream text;
  text << file.rdbuf();
  const auto blocks = VisibleBlocks(text.str());
  ASSERT_EQ(blocks.size(), 2u) << text.str();
  auto texts = [](const std::vector<std::string>& block) {
    std::vector<std::string> out;
    for (const std::string& line : block) out.push_back(line.substr(line.rfind('\t') + 1));
    return out;
  };
  EXPECT_EQ(texts(blocks[0]), (std::vector<std::string>{"Run", "x1", "1.00V"}));
  EXPECT_EQ(texts(blocks[1]), (std::vector<std::string>{"x1", "1.00V"}));
  EXPECT_EQ(blocks[0][0].rfind("display\t\t10\t5\t", 0), 0u) << blocks[0][0];
  EXPECT_EQ(blocks[0][1].rfind("overlay\toverlay\t30\t195\t30\t10\t", 0), 0u) << blocks[0][1];
  EXPECT_EQ(blocks[0][2].rfind("display\t\t304\t444\t", 0), 0u) << blocks[0][2];
  // The draw lines name each text once, as it reached a plane.
  EXPECT_EQ(text.str().find("never copied"), std::string::npos);
}

// A text log the disk stops taking (here a file size limit, which fails the write as a
// full disk does) is said on stderr once, naming the file and why; the recording ends
// there and the drawing goes on.
TEST_F(ScreenTest, ATextLogThatCannotBeWrittenIsSaidOnceAndTheDrawingGoesOn) {
  const std::string log = root.Host("texts.log").string();
  ASSERT_TRUE(StartTextRecording(log));
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 100;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // stderr goes into a pipe meanwhile: the limit holds for files only.
  int said[2];
  ASSERT_EQ(::pipe(said), 0);
  std::fflush(stderr);
  const int stderrBefore = ::dup(2);
  ::dup2(said[1], 2);
  ::close(said[1]);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  CClientDC screen(nullptr);
  const CRect all(0, 0, 640, 480);
  screen.FillSolidRect(&all, RGB(255, 255, 255));
  for (int i = 0; i < 20; ++i) screen.TextOut(10, 20 * i, "line " + std::to_string(i));
  const bool on = TextRecordingOn();
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  std::fflush(stderr);
  ::dup2(stderrBefore, 2);
  ::close(stderrBefore);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(said[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  ::close(said[0]);
  StopTextRecording();
  const std::string expected = "the text log " + log + " cannot be written (" + std::strerror(EFBIG) +
                               "): it ends here; the program runs on\n";
  const size_t at = text.find(expected);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find("the text log ", at + 1), std::string::npos) << "said more than once: " << text;
  EXPECT_FALSE(on);
}

namespace fs = std::filesystem;

// The dump and the text log are named by whoever runs the program, and the name may be,
// or come to be while the program runs, a device (/dev/null), a pipe or a socket: the
// write is refused and the node keeps its place in its folder, nothing renamed over it
// and nothing left beside it. A pipe has a reader open, so that a writer's open would not
// wait.
struct SpecialNode {
  const char* what;
  std::function<std::string(const std::string&)> make;  // the fault, empty when made
};

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

void ExpectNodeKeepsItsPlace(const test::TempRoot& root, const SpecialNode& node) {
  SCOPED_TRACE(node.what);
  const std::string path = root.Host("node").string();
  std::error_code ec;
  fs::remove(path, ec);
  ASSERT_EQ(node.make(path), "");
  struct stat before{};
  ASSERT_EQ(::lstat(path.c_str(), &before), 0);
  auto names = [&] { return NamesIn(root.Path()); };
  const std::vector<std::string> there = names();
  const int reader = S_ISFIFO(before.st_mode) ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  EXPECT_FALSE(Screen::Instance().DumpPng(path));
  EXPECT_FALSE(StartTextRecording(path));
  StopTextRecording();
  if (reader >= 0) ::close(reader);
  struct stat after{};
  ASSERT_EQ(::lstat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(names(), there);
}

std::string MakeFifo(const std::string& path) {
  return ::mkfifo(path.c_str(), 0600) == 0 ? "" : std::string("mkfifo: ") + std::strerror(errno);
}

std::string MakeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return "the socket's path is too long";
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  const std::string fault = bound ? "" : std::string("socket: ") + std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return fault;
}

// The machine's null device, as a node of the test's own.
std::string MakeNullDevice(const std::string& path) {
  return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? "" : std::string("mknod: ") + std::strerror(errno);
}

TEST_F(ScreenTest, TheDumpAndTheTextLogLeaveAPipeOrASocketInItsPlace) {
  for (const SpecialNode& node : {SpecialNode{"pipe", MakeFifo}, SpecialNode{"socket", MakeSocket}})
    ExpectNodeKeepsItsPlace(root, node);
}

TEST_F(ScreenTest, TheDumpAndTheTextLogLeaveADeviceInItsPlace) {
  if (const std::string fault = MakeNullDevice(root.Host("probe").string()); !fault.empty())
    GTEST_SKIP() << "no device node can be made here (" << fault << ")";
  fs::remove(root.Host("probe"));
  ExpectNodeKeepsItsPlace(root, {"device", MakeNullDevice});
}

// A node renamed over the dump's name while the new picture is written and synced (the
// program may dump every few milliseconds) keeps its place: the name is looked at again
// once the picture is whole, right before the rename, and the write is refused with
// nothing left beside the node.
TEST_F(ScreenTest, ANodeThatTakesTheDumpsNameWhileThePictureIsWrittenKeepsItsPlace) {
  for (const SpecialNode& node : {SpecialNode{"pipe", MakeFifo}, SpecialNode{"socket", MakeSocket}}) {
    SCOPED_TRACE(node.what);
    const std::string path = root.Host("shot.png").string(), beside = root.Host("node").string();
    std::ofstream(path) << "the last picture";
    const std::vector<std::string> there = NamesIn(root.Path());
    std::string fault;
    struct stat planted{};
    const FileResult written = ReplaceHostFile(path, [&](int out) {
      fault = node.make(beside);
      if (fault.empty() && (::rename(beside.c_str(), path.c_str()) != 0 || ::lstat(path.c_str(), &planted) != 0))
        fault = std::string("rename: ") + std::strerror(errno);
      return ::write(out, "picture", 7) == 7 ? FileResult::Ok : FileResult::IoError;
    });
    ASSERT_EQ(fault, "");
    EXPECT_EQ(written, FileResult::IoError);
    struct stat after{};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, planted.st_ino);
    EXPECT_EQ(after.st_mode, planted.st_mode);
    EXPECT_EQ(NamesIn(root.Path()), there);
    fs::remove(path);
  }
}

// A label drawn in its own colour into the gap of a line reads in the log as the line
// with the label in it (after the copy from the paint's memory bitmap too), not as the
// label alone.
TEST_F(ScreenTest, ALineWithALabelInItsGapIsLoggedAsOneText) {
  const std::string log = root.Host("texts.log").string();
  ASSERT_TRUE(StartTextRecording(log));
  CClientDC screen(nullptr);
  const CRect all(0, 0, 640, 480);
  screen.FillSolidRect(&all, RGB(255, 255, 255));
  CBitmap bitmap;
  bitmap.CreateBitmap(200, 20);
  CDC memory;
  memory.CreateCompatibleDC(&screen);
  memory.SelectObject(&bitmap);
  memory.TextOut(4, 2, "dY(  ) = 2.15 V");
  memory.SetTextColor(RGB(255, 0, 0));
  memory.TextOut(4 + memory.GetTextExtent("dY(").cx, 2, "2");
  memory.RecordComposedText(CRect(4, 0, 200, 20), "dY(2) = 2.15 V");
  screen.BitBlt(400, 410, 200, 20, &memory, 0, 0, SRCCOPY);
  ASSERT_TRUE(Screen::Instance().DumpPng(root.Host("a.png").string()));
  StopTextRecording();

  std::ifstream file(log);
  std::stringstream text;
  text << file.rdbuf();
  const auto blocks = VisibleBlocks(text.str());
  ASSERT_EQ(blocks.size(), 1u) << text.str();
  ASSERT_EQ(blocks[0].size(), 1u) << text.str();
  EXPECT_EQ(blocks[0][0], "display\t\t404\t410\t196\t20\tdY(2) = 2.15 V");
}

// A copy of the rows its caller wrote: rows not named stay as the plane holds them, even
// where the copied frame differs; a named row that differs is copied and counted, one
// that is the same is not counted.
TEST_F(ScreenTest, ACopyOfWrittenRowsLooksOnlyAtThoseRows) {
  OverlayPlane& overlay = Screen::Instance().Overlay();
  constexpr int kRows = 5;
  std::vector<uint16_t> plane(kRows * kScreenWidth, 0x1111);
  const size_t bytes = plane.size() * sizeof(uint16_t);
  CopyToPhysicalMemory(overlay.FrameMemory(), plane.data(), bytes);
  std::vector<uint16_t> frame = plane;
  for (int row : {1, 2, 4}) std::fill_n(frame.begin() + row * kScreenWidth, kScreenWidth, uint16_t{0x2222});
  const uint64_t before = overlay.FrameChanges();
  const bool written[kRows] = {true, true, false, false, false};  // row 0 the same, row 1 new
  CopyWrittenToPhysicalMemory(overlay.FrameMemory(), frame.data(), bytes, written);
  const uint64_t after = overlay.FrameChanges();
  EXPECT_EQ(after, before + 1);
  const uint16_t want[kRows] = {0x1111, 0x2222, 0x1111, 0x1111, 0x1111};
  for (int row = 0; row < kRows; ++row) {
    EXPECT_EQ(overlay.FrameMemory()[row * kScreenWidth + 7], want[row]) << "row " << row;
    EXPECT_EQ(overlay.PixelsChanges(static_cast<size_t>(row) * kScreenWidth, kScreenWidth) == after, row == 1)
        << "row " << row;
  }
  // Only unchanged rows named: no change counted.
  CopyWrittenToPhysicalMemory(overlay.FrameMemory(), frame.data(), bytes, written);
  EXPECT_EQ(overlay.FrameChanges(), after);
}

TEST_F(ScreenTest, APictureIsComposedAgainOnlyWhenWhatItShowsChanged) {
  Screen& screen = Screen::Instance();
  OverlayPlane& overlay = screen.Overlay();
  overlay.SetWindow(0, 25, 640, 385);
  std::vector<uint16_t> frame(OverlayPlane::kFramePixels, OverlayPlane::FromColor(RGB(0, 255, 0)));
  CopyToPhysicalMemory(overlay.FrameMemory(), frame.data(), frame.size() * sizeof(uint16_t));
  overlay.Show(true);
  Surface picture(kScreenWidth, kScreenHeight);
  ASSERT_TRUE(screen.ComposeChanged(picture));
  EXPECT_EQ(picture.GetPixel(5, 100), RGB(0, 248, 0));
  EXPECT_FALSE(screen.ComposeChanged(picture));

  // The same frame copied again, and the same pixels copied onto the display: no change.
  CopyToPhysicalMemory(overlay.FrameMemory(), frame.data(), frame.size() * sizeof(uint16_t));
  CClientDC display(nullptr);
  CDC memory;
  memory.CreateCompatibleDC(&display);
  CBitmap bitmap;
  bitmap.CreateBitmap(640, 20);
  memory.SelectObject(&bitmap);
  CRect all(0, 0, 640, 20);
  memory.FillSolidRect(&all, RGB(0, 0, 0));
  display.BitBlt(0, 0, 640, 20, &memory, 0, 0, SRCCOPY);
  EXPECT_FALSE(screen.ComposeChanged(picture));

  // A display paint, a new frame and the plane hidden are changes.
  CRect corner(0, 0, 4, 4);
  display.FillSolidRect(&corner, RGB(255, 255, 255));
  EXPECT_TRUE(screen.ComposeChanged(picture));
  EXPECT_EQ(picture.GetPixel(1, 1), RGB(255, 255, 255));
  frame[0] = OverlayPlane::kTransparent;
  CopyToPhysicalMemory(overlay.FrameMemory(), frame.data(), frame.size() * sizeof(uint16_t));
  EXPECT_TRUE(screen.ComposeChanged(picture));
  overlay.Show(false);
  EXPECT_TRUE(screen.ComposeChanged(picture));
  EXPECT_EQ(picture.GetPixel(5, 100), RGB(0, 0, 0));
  // While the plane is hidden, its new frames change nothing on the screen.
  frame[1] = OverlayPlane::kTransparent;
  CopyToPhysicalMemory(overlay.FrameMemory(), frame.data(), frame.size() * sizeof(uint16_t));
  EXPECT_FALSE(screen.ComposeChanged(picture));
}

// Planes with something on every row: display stripes, and a frame of stripes and
// transparent holes in a window narrower than the screen, so that a window row lies
// across two screen-width stretches of the frame memory.
class ScreenComposeTest : public ScreenTest {
 public:  // the cases below reach it from lambdas
  void SetUp() override {
    ScreenTest::SetUp();
    Prepare();
  }
  void Prepare() {
    Screen::Instance().Reset();
    for (int y = 0; y < kScreenHeight; y += 8) Paint(y, RGB(static_cast<BYTE>(y / 2), 90, 200));
    for (size_t i = 0; i < m_frame.size(); ++i)
      m_frame[i] = i % 11 == 0 ? OverlayPlane::kTransparent : static_cast<uint16_t>(i / 3 % 0x8000);
    CopyFrame();
    m_overlay.SetWindow(30, 40, 500, 300);
    m_overlay.Show(true);
  }
  void Paint(int y, COLORREF color) {
    const CRect row(0, y, kScreenWidth, y + 8);
    m_display.FillSolidRect(&row, color);
  }
  void CopyFrame() { CopyToPhysicalMemory(m_overlay.FrameMemory(), m_frame.data(), m_frame.size() * sizeof(uint16_t)); }
  // The picture equals one composed anew from the same planes.
  static void ExpectWhole(const Surface& picture, const std::string& after) {
    const Surface fresh = Screen::Instance().Compose();
    for (int y = 0; y < kScreenHeight; ++y)
      if (!std::equal(fresh.Row(y), fresh.Row(y) + kScreenWidth, picture.Row(y))) {
        ADD_FAILURE() << "after " << after << ": row " << y << " differs from a whole compose";
        return;
      }
  }

  OverlayPlane& m_overlay = Screen::Instance().Overlay();
  CClientDC m_display{nullptr};
  std::vector<uint16_t> m_frame = std::vector<uint16_t>(OverlayPlane::kFramePixels);
};

// Each change, made after a picture was composed, reaches that picture the next time.
TEST_F(ScreenComposeTest, AComposedPictureTakesEachChangeOfThePlanes) {
  struct Case {
    const char* change;
    std::function<void(ScreenComposeTest&)> make;
  } cases[] = {
      {"one display row painted", [](ScreenComposeTest& t) { t.m_display.SetPixel(100, 200, RGB(255, 0, 0)); }},
      {"display rows painted above the window", [](ScreenComposeTest& t) { t.Paint(8, RGB(1, 1, 1)); }},
      {"one frame row changed",
       [](ScreenComposeTest& t) {
         std::fill_n(t.m_frame.begin() + 500 * 123, 500, OverlayPlane::FromColor(RGB(255, 255, 0)));
         t.CopyFrame();
       }},
      // The last pixel of the last window row, in the screen-width stretch after the
      // one the row starts in.
      {"one frame pixel made transparent",
       [](ScreenComposeTest& t) {
         t.m_frame[500 * 299 + 499] = OverlayPlane::kTransparent;
         t.CopyFrame();
       }},
      {"the window moved", [](ScreenComposeTest& t) { t.m_overlay.SetWindow(31, 39, 600, 200); }},
      {"the plane hidden", [](ScreenComposeTest& t) { t.m_overlay.Show(false); }},
      {"a frame changed while hidden, then shown",
       [](ScreenComposeTest& t) {
         t.m_overlay.Show(false);
         std::fill_n(t.m_frame.begin(), 1000, uint16_t{0x7C00});
         t.CopyFrame();
         t.m_overlay.Show(true);
       }},
      {"the display copied onto itself lower down",
       [](ScreenComposeTest& t) { t.m_display.BitBlt(0, 300, 640, 50, &t.m_display, 0, 0, SRCCOPY); }},
  };
  for (const Case& c : cases) {
    Prepare();
    Surface picture(kScreenWidth, kScreenHeight);
    Screen::Instance().Compose(picture);
    c.make(*this);
    Screen::Instance().Compose(picture);
    ExpectWhole(picture, c.change);
  }
}

TEST_F(ScreenComposeTest, TwoPicturesComposedInTurnEachShowTheWholeScreen) {
  Surface first(kScreenWidth, kScreenHeight), second(kScreenWidth, kScreenHeight);
  Screen& screen = Screen::Instance();
  screen.Compose(first);
  Paint(16, RGB(7, 7, 7));
  screen.Compose(second);  // never composed into before: whole
  ExpectWhole(second, "a first compose");
  m_frame[500 * 10] = 0x03E0;
  CopyFrame();
  screen.Compose(first);  // has missed two changes
  ExpectWhole(first, "a display row and a frame row");
  Paint(400, RGB(9, 9, 9));
  screen.Compose(first);
  screen.Compose(second);  // has missed three changes, the first picture one of them
  ExpectWhole(second, "changes another picture took in between");
  EXPECT_FALSE(screen.ComposeChanged(first) && screen.ComposeChanged(second));
  ExpectWhole(first, "nothing");
}

TEST_F(ScreenComposeTest, APictureWrittenByAnotherHandOrCopiedIsComposedWhole) {
  Surface picture(kScreenWidth, kScreenHeight);
  Screen& screen = Screen::Instance();
  screen.Compose(picture);
  picture.SetPixel(5, 5, RGB(1, 2, 3));
  EXPECT_TRUE(screen.ComposeChanged(picture));
  ExpectWhole(picture, "a pixel set in the picture");
  // A copy remembers nothing: its first compose is a whole one.
  Surface copy(picture);
  copy.Fill(RGB(0, 0, 0));
  Surface scribbled(copy);
  EXPECT_TRUE(screen.ComposeChanged(scribbled));
  ExpectWhole(scribbled, "a compose into a copy");
}

TEST_F(ScreenTest, PhysicalMappingReachesOnlyTheOverlayFrameMemory) {
  uint16_t* frame = Screen::Instance().Overlay().FrameMemory();
  EXPECT_EQ(MapPhysicalMemory(OverlayPlane::kFramePhysicalAddress, 640 * 385 * 2), frame);
  EXPECT_EQ(MapPhysicalMemory(OverlayPlane::kFramePhysicalAddress + 2, 2), frame + 1);
  EXPECT_EQ(MapPhysicalMemory(OverlayPlane::kFramePhysicalAddress - 2, 4), nullptr);
  EXPECT_EQ(MapPhysicalMemory(OverlayPlane::kFramePhysicalAddress, 640 * 480 * 2 + 1), nullptr);
}

TEST_F(ScreenTest, DisplayOptionsAreReadAndOtherArgumentsLeftAlone) {
  // The feed is read with the options; a missing one is refused before the program writes
  // anything. (The option table checks each value on its own before: command_line.py.)
  const std::string feed = root.Host("k.txt").string();
  std::ofstream(feed) << "press F1\nhold F2 3\n";
  const std::string missing = root.Host("none/k.txt").string();
  struct Case {
    std::vector<const char*> args;
    bool ok;
    bool window;
    std::string keys, dump;
    uint32_t interval;
  } cases[] = {
      {{"quorlin", "--root", "dev", "--keys", feed.c_str()}, true, false, feed, "", 0},
      {{"quorlin", "--keys", missing.c_str()}, false, false, "", "", 0},
      {{"quorlin", "--dump", "s.png", "--dump-interval", "500"}, true, false, "", "s.png", 500},
      {{"quorlin", "--keys"}, false, false, "", "", 0},
      {{"quorlin", "--dump", "s.png", "--dump-interval", "5x"}, false, false, "", "s.png", 0},
      {{"quorlin", "--dump-interval", "100"}, false, false, "", "", 100},
  };
  for (const Case& c : cases) {
    DisplayOptions options;
    std::string error;
    const bool ok = ParseDisplayOptions(static_cast<int>(c.args.size()), const_cast<char**>(c.args.data()),
                                        options, error);
    EXPECT_EQ(ok, c.ok) << c.args[1];
    EXPECT_EQ(ok, error.empty()) << error;
    if (!ok) continue;
    EXPECT_EQ(options.window, c.window);
    EXPECT_EQ(options.keysFile, c.keys);
    EXPECT_EQ(options.dumpFile, c.dump);
    EXPECT_EQ(options.dumpIntervalMs, c.interval);
    EXPECT_EQ(options.keySteps.size(), c.keys.empty() ? 0u : 2u);
  }
}

TEST_F(ScreenTest, AWindowIsRefusedWhereNoDisplayCanShowIt) {
  // A remote shell has no display: SDL would show nothing there and say little.
  std::vector<std::pair<std::string, std::string>> kept;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    if (const char* value = std::getenv(variable)) kept.emplace_back(variable, value);
    unsetenv(variable);
  }
  const char* args[] = {"quorlin", "--window"};
  DisplayOptions options;
  std::string error;
  EXPECT_FALSE(ParseDisplayOptions(2, const_cast<char**>(args), options, error));
  EXPECT_TRUE(error.starts_with("--window")) << error;
  for (const auto& [variable, value] : kept) setenv(variable.c_str(), value.c_str(), 1);
}

TEST_F(ScreenTest, IntervalDumpsFollowTheVirtualClock) {
  test::VirtualClock clock;
  const std::string png = root.Host("periodic.png").string();
  DisplayOptions options;
  options.dumpFile = png;
  options.dumpIntervalMs = 1000;
  std::string error;
  ASSERT_TRUE(StartDisplay(options, error)) << error;
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(999);
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_FALSE(std::filesystem::exists(png));
  clock.Advance(1);
  // The dump thread writes the file on its own time; allow it a bounded real wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(png) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  StopDisplay();
  EXPECT_TRUE(std::filesystem::exists(png));
}

}  // namespace
