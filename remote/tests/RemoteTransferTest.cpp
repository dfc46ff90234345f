// The firmware and settings-file transfers over the port, the settings file sent back
// and the format version.
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "launcher/Launcher.h"
#include "launcher/tests/CabinetMaker.h"
#include "platform/Clock.h"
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
constexpr char kFailed[] = "$XQVRR,FAIL;";
constexpr uint64_t kRebootNoticeMs = 3000;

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

  // One command over the port and its 12-byte answer.
  std::string Answer(const std::string& keyword, const std::string& fields = {}) {
    return m_client.Ask("$XQVRS," + keyword + fields, 12);
  }
  // One command that is acknowledged.
  void Command(const std::string& keyword, const std::string& fields = {}) {
    EXPECT_EQ(Answer(keyword, fields), Ack(keyword)) << keyword;
  }
  static std::string Ack(const std::string& keyword) { return "$XQVRR," + keyword + ";"; }
  // A whole transfer: the start with the size, the data in 500-byte packets, each
  // acknowledged; then the end's answer ("" without the end).
  std::string Send(const std::string& start, const std::string& data, const std::string& size, bool end = true) {
    Command(start, "," + size);
    const std::string up = start == "FWST" ? "FWUP" : "LSUP";
    for (size_t at = 0; at < data.size(); at += kPacket) Command(up, data.substr(at, kPacket));
    return end ? Answer(start == "FWST" ? "FWND" : "LSND") : "";
  }
  // Sends bytes as one piece of a request and lets the server take them alone.
  void SendPiece(const std::string& bytes) {
    const uint32_t served = m_server->RequestsServed();
    m_client.Send(bytes);
    for (int i = 0; i < 100000 && m_server->RequestsServed() == served; ++i) {
      platform::WindowSystem::PumpPending();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  // The reboot comes once the notice after a firmware transfer has been shown for its
  // time; the reboot requests made until then. A reboot ends the program: the port is
  // then that of the program started again (a new server, the client connected to it).
  int RebootsAfterNotice() {
    const int before = platform::RebootRequestCount();
    m_clock.Advance(kRebootNoticeMs);
    platform::WindowSystem::PumpPending();
    if (platform::RebootRequestCount() != before) StartServer();
    return platform::RebootRequestCount();
  }
  // Files of the device's temporary folder.
  std::vector<std::string> TempFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_root.Host("Temp"))) names.push_back(entry.path().filename());
    return names;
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
  EXPECT_EQ(RebootsAfterNotice(), 1);
  EXPECT_TRUE(m_log.Contains("[RECEIVE] FWST => Size: 1500000\r\n"));
  EXPECT_TRUE(m_log.Contains("SHA-256 " ));
  // The transfer is over: a second end finds none open and changes nothing.
  EXPECT_EQ(Answer("FWND"), kFailed);
  EXPECT_EQ(RebootsAfterNotice(), 1);
}

TEST_F(RemoteTransferTest, ExactChunkSizeAndShortLastPacketAndEightDigitSize) {
  struct Case {
    size_t size;
    std::string field;
  };
  for (const Case& c : {Case{1000000, "1000000"}, Case{2537, "00002537"}, Case{37, "37"}}) {
    platform::ClearRebootRequests();
    const std::string package = RandomBytes(c.size, static_cast<unsigned>(c.size));
    EXPECT_EQ(Send("FWST", package, c.field), Ack("FWND"));
    EXPECT_EQ(HostFile(Nand("UPDATE.bin")), package) << c.size;
    // The last packet takes only its own bytes, whatever follows in the request.
    EXPECT_EQ(fs::file_size(Temp("Update0.bin")), std::min<size_t>(c.size, 1000000)) << c.size;
    EXPECT_EQ(RebootsAfterNotice(), 1) << c.size;
  }
}

TEST_F(RemoteTransferTest, IncompleteCancelledOrAlteredTransfersDoNotReboot) {
  const std::string package = RandomBytes(1200000, 3);
  // Short: fewer bytes than announced. The end is refused and the chunk goes.
  EXPECT_EQ(Send("FWST", package.substr(0, 1000), "2000"), kFailed);
  EXPECT_FALSE(fs::exists(Nand("UPDATE.bin")));
  EXPECT_FALSE(fs::exists(Temp("Update0.bin")));
  EXPECT_EQ(GetScopeView().m_nLastMessageId, 3102);
  // Cancelled: no joined file, the busy animation ends, the chunk files stay.
  Send("FWST", package, "1200000", false);
  Command("FWCC");
  EXPECT_EQ(GetScopeView().m_bRemoteBusy, 0);
  EXPECT_TRUE(fs::exists(Temp("Update0.bin")));
  EXPECT_EQ(Answer("FWND"), kFailed);
  EXPECT_FALSE(fs::exists(Nand("UPDATE.bin")));
  // A chunk changed on the medium before the join.
  Send("FWST", package, "1200000", false);
  std::fstream(Temp("Update0.bin"), std::ios::binary | std::ios::in | std::ios::out).put('X');
  EXPECT_EQ(Answer("FWND"), kFailed);
  EXPECT_FALSE(fs::exists(Nand("UPDATE.bin")));
  EXPECT_EQ(RebootsAfterNotice(), 0);
}

// A transfer cut by a power-off leaves its chunk files (and a chunk save's temporary) in
// "\Temp"; the next start removes them before the server takes a client, whatever the
// case of their names, and leaves every other name of the folder as it was.
TEST_F(RemoteTransferTest, ChunksOfATransferCutByAPowerOffGoAtTheNextStart) {
  Send("FWST", RandomBytes(1000500, 21), "1500000", false);
  Send("LSST", RandomBytes(600, 22), "600", false);
  ASSERT_EQ(fs::file_size(Temp("Update0.bin")), 1000000u);
  ASSERT_EQ(fs::file_size(Temp("Env0.dat")), 600u);
  const std::string junk = RandomBytes(4000, 23);
  // The names a transfer writes: indexes 0 to 99 (a total has at most 8 digits, a chunk
  // holds 1,000,000 bytes), spelt as the transfer spells them.
  const std::vector<std::string> chunks = {"UPDATE1.BIN", "env12.DAT", "Update2.bin.quorlin-save.tmp",
                                           "Update99.bin", "Env99.dat", "Env98.dat.quorlin-save.tmp"};
  // Names that look alike and are a user's: no index, past the last index, leading zeros.
  const std::vector<std::string> others = {
      "Update.bin",  "UpdateA.bin",  "Update1.bin.bak", "Env0.txt",   "XUpdate1.bin",  "Env-1.dat",
      "QuorlinEnv.dat", "Update3.bin.tmp", "Update2024.bin", "Update100.bin", "Env100.dat", "Update01.bin",
      "Env00.dat",   "Update007.bin.quorlin-save.tmp", "Update+1.bin", "Update 1.bin"};
  for (const std::string& name : chunks) std::ofstream(Temp(name), std::ios::binary) << junk;
  for (const std::string& name : others) std::ofstream(Temp(name), std::ios::binary) << junk + name;
  fs::create_directories(Temp("Update4.bin"));
  fs::create_directories(Temp("PackageStaging"));
  std::ofstream(Temp("PackageStaging/Update0.bin"), std::ios::binary) << junk;

  // The power-off ends the server in the middle of both transfers; the next start makes
  // a new one.
  m_client.Close();
  m_server.reset();
  StartServer();
  for (const std::string& name : {std::string("Update0.bin"), std::string("Env0.dat")})
    EXPECT_FALSE(fs::exists(Temp(name))) << name;
  for (const std::string& name : chunks) EXPECT_FALSE(fs::exists(Temp(name))) << name;
  for (const std::string& name : others)
    EXPECT_TRUE(HostFile(Temp(name)) == junk + name) << name << " was removed or changed";
  EXPECT_TRUE(fs::is_directory(Temp("Update4.bin")));
  EXPECT_EQ(HostFile(Temp("PackageStaging/Update0.bin")), junk);
  EXPECT_TRUE(m_log.Contains("[STALE CHUNK] \\Temp\\Update0.bin : removed\r\n"));
  // The transfers of the new run work as ever.
  const std::string package = RandomBytes(1200, 24);
  EXPECT_EQ(Send("FWST", package, "1200"), Ack("FWND"));
  EXPECT_EQ(HostFile(Nand("UPDATE.bin")), package);
}

// A packet split by the network is completed from the bytes that follow it on the
// connection: one acknowledgement, and the package arrives as it was sent.
TEST_F(RemoteTransferTest, APacketSplitByTheNetworkIsCompletedFromTheBytesThatFollow) {
  const std::string package = RandomBytes(1300, 11);
  Command("FWST", ",1300");
  Command("FWUP", package.substr(0, 500));
  const std::string packet = "$XQVRS,FWUP" + package.substr(500, 500);
  m_client.Send(packet.substr(0, 200));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(m_client.Ask(packet.substr(200), 12), Ack("FWUP"));
  // The last packet, split as well.
  const std::string last = "$XQVRS,FWUP" + package.substr(1000);
  m_client.Send(last.substr(0, 11));
  EXPECT_EQ(m_client.Ask(last.substr(11), 12), Ack("FWUP"));
  EXPECT_EQ(Answer("FWND"), Ack("FWND"));
  EXPECT_EQ(HostFile(Nand("UPDATE.bin")), package);
  EXPECT_EQ(RebootsAfterNotice(), 1);
}

// A short packet that nothing completes, a packet past the announced total and a size
// field that is not all digits fail the transfer: the failure answer, its later packets
// and its end refused, no partial file, no reboot, the failure on the screen, a settings
// file not loaded. The same package sent cleanly afterwards is joined.
TEST_F(RemoteTransferTest, ShortOrSurplusPacketsAndBadSizesFailTheTransfer) {
  const std::string package = RandomBytes(1000, 5);
  const std::string settings = SettingsFile([](CSettingArchive& r) { r.m_Channel1.m_nVoltIndex = 9; });
  const std::string settingsSize = std::to_string(settings.size());
  const auto packet = [](const std::string& keyword, const std::string& data, size_t index, size_t bytes = kPacket) {
    return "$XQVRS," + keyword + data.substr(index * kPacket, bytes);
  };
  struct Case {
    const char* name;
    std::string start;    // FWST or LSST
    std::string size;     // the size field
    std::string data;     // the file whose packets go first
    size_t packets;       // whole packets sent before the refused bytes
    std::string refused;  // the refused bytes ("" when the start is refused)
    bool late;            // they are the head of a packet whose rest comes too late
  };
  const Case cases[] = {
      {"split, rest too late", "FWST", "1000", package, 1, packet("FWUP", package, 1, 189), true},
      {"short packet", "FWST", "1000", package, 0, packet("FWUP", package, 0, 300), false},
      {"past the total", "FWST", "1000", package, 2, packet("FWUP", package, 0), false},
      {"exponent", "FWST", "1e9", package, 0, "", false},
      {"empty", "FWST", "", package, 0, "", false},
      {"nine digits", "FWST", "000001000", package, 0, "", false},
      {"trailing blank", "FWST", "1000 ", package, 0, "", false},
      {"settings, short packet", "LSST", settingsSize, settings, 8, packet("LSUP", settings, 8, 100), false},
      {"settings, past the total", "LSST", settingsSize, settings, 9, packet("LSUP", settings, 0), false},
      {"settings, exponent", "LSST", "4e3", settings, 0, "", false},
  };
  CScopeView& view = GetScopeView();
  const int voltIndex = GetSettingArchive().m_Channel1.m_nVoltIndex;
  ASSERT_NE(voltIndex, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool firmware = c.start == "FWST";
    const std::string up = firmware ? "FWUP" : "LSUP", end = firmware ? "FWND" : "LSND";
    const int messages = view.m_nMessagesShown;
    if (c.refused.empty()) {
      EXPECT_EQ(Answer(c.start, "," + c.size), kFailed);
    } else {
      Command(c.start, "," + c.size);
      for (size_t i = 0; i < c.packets; ++i) Command(up, c.data.substr(i * kPacket, kPacket));
      // The answer comes once the connection stops waiting for the packet's rest.
      EXPECT_EQ(m_client.Ask(c.refused, 12), kFailed);
      // The rest that comes too late is no request.
      if (c.late) SendPiece(c.data.substr(c.packets * kPacket + c.refused.size() - 11, kPacket));
    }
    EXPECT_EQ(Answer(up, c.data.substr(0, kPacket)), kFailed);
    EXPECT_EQ(Answer(end), kFailed);
    EXPECT_EQ(platform::RebootRequestCount(), 0);
    EXPECT_TRUE(TempFiles().empty()) << TempFiles().front();
    EXPECT_FALSE(fs::exists(Nand("UPDATE.bin")));
    EXPECT_EQ(GetSettingArchive().m_Channel1.m_nVoltIndex, voltIndex);
    EXPECT_EQ(view.m_nMessagesShown, messages + 1);
    EXPECT_EQ(view.m_nLastMessageId, firmware ? 3102 : 3075);
    EXPECT_EQ(view.m_bRemoteBusy, 0);
  }
  EXPECT_EQ(Send("LSST", settings, settingsSize), Ack("LSND"));
  EXPECT_EQ(GetSettingArchive().m_Channel1.m_nVoltIndex, 9);
  EXPECT_EQ(Send("FWST", package, "1000"), Ack("FWND"));
  EXPECT_EQ(HostFile(Nand("UPDATE.bin")), package);
  EXPECT_EQ(RebootsAfterNotice(), 1);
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
      RebootsAfterNotice();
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

// Data, end and cancel commands that find no open transfer (none opened yet, one
// cancelled, one ended) are refused with the failure answer and change nothing, so that
// a client tells them from the accepted ones.
TEST_F(RemoteTransferTest, CommandsWithoutAnOpenTransferAreRefused) {
  const std::string package = RandomBytes(700, 4);
  const std::string settings = SettingsFile([](CSettingArchive&) {});
  struct Case {
    const char* name;
    std::function<void()> before;
    std::vector<const char*> refused;
  };
  const Case cases[] = {
      {"none opened", [] {}, {"FWUP", "FWND", "FWCC", "LSUP", "LSND"}},
      {"cancelled",
       [&] {
         Send("FWST", package, "700", false);
         Command("FWCC");
       },
       {"FWND", "FWUP", "FWCC"}},
      {"firmware ended", [&] { EXPECT_EQ(Send("FWST", package, "700"), Ack("FWND")); }, {"FWUP", "FWND", "FWCC"}},
      {"settings ended",
       [&] { EXPECT_EQ(Send("LSST", settings, std::to_string(settings.size())), Ack("LSND")); },
       {"LSUP", "LSND"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    const int reboots = RebootsAfterNotice();
    const auto nand = NandContents(Nand("")), temp = NandContents(m_root.Host("Temp"));
    const int messages = GetScopeView().m_nMessagesShown;
    for (const char* keyword : c.refused) EXPECT_EQ(Answer(keyword, std::string(kPacket, 'A')), kFailed) << keyword;
    EXPECT_EQ(RebootsAfterNotice(), reboots);
    EXPECT_EQ(NandContents(Nand("")), nand);
    EXPECT_EQ(NandContents(m_root.Host("Temp")), temp);
    EXPECT_EQ(GetScopeView().m_nMessagesShown, messages);
  }
}

// The end of a firmware transfer is acknowledged at once and puts up the notice; the GUI
// thread, which runs the requests, goes on meanwhile (the next request is answered) and
// the reboot comes once the notice has been up for its time.
TEST_F(RemoteTransferTest, TheRebootFollowsTheNoticeWithoutHoldingTheGuiThread) {
  Send("FWST", RandomBytes(900, 8), "900", false);
  const uint64_t before = platform::Clock::Instance().NowMs();
  EXPECT_EQ(Answer("FWND"), Ack("FWND"));
  EXPECT_EQ(GetScopeView().m_nLastMessageId, 3109);
  const uint64_t elapsed = platform::Clock::Instance().NowMs() - before;
  ASSERT_LT(elapsed, kRebootNoticeMs);
  EXPECT_EQ(platform::RebootRequestCount(), 0);
  EXPECT_EQ(m_client.Ask(QuerySentence("RDVR", "1"), 25), "$XQVRR,RDVR,1,0000001606;");
  m_clock.Advance(kRebootNoticeMs - 1 - elapsed);
  platform::WindowSystem::PumpPending();
  EXPECT_EQ(platform::RebootRequestCount(), 0);
  EXPECT_EQ(RebootsAfterNotice(), 1);
}

// Once a firmware transfer has ended and the reboot is pending, every transfer command is
// refused: the package the launcher installs is the one announced, no second package
// replaces it and no settings file is loaded before the reboot. Queries are answered.
TEST_F(RemoteTransferTest, TransfersAreRefusedWhileTheRebootIsPending) {
  const std::string package = RandomBytes(900, 12), other = RandomBytes(700, 13);
  const std::string settings = SettingsFile([](CSettingArchive& r) { r.m_Channel1.m_nVoltIndex = 9; });
  Send("LSST", settings, std::to_string(settings.size()), false);  // open across the end
  EXPECT_EQ(Send("FWST", package, "900"), Ack("FWND"));
  const int voltIndex = GetSettingArchive().m_Channel1.m_nVoltIndex;
  ASSERT_NE(voltIndex, 9);
  const struct {
    const char* keyword;
    std::string fields;
  } refused[] = {{"LSND", ""}, {"FWST", ",700"}, {"FWUP", other.substr(0, kPacket)},
                 {"FWUP", other.substr(kPacket)}, {"FWND", ""}, {"FWCC", ""},
                 {"LSST", "," + std::to_string(settings.size())}, {"LSUP", settings.substr(0, kPacket)}};
  for (const auto& r : refused) EXPECT_EQ(Answer(r.keyword, r.fields), kFailed) << r.keyword;
  EXPECT_EQ(m_client.Ask(QuerySentence("RDVR", "1"), 25), "$XQVRR,RDVR,1,0000001606;");
  EXPECT_EQ(HostFile(Nand("UPDATE.bin")), package);
  EXPECT_EQ(GetSettingArchive().m_Channel1.m_nVoltIndex, voltIndex);
  EXPECT_EQ(RebootsAfterNotice(), 1);
  // The program started again takes transfers.
  EXPECT_EQ(Send("FWST", other, "700"), Ack("FWND"));
  EXPECT_EQ(HostFile(Nand("UPDATE.bin")), other);
}

// A size field may end with the field's or the line's end (';', ',', CR, LF); anything
// else after its digits is refused.
TEST_F(RemoteTransferTest, ASizeFieldMayEndWithTheFieldOrTheLine) {
  const std::string package = RandomBytes(2500, 9);
  for (const char* field : {"2500;", "2500,", "2500\r", "2500\n", "2500\r\n", "00002500;\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(field)));
    platform::ClearRebootRequests();
    EXPECT_EQ(Send("FWST", package, field), Ack("FWND"));
    EXPECT_EQ(HostFile(Nand("UPDATE.bin")), package);
    EXPECT_EQ(RebootsAfterNotice(), 1);
  }
  const std::string settings = SettingsFile([](CSettingArchive& r) { r.m_Channel1.m_nVoltIndex = 9; });
  EXPECT_EQ(Send("LSST", settings, std::to_string(settings.size()) + "\r\n"), Ack("LSND"));
  EXPECT_EQ(GetSettingArchive().m_Channel1.m_nVoltIndex, 9);
  for (const char* field : {"2500;x", "2500 \r\n", "\r\n", ";2500", "123456789;", "25\r00"})
    EXPECT_EQ(Answer("FWST", std::string(",") + field), kFailed) << ::testing::PrintToString(std::string(field));
}

// A transfer of 0 bytes: its one packet without data writes the empty chunk 0 and the
// end joins an empty package and reboots; the launcher refuses the empty package and
// leaves the installed files as they were. Without its packet the end is refused.
TEST_F(RemoteTransferTest, AnEmptyPackageIsJoinedAndTheLauncherRefusesIt) {
  Command("FWST", ",0");
  EXPECT_EQ(Answer("FWND"), kFailed);
  EXPECT_FALSE(fs::exists(Nand("UPDATE.bin")));

  fs::create_directories(Nand("SETUP"));
  for (const auto& [name, content] : {std::pair{"Quorlin.exe", "program"}, {"QuorlinEnv.dat", "settings"},
                                      {"SETUP/SlotNo01.dat", "setup"}})
    std::ofstream(Nand(name), std::ios::binary) << content;
  const auto installed = NandContents(Nand(""));
  Command("FWST", ",0");
  EXPECT_EQ(m_client.Ask("$XQVRS,FWUP", 12), Ack("FWUP"));
  EXPECT_EQ(fs::file_size(Temp("Update0.bin")), 0u);
  EXPECT_EQ(Answer("FWND"), Ack("FWND"));
  EXPECT_EQ(fs::file_size(Nand("UPDATE.bin")), 0u);
  EXPECT_EQ(RebootsAfterNotice(), 1);

  platform::RegisterPackageInstaller();
  launcher::ResetLauncherState();
  launcher::RunUpdate();
  platform::UnregisterProgram(platform::kPackageInstallerPath);
  EXPECT_EQ(platform::RebootRequestCount(), 2);
  EXPECT_EQ(launcher::GetUpdateStatus(), launcher::kStatusFirmwareFailed);
  EXPECT_EQ(NandContents(Nand("")), installed);
}

TEST_F(RemoteTransferTest, ASecondStartBeginsAnew) {
  Send("FWST", RandomBytes(500, 1), "1000", false);
  const std::string package = RandomBytes(600, 2);
  Send("FWST", package, "600");
  EXPECT_EQ(HostFile(Nand("UPDATE.bin")), package);
  EXPECT_EQ(RebootsAfterNotice(), 1);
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
    const int messages = view.m_nMessagesShown;
    const bool loads = c.expectedRange == 9;
    EXPECT_EQ(Send("LSST", c.file, std::to_string(c.file.size())), loads ? Ack("LSND") : kFailed) << c.name;
    EXPECT_EQ(s.m_Channel1.m_nVoltIndex, c.expectedRange) << c.name;
    // A refused file is said on the screen with the message of a setup that does not fit.
    EXPECT_EQ(view.m_nMessagesShown, messages + (loads ? 0 : 1)) << c.name;
    if (!loads) {
      EXPECT_EQ(view.m_nLastMessageId, 3075) << c.name;
    }
    // The screen follows a loaded file: status bar and readouts are rebuilt.
    EXPECT_TRUE(c.expectedRange != 9 || view.m_nStatusBarUpdates > statusBar) << c.name;
    EXPECT_GT(view.m_nReadoutRebuilds, readouts) << c.name;
  }
  EXPECT_EQ(HostFile(Temp("QuorlinEnv.dat")), valid);
}

}  // namespace
}  // namespace remotetest
