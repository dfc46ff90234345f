// The server over a real socket, the dispatcher and the reply field encoders.
#include "remote/tests/RemoteFixture.h"

namespace remotetest {
namespace {

// ===== Field encoders

struct EncoderCase {
  const char* name;
  void (*put)(char*);
  const char* expected;
};

TEST(CorvantaSockEncoders, WriteTheirFieldsExactly) {
  const EncoderCase cases[] = {
      {"hex 255", [](char* o) { CCorvantaSock::PutHex4(255, o); }, "0x00FF"},
      {"hex 65535", [](char* o) { CCorvantaSock::PutHex4(65535, o); }, "0xFFFF"},
      {"signed -42", [](char* o) { CCorvantaSock::PutSigned5(-42, o); }, "-00042"},
      {"signed 0", [](char* o) { CCorvantaSock::PutSigned5(0, o); }, "+00000"},
      {"signed 654321", [](char* o) { CCorvantaSock::PutSigned5(654321, o); }, "+54321"},
      {"dec10 1606", [](char* o) { CCorvantaSock::PutDec10(1606, o); }, "0000001606"},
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

// ===== Server

class RemoteServerTest : public RemoteFixture {};

TEST_F(RemoteServerTest, UnknownQueryIsNotAnswered) {
  StartServer();
  m_client.Send(QuerySentence("ZZZZ"));
  EXPECT_EQ(m_client.ReceiveAny(), "");
}

TEST_F(RemoteServerTest, KeyQueryIsEchoedOverTheSocket) {
  StartServer();
  EXPECT_EQ(m_client.Ask(QuerySentence("KEYS", "7,7,0,0"), 20), "$XQVRR,KEYS,7,7,0,0;");
}

}  // namespace
}  // namespace remotetest
