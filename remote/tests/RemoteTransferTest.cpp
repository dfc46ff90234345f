// The firmware and settings-file transfers over the port, the settings file sent back
// and the format version.
#include <fstream>
#include <map>
#include <random>

#include "launcher/Launcher.h"
#include "launcher/tests/CabinetMaker.h"
#include "platform/Device.h"
#include "platform/Digest.h"
#include "platform/Installer.h"
#include "platform/Shell.h"
#include "remote/tests/RemoteFixture.h"
#include "shell/ScopeView.h"

namespace remotetest {
namespace {

namespace fs = std::filesystem;

constexpr size_t kPacket = 500;

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string HostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RemoteTransferTest : public RemoteFixture {
 protected:
  RemoteTransferTest() {
    fs::create_directories(m_root.Host("Temp"));
    platform::ClearRebootRequests();
    StartServer();
  }
  ~RemoteTransferTest() override { platform::ClearRebootRequests(); }

  // One command over the port and its 12-byte acknowledgment.
  void Command(const std::string& keyword, const std::string& fields = {}) {
    const std::string request = "$XQVRS," + keyword + fields;
    ASSERT_EQ(m_client.Ask(request, 12), "$XQVRR," + keyword + ";") << keyword;
  }
  // A whole transfer: start with the size, the data in 500-byte packets, optionally the end.
  void Send(const std::string& start, const std::string& data, const std::string& size, bool end = true) {
    Command(start, "," + size);
    const std::string up = start == "FWST" ? "FWUP" : "LSUP";
    for (size_t at = 0; at < data.size(); at += kPacket) Command(up, data.substr(at, kPacket));
    if (end) Command(start == "FWST" ? "FWND" : "LSND");
  }
  fs::path Nand(const std::string& name) { return m_root.Host("NAND Flash/" + name); }
  fs::path Temp(const std::string& name) { return m_root.Host("Temp/" + name); }

  // A settings file of this instrument with the record as it is now, edited by `edit`.
  std::string SettingsFile(const std::function<void(CSettingArchive&)>& edit) {
    auto record = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(record.get()), &GetSettingArchive(), sizeof(CSettingArchive));
    edit(*record);
    const uint32_t header[2] = {1606, GetSettingArchive().GetModelFlag()};
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(record.get()), sizeof(CSettingArchive));
    return bytes;
  }
};

// ===== Firmware

TEST_F(RemoteTransferTest, PackageComesInChunksIsJoinedWholeAndRebootsOnce) {
  const std::string package = RandomBytes(1500000, 7);
  Send("FWST", package, "1500000", false);
  EXPECT_EQ(fs::file_size(Temp("Update0.bin")), 1000000u);
  EXPECT_EQ(fs::file_size(Temp("Update1.bin")), 500000u);
  EXPECT_EQ(GetScopeView().m_bRemoteBusy, 1);
  EXPECT_EQ(platform::RebootRequestCount(), 0);
  Command("FWND");
  EXPECT_EQ(GetScopeView().m_bRemoteBusy, 0);
  EXPECT_EQ(platform::FileSha256("\\NAND Flash\\UPDATE.bin"), platform::Sha256(package));
  EXPECT_EQ(platform::RebootRequestCount(), 1);
  EXPECT_TRUE(m_log.Contains("[RECEIVE] FWST => Size: 1500000\r\n"));
  EXPECT_TRUE(m_log.Contains("SHA-256 " ));
  // The transfer is over: a second end changes nothing.
  Command("FWND");
  EXPECT_EQ(platform::RebootRequestCount(), 1);
}

TEST_F(RemoteTransferTest, ExactChunkSizeAndShortLastPacketAndEightDigitSize) {
  struct Case {
    size_t size;
    std::string field;
  };
  for (const Case& c : {Case{1000000, "1000000"}, Case{2537, "00002537"}, Case{37, "37"}}) {
    platform::ClearRebootRequests();
    const std::string package = RandomBytes(c.size, static_cast<unsigned>(c.size));
    Send("FWST", package, c.field);
    EXPECT_EQ(HostFile(Nand("UPDATE.bin")), package) << c.size;
    EXPECT_EQ(platform::RebootRequestCount(), 1) << c.size;
  }
  // The last packet of 37 bytes takes only its own bytes, whatever follows in the request.
  EXPECT_EQ(fs::file_size(Temp("Update0.bin")), 37u);
}

TEST_F(RemoteTransferTest, IncompleteCancelledOrAlteredTransfersDoNotReboot) {
  const std::string package = RandomBytes(1200000, 3);
  // Short: fewer bytes than announced.
  Send("FWST", package.substr(0, 1000), "2000");
  EXPECT_FALSE(fs::exists(Nand("UPDATE.bin")));
  // Cancelled: no joined file, the busy animation ends, the chunk files stay.
  Send("FWST", package, "1200000", false);
  Command("FWCC");
  EXPECT_EQ(GetScopeView().m_bRemoteBusy, 0);
  EXPECT_TRUE(fs::exists(Temp("Update0.bin")));
  Command("FWND");
  EXPECT_FALSE(fs::exists(Nand("UPDATE.bin")));
  // A chunk changed on the medium before the join.
  Send("FWST", package, "1200000", false);
  std::fstream(Temp("Update0.bin"), std::ios::binary | std::ios::in | std::ios::out).put('X');
  Command("FWND");
  EXPECT_FALSE(fs::exists(Nand("UPDATE.bin")));
  EXPECT_EQ(platform::RebootRequestCount(), 0);
}

// The files of the NAND flash by relative path, with their contents.
std::map<std::string, std::string> NandContents(const fs::path& nand) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(nand))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), nand).string()] = HostFile(entry.path());
  return files;
}

TEST_F(RemoteTransferTest, PackageSentOverThePortInstallsAsOneCopiedFromAStick) {
  const std::string cabinet =
      launcher::test::MakeCabinet({{"Quorlin.exe", "new program"}, {"Font\\English.dll", "strings"}});
  platform::RegisterPackageInstaller();
  // The launcher's update after the reboot, with the package left by the stick copy or
  // by the transfer.
  const auto install = [&](bool overThePort) {
    fs::remove_all(Nand(""));
    fs::create_directories(Nand("SETUP"));
    for (const auto& [name, content] : {std::pair{"Quorlin.exe", "old program"}, {"brisvane.exe", "launcher"},
                                        {"QuorlinEnv.dat", "settings"}, {"CalCh1.txt", "calibration"}})
      std::ofstream(Nand(name), std::ios::binary) << content;
    platform::ClearRebootRequests();
    if (overThePort) {
      Send("FWST", cabinet, std::to_string(cabinet.size()));
    } else {
      std::ofstream(Nand("UPDATE.BIN"), std::ios::binary) << cabinet;
    }
    launcher::ResetLauncherState();
    launcher::RunUpdate();
    EXPECT_EQ(platform::RebootRequestCount(), overThePort ? 2 : 1);
    return NandContents(Nand(""));
  };
  const auto fromStick = install(false);
  const auto fromPort = install(true);
  platform::UnregisterProgram(platform::kPackageInstallerPath);
  EXPECT_EQ(fromPort, fromStick);
  EXPECT_EQ(fromPort.at("Quorlin.exe"), "new program");
  EXPECT_EQ(fromPort.count("UPDATE.bin") + fromPort.count("UPDATE.BIN") + fromPort.count("QuorlinEnv.dat"), 0u);
}

TEST_F(RemoteTransferTest, CommandsWithoutAnOpenTransferChangeNothing) {
  for (const char* keyword : {"FWUP", "FWND", "FWCC", "LSUP", "LSND"}) Command(keyword, std::string(kPacket, 'A'));
  EXPECT_TRUE(fs::is_empty(m_root.Host("Temp")));
  EXPECT_FALSE(fs::exists(Nand("UPDATE.bin")));
  EXPECT_EQ(platform::RebootRequestCount(), 0);
}

TEST_F(RemoteTransferTest, ASecondStartBeginsAnew) {
  Send("FWST", RandomBytes(500, 1), "1000", false);
  const std::string package = RandomBytes(600, 2);
  Send("FWST", package, "600");
  EXPECT_EQ(HostFile(Nand("UPDATE.bin")), package);
  EXPECT_EQ(platform::RebootRequestCount(), 1);
}

TEST_F(RemoteTransferTest, QueryFormsOnlyAcknowledge) {
  for (const char* keyword : {"FWST", "FWUP", "FWND", "FWCC", "LSST", "LSUP", "LSND"})
    EXPECT_EQ(m_client.Ask(QuerySentence(keyword), 12), std::string("$XQVRR,") + keyword + ";");
  EXPECT_EQ(platform::RebootRequestCount(), 0);
}

// ===== Settings file

TEST_F(RemoteTransferTest, SavedSettingsFileIsSentBackAtOffsetTwelve) {
  // Before any SVST the packet holds the header and ';' only.
  GetSettingArchive().SaveEnv(kSettingsFilePath);
  const std::string empty = m_client.Ask(QuerySentence("SVDN"), 10000);
  ASSERT_EQ(empty.size(), 10000u);
  EXPECT_EQ(empty, "$XQVRR,SVDN," + std::string(9988, ';'));

  EXPECT_EQ(m_client.Ask(SetSentence("SVST"), 23), "$XQVRR,SVST,0000004120;");
  const std::string file = HostFile(Nand("QuorlinEnv.dat"));
  ASSERT_EQ(file.size(), 4120u);
  const std::string packet = m_client.Ask(QuerySentence("SVDN"), 10000);
  ASSERT_EQ(packet.size(), 10000u);
  EXPECT_EQ(packet.substr(0, 12), "$XQVRR,SVDN,");
  EXPECT_EQ(packet.substr(12, 4120), file);
  EXPECT_EQ(packet.substr(4132), std::string(10000 - 4132, ';'));

  // The file shrank since it was measured: nothing past its end is sent.
  std::ofstream(Nand("QuorlinEnv.dat"), std::ios::binary) << "short";
  const std::string shorter = m_client.Ask(QuerySentence("SVDN"), 10000);
  EXPECT_EQ(shorter, "$XQVRR,SVDN,short" + std::string(9983, ';'));
  // Without the file there is no reply.
  fs::remove(Nand("QuorlinEnv.dat"));
  m_client.Send(QuerySentence("SVDN"));
  EXPECT_EQ(m_client.ReceiveAny(), "");
}

TEST_F(RemoteTransferTest, VersionReplyEchoesItsByte) {
  EXPECT_EQ(m_client.Ask(QuerySentence("RDVR", "1"), 25), "$XQVRR,RDVR,1,0000001606;");
  EXPECT_EQ(m_client.Ask(SetSentence("RDVR", std::string(1, '\x07')), 25), "$XQVRR,RDVR,\x07,0000001606;");
}

TEST_F(RemoteTransferTest, ReceivedSettingsFileIsAppliedOnlyWhenWholeAndInRange) {
  CSettingArchive& s = GetSettingArchive();
  const std::string valid = SettingsFile([](CSettingArchive& r) {
    r.m_Channel1.m_nVoltIndex = 9;
    r.m_nRecallWhat = 2215;
  });
  const std::string outOfRange = SettingsFile([](CSettingArchive& r) {
    r.m_Channel1.m_nVoltIndex = 3;
    r.m_nLanguage = 4000;
  });
  struct Case {
    const char* name;
    std::string file;
    int expectedRange;
  };
  const int before = s.m_Channel1.m_nVoltIndex;
  ASSERT_NE(before, 9);
  const Case cases[] = {
      {"truncated", valid.substr(0, 4000), before},
      {"longer", valid + "xx", before},
      {"out of range", outOfRange, before},
      {"valid", valid, 9},
  };
  CScopeView& view = GetScopeView();
  for (const Case& c : cases) {
    const int statusBar = view.m_nStatusBarUpdates, readouts = view.m_nReadoutRebuilds;
    Send("LSST", c.file, std::to_string(c.file.size()));
    EXPECT_EQ(s.m_Channel1.m_nVoltIndex, c.expectedRange) << c.name;
    // The screen follows a loaded file: status bar and readouts are rebuilt.
    EXPECT_TRUE(c.expectedRange != 9 || view.m_nStatusBarUpdates > statusBar) << c.name;
    EXPECT_GT(view.m_nReadoutRebuilds, readouts) << c.name;
  }
  EXPECT_EQ(HostFile(Temp("QuorlinEnv.dat")), valid);
}

}  // namespace
}  // namespace remotetest
