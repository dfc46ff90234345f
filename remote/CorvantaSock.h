// The remote-control server: a TCP port on which a PC program or a production station
// mirrors and drives the instrument. The main frame creates the one server object when
// its window is created. The accept thread takes one client after another; one
// connection thread at a time receives the current client's requests. Each received run
// of bytes (at most 511) is one request: the dispatcher recognises it by literal keywords
// at fixed byte positions, runs the keyword's handler and then the reply stage, which
// answers sentence keywords with fixed-layout replies.
//
// Threads: the accept and connection threads own the sockets. The connection thread
// hands every request to the GUI thread (ProcessRequest runs there, as the keypad
// handlers do) and sends the replies collected meanwhile itself, so a slow client never
// holds up the screen. SendAll from the GUI thread outside a request (the meter view's
// forwarding of the module's replies) sends at once on the newest client's socket.
// m_sockClient is an atomic word written by the accept thread. The destructor (GUI
// thread) stops both threads; it keeps handing requests through while it waits. At that
// end the requests a client has queued are dropped and the connection closes within a
// second even when the client reads nothing, so no client holds up a power-off.
//
// Request handlers read their fields at fixed positions of the 512-byte request buffer
// (the received bytes and a zero byte after them; the rest of the buffer holds what
// earlier requests left there). Positions stay below kRequestSize. The number of bytes
// received for the request is at hand too (RequestLength) for the fields whose end
// matters: transfer data, the transfer's size field and the meter ranges.
//
// A transfer's data packet has a fixed size: one that arrives short is completed from
// the bytes that follow on the same connection within kPacketRestMs before it is
// handed over; still short, it is refused. A field value outside
// the range a handler accepts is logged with LOG_EXCEPTION("RecvPacket") and skipped; no
// error reply exists. Replies go out through SendAll, SendWideString or SendUpToZero.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Where the server listens and whom it serves (the program's --remote-* options).
struct RemoteOptions {
  // 9999 on the instrument; 0 starts no server; kAnyFreePort takes a free port (tests).
  static constexpr int kAnyFreePort = -1;
  int port = 9999;
  // The address the server binds; loopback unless another one is named.
  std::string listen = "127.0.0.1";
  // Clients accepted besides loopback ones when the server listens on another address.
  std::vector<std::string> allow;
};

// The options the main frame's server starts with: the program's main sets them from
// its command line; until then they start no server.
RemoteOptions& RemoteServerOptions();
// Reads --remote-port N, --remote-listen ADDR and --remote-allow ADDR[,ADDR...] from the
// command line; false with a message in error for a bad value. Other options are left.
bool ParseRemoteOptions(int argc, char** argv, RemoteOptions& options, std::string& error);

class CCorvantaSock {
 public:
  static constexpr size_t kRequestSize = 512;  // at most 511 received bytes and a zero byte
  using Handler = void (CCorvantaSock::*)(const char* req);

  // Starts the server with RemoteServerOptions(); never fails to construct (a failure is
  // logged and leaves the object without a server).
  CCorvantaSock();
  explicit CCorvantaSock(const RemoteOptions& options);
  // Ends the connection and the accept thread and closes the sockets: the request being
  // served gets its reply out if the client takes it within a second; the requests
  // queued behind it are dropped.
  ~CCorvantaSock();
  CCorvantaSock(const CCorvantaSock&) = delete;
  CCorvantaSock& operator=(const CCorvantaSock&) = delete;

  // The port the server listens on; 0 when it does not listen.
  int ListeningPort() const { return m_nPort; }
  // Requests the connections have processed and answered so far (their replies are sent).
  uint32_t RequestsServed() const { return m_nRequestsServed; }
  // A client address (dotted IPv4) is served when it is a loopback address or one of
  // the options' allow-list.
  static bool ClientAllowed(const RemoteOptions& options, const std::string& address);

  // ===== Sends (CorvantaSock.cpp)
  // Sends length bytes (nothing and 0 for a length below 1). A failed send abandons the
  // rest of the reply. Returns the number of bytes sent or taken for sending.
  int32_t SendAll(const char* data, int32_t length);
  // Sends the text converted to the reply's one-byte code page, without a terminator.
  int32_t SendWideString(const std::string& text);
  // Sends a fixed reply or text buffer up to the byte before its first zero byte (the
  // whole buffer when it holds none).
  template <size_t N>
  int32_t SendUpToZero(const char (&text)[N]) {
    return SendAll(text, static_cast<int32_t>(strnlen(text, N)));
  }

  // ===== Field encoders and text helpers (CorvantaSock.cpp)
  // Each writes exactly the stated number of bytes at out and nothing after them.
  static void PutHex4(uint16_t value, char* out);    // "0x00FF"
  static void PutSigned5(int32_t value, char* out);  // "-00042"
  static void PutDec2(int32_t value, char* out);
  static void PutDec3(int32_t value, char* out);
  static void PutDec4(int32_t value, char* out);
  static void PutDec5(int32_t value, char* out);
  static void PutDec10(uint32_t value, char* out);  // "0000001606"
  // A UTF-8 text in the reply's code page (Latin-1): one byte per character, '?' for a
  // character outside it.
  static std::string ToReplyText(std::string_view utf8);
  // Copies the converted text to out, at most room bytes, without a terminator. Returns
  // the number of bytes copied + 1 (the place of the separator that follows).
  static uint16_t CopyStringToReply(std::string text, char* out, size_t room);
  // Places the texts from byte `at` of a reply of `size` bytes, each followed by ',' and
  // the last by ';' (texts that would not fit are cut). Returns the length up to and
  // including the ';'.
  static size_t PutTexts(char* reply, size_t size, size_t at, const std::vector<std::string>& texts);

  // ===== Request processing (CorvantaSockDispatch.cpp)
  // Dispatch stages 1 to 3 and the reply stage for one request buffer of kRequestSize
  // bytes of which length (at most kRequestSize - 1) were received; on the GUI thread.
  void ProcessRequest(const char* req, size_t length);
  // ProcessRequest with the replies collected instead of sent: the bytes the connection
  // thread sends for this request.
  std::string CollectReplies(const char* req, size_t length);
  // The bytes received for the request being processed (GUI thread).
  size_t RequestLength() const { return m_nRequestLength; }
  // How long the connection waits for the rest of a short data packet, in milliseconds
  // of the network (real time, as the socket's send timeout).
  static constexpr int kPacketRestMs = 2000;

  // ===== Multimeter commands (CorvantaSockMeter.cpp)
  void CommandConf(const char* req);
  void CommandStat(const char* req);  // "STAT?"
  void CommandCalc(const char* req);
  void CommandCal(const char* req);

  // ===== Production records (CorvantaSockProduction.cpp)
  void CommandSyss(const char* req);
  void CommandSysq(const char* req);
  void CommandModl(const char* req);
  void CommandPros(const char* req);
  void CommandProq(const char* req);
  void CommandDats(const char* req);
  void CommandDatq(const char* req);

  // ===== Production calibration commands (CorvantaSockProductionCal.cpp)
  void CommandAdcs(const char* req);
  void CommandSelf(const char* req);
  void CommandSelq(const char* req);
  void CommandSelp(const char* req);
  void CommandFlat(const char* req);
  void CommandFlas(const char* req);
  void CommandFile(const char* req);

  // ===== Channel and front-end commands (CorvantaSockChannel.cpp)
  void SetIfch(const char* req);
  void Set8370(const char* req);
  void ReplyIfch(const char* req);
  void Reply8370(const char* req);

  // ===== Horizontal, acquisition and measurement commands (CorvantaSockHorizontal.cpp)
  void SetMeas(const char* req);
  void SetTime(const char* req);
  void SetTemp(const char* req);
  void SetAcqu(const char* req);
  void ReplyMeas(const char* req);
  void ReplyTemp(const char* req);
  void ReplyTime(const char* req);
  void ReplyAcqu(const char* req);
  void ReplyFmea(const char* req);

  // ===== Trigger and run-control commands (CorvantaSockTrigger.cpp)
  void SetTrig(const char* req);
  void SetHoldoff(const char* req);
  void SetTrie(const char* req);
  void SetTrip(const char* req);
  void SetTrit(const char* req);
  void SetTrin(const char* req);
  void SetTric(const char* req);
  void SetTril(const char* req);
  void SetCrif(const char* req);
  void ReplyTrig(const char* req);
  void ReplyHoldoff(const char* req);
  void ReplyTrie(const char* req);
  void ReplyTrip(const char* req);
  void ReplyTrit(const char* req);
  void ReplyTrin(const char* req);
  void ReplyTric(const char* req);
  void ReplyTril(const char* req);
  void ReplyCrif(const char* req);

  // ===== Status report (CorvantaSockStatus.cpp)
  void ReplyStat(const char* req);

  // What the settings commands keep between requests: the measurement index of the last
  // MEAS set sentence with a valid index (-1 before one), the coded reply bytes sent
  // last (a stored value outside a code list repeats them), the status reply's last
  // trigger level. GUI thread.
  struct SettingsReplyMemory {
    int measureIndex = -1;
    uint8_t codes[24]{};
    int32_t statusLevel = 0;
  };
  SettingsReplyMemory m_settingsMemory;

  // ===== Calibration sentences (CorvantaSockCalibration.cpp)
  // Clears the calibration-finished flag; every set sentence does it first.
  void ClearCalibrationFinished();
  void SetCals(const char* req);
  void SetCali(const char* req);
  // The query sentence "CALI", answered before the reply stage.
  void QueryCali(const char* req);
  void ReplyCals(const char* req);
  // Answers only a set sentence (the query was answered by QueryCali).
  void ReplyCali(const char* req);

  // ===== Firmware and settings-file transfer (CorvantaSockTransfer.cpp)
  // Removes the chunk files (and their saves' temporaries) that earlier runs left in
  // "\Temp": a transfer that a power-off cut, or one joined before the reboot. The
  // server does it as it starts, before it takes a client.
  static void RemoveStaleTransferChunks();
  void SetFwst(const char* req);
  void SetFwup(const char* req);
  void SetFwnd(const char* req);
  void SetFwcc(const char* req);
  void SetLsst(const char* req);
  void SetLsup(const char* req);
  void SetLsnd(const char* req);
  void SetSvst(const char* req);
  void ReplyFwst(const char* req);
  void ReplyFwup(const char* req);
  void ReplyFwnd(const char* req);
  void ReplyFwcc(const char* req);
  void ReplyLsst(const char* req);
  void ReplyLsup(const char* req);
  void ReplyLsnd(const char* req);
  void ReplyRdvr(const char* req);
  void ReplySvst(const char* req);
  void ReplySvdn(const char* req);
  // The request size a data packet (FWUP, LSUP set sentence) of an open transfer must
  // have: the 11 header bytes and the data still due, at most 500 (none for the one
  // packet of a transfer of 0 bytes). 0 when the request is no such packet or the
  // transfer takes no further packet. GUI thread.
  size_t TransferPacketBytes(const char* req, size_t length) const;
  // One transfer's bookkeeping: the chunk being filled, the announced and the received
  // byte counts, the chunk buffer (null while no transfer is open), the digest of every
  // chunk written, which the join checks, and whether the transfer failed (its packets
  // and its end are refused until the next start).
  struct Transfer {
    int32_t m_nChunk = 0;
    int32_t m_nTotal = 0;
    int32_t m_nReceived = 0;
    std::unique_ptr<uint8_t[]> m_pBuffer;
    std::vector<std::array<uint8_t, 32>> m_Digests;
    bool m_bFailed = false;
  };
  // The record of the firmware and settings-file transfers (GUI thread, where the
  // requests run). m_bRefused tells the reply stage to answer the request being
  // processed with the failure acknowledgement. m_bRebootPending is set by an accepted
  // firmware end: the reboot is asked for, and transfer commands are refused until it ends
  // the program.
  struct RemoteTransferState {
    uint32_t m_nEnvFileSize = 0;  // the settings file's size as the last SVST reply measured it
    Transfer m_Env;
    Transfer m_Fw;
    bool m_bRefused = false;
    bool m_bRebootPending = false;
  };
  RemoteTransferState m_transfer;

  // ===== Key injection and waveform dumps (CorvantaSockKeys.cpp)
  void SetKeys(const char* req);
  void ReplyResc(const char* req);
  void ReplyWave(const char* req);
  void ReplyWav2(const char* req);
  void ReplyKeys(const char* req);
  // Fill a dump buffer with a trace's 16-bit values, most significant byte first: all
  // 12,000 points, every tenth point, or a logger graph array of 600 values.
  static void CopyScopeTrace(const uint16_t* trace, uint8_t* out);
  static void CopyScopeTraceDecimated(const uint16_t* trace, uint8_t* out);
  static void CopyLoggerTrace(const int16_t* columns, uint8_t* out);

  // ===== Fields
  // Socket of the most recently accepted client; 0 after construction.
  std::atomic<int32_t> m_sockClient{0};
  // Dump buffers of a waveform reply while it is built; null otherwise.
  uint8_t* m_pWaveCh1 = nullptr;
  uint8_t* m_pWaveCh2 = nullptr;
  uint8_t* m_pWaveMath = nullptr;
  uint8_t* m_pLogDataA = nullptr;
  uint8_t* m_pLogDataB = nullptr;

 private:
  // ===== Server and connections (CorvantaSock.cpp)
  void Start();
  void RemoteAcceptThread();
  void RecvPacket(int socket);
  // Ends the running connection thread: its socket is shut and the thread joined (the
  // thread closes its socket as it ends).
  void EndConnection();
  // Sends on one socket until all is sent or a send fails.
  static int32_t SendOn(int socket, const char* data, int32_t length);

  // ===== Waveform dumps (CorvantaSockKeys.cpp)
  uint8_t*& WaveField(int source);
  size_t BuildLoggerWave(std::vector<char>& reply);

  RemoteOptions m_options;
  int m_sockListen = -1;
  int m_nPort = 0;
  std::atomic<bool> m_bStopping{false};
  std::atomic<uint32_t> m_nRequestsServed{0};
  std::thread m_acceptThread;
  std::thread m_connectionThread;
  int m_connectionSocket = -1;  // the running connection's socket; under m_csSockets
  // The data packet's request size when the received bytes are a short one (asks the
  // GUI thread); 0 otherwise.
  size_t ShortPacketBytes(const char* request, size_t received);
  // Replies of the request being processed; the connection thread sends them.
  size_t m_nRequestLength = 0;  // GUI thread
  bool m_bCollecting = false;  // GUI thread
  std::string m_strReply;      // GUI thread while collecting
  // Held while a direct send uses m_sockClient and while a client socket is closed.
  std::mutex m_csSockets;
  // Signalled (under m_csSockets) when a connection has closed its socket.
  std::condition_variable m_connectionEnded;
};
