/*
 * Drives the kernel-image writer through its control requests: name a file, start the write with a
 * window to report to, and ask for the digest of what is stored. Each test lays its image in a
 * temporary device root and then checks return values, progress messages, the final state and the
 * store. Results are settled only after Finish, which first joins the writer and then pumps the
 * queue, so that the messages it left reach the window's list.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <thread>

#include "board/KernelWriter.h"
#include "platform/Debug.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "platform/testing/TestSupport.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A window that keeps the writer's progress messages.
class ProgressWindow : public CWnd {
 public:
  ProgressWindow() {
    OnMessage(board::KernelWriter::kProgressMessage, [this](WPARAM total, LPARAM done) -> LRESULT {
      reports.emplace_back(static_cast<DWORD>(total), static_cast<DWORD>(done));
      return 0;
    });
  }
  std::vector<std::pair<DWORD, DWORD>> reports;  // total, done
};

class KernelWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window system is cleared and bound to this thread before the window is created, since
    // the same thread later pumps its messages.
    WindowSystem::Reset();
    WindowSystem::BindGuiThread();
    fs::create_directories(m_root.Host("NAND Flash"));
    ASSERT_TRUE(m_window.Create(nullptr, "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    m_hwnd = m_window.GetSafeHwnd();
  }
  void TearDown() override {
    // Joining comes first, so a write still running after a failed assertion has ended before the
    // window system is reset.
    m_writer->Join();
    WindowSystem::Reset();
  }
  // The length travels beside the pointer, without a terminator: "\NAND Flash\KERNEL.BIN" goes as
  // 22 bytes.
  BOOL SetFile(std::string_view path) {
    return m_writer->IoControl(board::KernelWriter::kSetFile, path.data(), static_cast<DWORD>(path.size()), nullptr,
                               0, nullptr);
  }
  // The window handle is passed by address with an input size of 0, so the length does not
  // announce it.
  BOOL Start() { return m_writer->IoControl(board::KernelWriter::kStart, &m_hwnd, 0, nullptr, 0, nullptr); }
  void Finish() {
    m_writer->Join();
    WindowSystem::PumpPending();
  }

  test::TempRoot m_root;
  std::shared_ptr<board::KernelWriter> m_writer =
      std::make_shared<board::KernelWriter>(std::make_shared<board::Sequence>(), false);
  ProgressWindow m_window;
  HWND m_hwnd = nullptr;
};

TEST_F(KernelWriterTest, ReportsBlocksInSectorsAndCompletionOnlyForTheWholeImage) {
  const std::string image(3 * 65536 + 100, 'i');
  std::ofstream(m_root.Host("NAND Flash/KERNEL.BIN"), std::ios::binary) << image;
  ASSERT_TRUE(SetFile("\\NAND Flash\\KERNEL.BIN"));
  ASSERT_TRUE(Start());
  Finish();
  // Rounded up: 196708 bytes are 384 full sectors and 100 bytes over, hence 385. Each 65536-byte
  // block adds 128, and the short tail adds the last one.
  const DWORD total = (image.size() + 511) / 512;  // 385 sectors
  const std::vector<std::pair<DWORD, DWORD>> expected = {{total, 128}, {total, 256}, {total, 384}, {total, total}};
  EXPECT_EQ(m_window.reports, expected);
  EXPECT_EQ(m_writer->GetState(), board::KernelWriter::State::Done);
  std::string stored;
  ASSERT_EQ(ReadFileBytes(board::KernelWriter::kStorePath, stored), FileResult::Ok);
  // Compared inside EXPECT_TRUE so that a mismatch does not print both images of nearly 200 KB.
  EXPECT_TRUE(stored == image);
}

// An image that can never be written (missing, empty, outside the root, a folder) is
// refused at the start, with the reason on the debug output, and never reported.
TEST_F(KernelWriterTest, RefusesBadRequestsAndImagesItCanNeverWrite) {
  EXPECT_FALSE(Start());  // no file named yet
  // A name of 201 characters is refused when it is set, whereas the bad paths below are accepted
  // by SetFile and refused only by Start.
  EXPECT_FALSE(SetFile(std::string(201, 'p')));
  EXPECT_FALSE(m_writer->IoControl(0x4E4B4600, nullptr, 0, nullptr, 0, nullptr));
  std::ofstream(m_root.Host("NAND Flash/Empty.BIN"));
  fs::create_directories(m_root.Host("NAND Flash/Folder.BIN"));
  const struct {
    const char* path;
    const char* reason;
  } kCases[] = {{"\\NAND Flash\\Missing.BIN", "it cannot be opened"},
                {"\\NAND Flash\\Empty.BIN", "it is empty"},
                {"\\..\\outside.bin", "it cannot be opened"},
                {"\\NAND Flash\\Folder.BIN", "it cannot be opened"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    // A fresh capture for each case, so a reason logged for an earlier path cannot satisfy this
    // one.
    DebugCapture log;
    ASSERT_TRUE(SetFile(c.path));
    EXPECT_FALSE(Start());
    // Read straight after Start, before other calls can change the last error.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    Finish();
    EXPECT_EQ(m_writer->GetState(), board::KernelWriter::State::Failed);
    EXPECT_TRUE(m_window.reports.empty());
    EXPECT_TRUE(log.Contains(std::string("M2K0: image ") + c.path + " cannot be written: " + c.reason)) << log.Text();
  }
}

// The writer tells the digest of the image its store holds: none before a write, the
// image's once its write completed, and still that one after a later write stopped
// halfway (the store is replaced whole or not at all).
TEST_F(KernelWriterTest, TellsTheDigestOfTheLastImageWrittenWhole) {
  // Uses whichever writer m_writer holds at the call, so it also serves the one swapped in below.
  // On refusal it returns false and leaves hex as it was.
  const auto stored = [&](std::string& hex) {
    std::array<uint8_t, board::KernelWriter::kDigestBytes> digest{};
    DWORD returned = 0;
    if (!m_writer->IoControl(board::KernelWriter::kStoredDigest, nullptr, 0, digest.data(),
                             static_cast<DWORD>(digest.size()), &returned))
      return false;
    EXPECT_EQ(returned, digest.size());
    hex.clear();
    for (const uint8_t byte : digest) hex += Format("%02x", byte);
    return true;
  };
  std::string hex;
  EXPECT_FALSE(stored(hex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  std::ofstream(m_root.Host("NAND Flash/KERNEL.BIN"), std::ios::binary) << "abc";
  ASSERT_TRUE(SetFile("\\NAND Flash\\KERNEL.BIN"));
  ASSERT_TRUE(Start());
  Finish();
  ASSERT_TRUE(stored(hex));
  EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");  // SHA-256 of "abc"
  std::ofstream(m_root.Host("NAND Flash/KERNEL.BIN"), std::ios::binary) << std::string(3 * 65536, 'n');
  // The new writer took no part in the first write, so the digest it gives must come from the
  // store and not from its own memory. It needs the file named again.
  m_writer = std::make_shared<board::KernelWriter>(std::make_shared<board::Sequence>(), true);  // stalls halfway
  ASSERT_TRUE(SetFile("\\NAND Flash\\KERNEL.BIN"));
  ASSERT_TRUE(Start());
  Finish();
  ASSERT_TRUE(stored(hex));
  EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // An image is stored by now, so this refusal is due to the missing output buffer.
  EXPECT_FALSE(m_writer->IoControl(board::KernelWriter::kStoredDigest, nullptr, 0, nullptr, 0, nullptr));
}

}  // namespace
