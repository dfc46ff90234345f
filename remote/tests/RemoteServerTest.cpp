// The server over a real socket (connections, framing, faults), its options and address
// check, and the reply field encoders and text helpers.
#include <dirent.h>

#include <atomic>
#include <random>

#include "remote/tests/RemoteFixture.h"

namespace remotetest {
namespace {

// ===== Field encoders and text helpers

struct EncoderCase {
  const char* name;
  void (*put)(char*);
  const char* expected;
};

TEST(CorvantaSockEncoders, WriteTheirFieldsExactly) {
  const EncoderCase cases[] = {
      {"hex 255", [](char* o) { CCorvantaSock::PutHex4(255, o); }, "0x00FF"},
      {"hex 65535", [](char* o) { CCorvantaSock::PutHex4(65535, o); }, "0xFFFF"},
      {"hex 0xA5C", [](char* o) { CCorvantaSock::PutHex4(0xA5C, o); }, "0x0A5C"},
      {"signed -42", [](char* o) { CCorvantaSock::PutSigned5(-42, o); }, "-00042"},
      {"signed 0", [](char* o) { CCorvantaSock::PutSigned5(0, o); }, "+00000"},
      {"signed 654321", [](char* o) { CCorvantaSock::PutSigned5(654321, o); }, "+54321"},
      {"signed minimum", [](char* o) { CCorvantaSock::PutSigned5(INT32_MIN, o); }, "-83648"},
      {"dec2 7", [](char* o) { CCorvantaSock::PutDec2(7, o); }, "07"},
      {"dec2 123", [](char* o) { CCorvantaSock::PutDec2(123, o); }, "23"},
      {"dec3 5", [](char* o) { CCorvantaSock::PutDec3(5, o); }, "005"},
      {"dec4 12345", [](char* o) { CCorvantaSock::PutDec4(12345, o); }, "2345"},
      {"dec5 99", [](char* o) { CCorvantaSock::PutDec5(99, o); }, "00099"},
      {"dec10 1606", [](char* o) { CCorvantaSock::PutDec10(1606, o); }, "0000001606"},
      {"dec10 maximum", [](char* o) { CCorvantaSock::PutDec10(UINT32_MAX, o); }, "4294967295"},
  };
  for (const EncoderCase& c : cases) {
    char out[16];
    std::memset(out, '#', sizeof out);
    c.put(out);
    const size_t n = std::strlen(c.expected);
    EXPECT_EQ(std::string(out, n), c.expected) << c.name;
    EXPECT_EQ(out[n], '#') << c.name << ": wrote past its field";
  }
}

TEST(CorvantaSockText, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  const struct {
    std::string utf8, bytes;
  } cases[] = {
      {"1.000 V", "1.000 V"},
      {"25.0 \u00B0C", "25.0 \xB0" "C"},      // degree sign: one byte
      {"10.00 k\u03A9", "10.00 k?"},           // ohm sign: outside the code page
      {"\u00B5F \u4E2D\u6587", "\xB5" "F ??"},  // micro sign kept, CJK replaced
      {"bad \xFF byte", "bad ? byte"},
      {"cut \xE2\x82", "cut ?"},
  };
  for (const auto& c : cases) EXPECT_EQ(CCorvantaSock::ToReplyText(c.utf8), c.bytes) << c.utf8;
}

TEST(CorvantaSockText, CopiesAreBoundedByTheirField) {
  char out[8];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(CCorvantaSock::CopyStringToReply("", out, 4), 1);
  EXPECT_EQ(out[0], '#');
  EXPECT_EQ(CCorvantaSock::CopyStringToReply("abcdef", out, 4), 5);
  EXPECT_EQ(std::string(out, 5), "abcd#");

  // Texts with separators; the last separator always fits, texts are cut to make room.
  char reply[16];
  std::memset(reply, '#', sizeof reply);
  EXPECT_EQ(CCorvantaSock::PutTexts(reply, sizeof reply, 2, {"ab", "", "\u00B0C"}), 9u);
  EXPECT_EQ(std::string(reply, 10), "##ab,,\xB0" "C;#");
  EXPECT_EQ(CCorvantaSock::PutTexts(reply, sizeof reply, 10, {"long text", "x"}), 16u);
  EXPECT_EQ(std::string(reply + 10, 6), "long,;");
}

// ===== Options and the address check

TEST(CorvantaSockOptions, ReadFromTheCommandLine) {
  const struct {
    std::vector<std::string> args;
    bool ok;
    int port;
    std::string listen;
    std::vector<std::string> allow;
  } cases[] = {
      {{}, true, 9999, "127.0.0.1", {}},
      {{"--remote-port", "0"}, true, 0, "127.0.0.1", {}},
      {{"--remote-port", "12345", "--keys", "feed.txt"}, true, 12345, "127.0.0.1", {}},
      {{"--remote-listen", "0.0.0.0", "--remote-allow", "10.1.2.3,192.168.0.7"},
       true, 9999, "0.0.0.0", {"10.1.2.3", "192.168.0.7"}},
      {{"--remote-port", "65536"}, false, 0, "", {}},
      {{"--remote-port", "99x"}, false, 0, "", {}},
      {{"--remote-port"}, false, 0, "", {}},
      {{"--remote-listen", "localhost"}, false, 0, "", {}},
      {{"--remote-allow", "10.1.2.3,"}, false, 0, "", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words{"quorlin"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    RemoteOptions options;
    std::string error;
    const bool ok = ParseRemoteOptions(static_cast<int>(argv.size()), argv.data(), options, error);
    const std::string name = c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    ASSERT_EQ(ok, c.ok) << name << ": " << error;
    if (!ok) {
      EXPECT_FALSE(error.empty()) << name;
      continue;
    }
    EXPECT_EQ(options.port, c.port) << name;
    EXPECT_EQ(options.listen, c.listen) << name;
    EXPECT_EQ(options.allow, c.allow) << name;
  }
}

TEST(CorvantaSockOptions, ServesLoopbackAndTheAllowListOnly) {
  RemoteOptions options;
  options.listen = "0.0.0.0";
  options.allow = {"192.168.10.20"};
  const struct {
    const char* address;
    bool allowed;
  } cases[] = {
      {"127.0.0.1", true}, {"127.4.5.6", true},   {"192.168.10.20", true}, {"192.168.10.21", false},
      {"10.0.0.1", false}, {"0.0.0.0", false},    {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CCorvantaSock::ClientAllowed(options, c.address), c.allowed) << c.address;
}

// ===== The server

class RemoteServerTest : public RemoteFixture {
 protected:
  // The key echo: a request that every server answers with its own four characters.
  static std::string KeysQuery(const std::string& digits) {
    return QuerySentence("KEYS", {digits[0], ',', digits[1], ',', digits[2], ',', digits[3]});
  }
  static std::string KeysEcho(const std::string& digits) {
    return std::string("$XQVRR,KEYS,") + digits[0] + ',' + digits[1] + ',' + digits[2] + ',' + digits[3] + ';';
  }
};

// Threads and descriptors of this process.
int CountEntries(const char* folder) {
  int n = 0;
  if (DIR* dir = opendir(folder)) {
    while (readdir(dir)) ++n;
    closedir(dir);
  }
  return n;
}

TEST_F(RemoteServerTest, AnswersKnownRequestsAndNothingElse) {
  StartServer();
  EXPECT_EQ(m_client.Ask(KeysQuery("7700"), 20), KeysEcho("7700"));
  // Unknown keywords, lower-case keywords, a bare header: no reply.
  for (const std::string& request : {QuerySentence("ZZZZ"), std::string("conf:volt:dc 10"), std::string("conf?"),
                                    QuerySentence("keys", "1,2,3,4"), std::string("$XQVRQ")}) {
    m_client.Send(request);
    EXPECT_EQ(m_client.ReceiveAny(), "") << request;
  }
  EXPECT_EQ(Settings().m_nMeterFunction, CSettingArchive().m_nMeterFunction);
}

TEST_F(RemoteServerTest, SendAllOfNothingSendsNothing) {
  StartServer();
  EXPECT_EQ(m_server->SendAll("x", 0), 0);
  EXPECT_EQ(m_server->SendAll("x", -5), 0);
  EXPECT_EQ(m_client.ReceiveAny(), "");
}

TEST_F(RemoteServerTest, ASecondClientEndsTheFirst) {
  StartServer();
  EXPECT_EQ(m_client.Ask(KeysQuery("1000"), 20), KeysEcho("1000"));
  RemoteClient second(Port());
  EXPECT_TRUE(m_client.ClosedByServer());
  EXPECT_EQ(second.Ask(KeysQuery("2000"), 20), KeysEcho("2000"));
  // What the GUI thread sends outside a request goes to the newest client.
  EXPECT_EQ(m_server->SendAll("+0\r", 3), 3);
  EXPECT_EQ(second.Receive(3), "+0\r");
}

TEST_F(RemoteServerTest, ClosedClientsLeaveNoThreadOrSocketBehind) {
  StartServer();
  ASSERT_EQ(m_client.Ask(KeysQuery("1234"), 20), KeysEcho("1234"));
  m_client.Close();
  const auto settled = [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::pair(CountEntries("/proc/self/task"), CountEntries("/proc/self/fd"));
  };
  // The connection of the closed client ends by itself (no thread spins on it).
  const auto idle = settled();
  for (int cycle = 0; cycle < 1000; ++cycle) {
    RemoteClient client(Port());
    // Answered: the server has taken this client and ended the one before.
    ASSERT_EQ(client.Ask(KeysQuery("5000"), 20).size(), 20u) << cycle;
  }
  auto after = settled();
  for (int wait = 0; wait < 100 && after != idle; ++wait) after = settled();
  EXPECT_EQ(after, idle) << "threads, descriptors";
  // The server still serves.
  ASSERT_TRUE(m_client.Connect(Port()));
  EXPECT_EQ(m_client.Ask(KeysQuery("4321"), 20), KeysEcho("4321"));
}

TEST_F(RemoteServerTest, OneReceivedRunIsOneRequestOfAtMost511Bytes) {
  StartServer();
  // More than 511 bytes: the first 511 are one request, the rest the next one.
  std::string first = KeysQuery("1111");
  first.resize(511, ' ');
  EXPECT_EQ(m_client.Ask(first + KeysQuery("2222"), 40), KeysEcho("1111") + KeysEcho("2222"));

  // Two requests in one segment are read as one: the second is not answered.
  m_client.Send(KeysQuery("3333") + KeysQuery("4444"));
  EXPECT_EQ(m_client.Receive(20), KeysEcho("3333"));
  EXPECT_EQ(m_client.ReceiveAny(), "");

  // A short request reads the bytes an earlier one left behind its zero byte.
  m_client.Send(KeysQuery("5678"));
  EXPECT_EQ(m_client.Receive(20), KeysEcho("5678"));
  EXPECT_EQ(m_client.Ask(QuerySentence("KEYS", "9"), 20), KeysEcho("9678"));
  // Nothing at the field places at all: the echo ends at the first zero byte.
  EXPECT_EQ(Process(QuerySentence("KEYS")), "$XQVRR,KEYS,");
}

TEST_F(RemoteServerTest, RandomBytesGetNoReplyAndTheServerGoesOn) {
  StartServer();
  std::mt19937 random(47);
  for (int i = 0; i < 200; ++i) {
    // At most 511 bytes: one request each.
    std::string bytes(1 + random() % 511, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    // Keep clear of the keywords' first letters, so that no request means something.
    bytes[0] = static_cast<char>('a' + random() % 26);
    m_client.Send(bytes);
    ASSERT_EQ(m_client.ReceiveAny(), "") << i;
  }
  EXPECT_EQ(m_client.Ask(KeysQuery("0042"), 20), KeysEcho("0042"));
}

TEST_F(RemoteServerTest, AClientGoneBeforeItsReplyEndsOnlyItsConnection) {
  StartServer();
  Settings().m_nRecordLength = 12000;
  // Large replies to clients that have already closed: the sends fail without SIGPIPE.
  // The clients come from another thread while this one, the GUI thread, runs requests.
  std::atomic<bool> done{false};
  std::thread clients([&] {
    for (int i = 0; i < 20; ++i) {
      RemoteClient client(Port());
      client.Send(QuerySentence("RESC"));
    }
    done = true;
  });
  while (!done) {
    platform::WindowSystem::PumpPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  clients.join();
  RemoteClient last(Port());
  EXPECT_EQ(last.Ask(KeysQuery("6000"), 20), KeysEcho("6000"));
}

TEST_F(RemoteServerTest, APortInUseLeavesTheInstrumentWithoutServer) {
  StartServer();
  RemoteOptions options = LoopbackOptions();
  options.port = Port();
  m_log.Clear();
  CCorvantaSock second(options);
  EXPECT_EQ(second.ListeningPort(), 0);
  EXPECT_EQ(m_log.Text(), "bind() Error! \r\n");
  EXPECT_EQ(second.m_sockClient, 0);

  options.port = 0;  // no server at all
  CCorvantaSock none(options);
  EXPECT_EQ(none.ListeningPort(), 0);
}

}  // namespace
}  // namespace remotetest
