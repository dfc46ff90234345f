// The remote-control server.
#pragma once

// placeholder: the server that the main frame creates; it listens on nothing until the
// remote-control server is built.
class CCorvantaSock {
 public:
  // placeholder: the client socket stays 0 and no listening socket is made.
  CCorvantaSock() = default;
  int m_nClientSocket = 0;
};
