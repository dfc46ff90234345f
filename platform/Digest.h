// SHA-256 digests of device files, through OpenSSL's libcrypto: the update preparation
// checks each copy against its source with them.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

struct evp_md_ctx_st;

namespace platform {

using Sha256Digest = std::array<uint8_t, 32>;

// The digest of a device file's contents; nullopt when it cannot be read whole (readError,
// where given, then holds the errno of the read that failed, or 0 where none did: the file
// could not be opened, or its size changed while it was read).
std::optional<Sha256Digest> FileSha256(std::string_view devicePath, int* readError = nullptr);
// The digest of bytes in memory.
Sha256Digest Sha256(std::string_view data);

// A digest fed a block at a time, as the bytes pass (a copy hashes what it copies).
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void Update(const void* data, size_t size);
  // The digest of every byte fed; nullopt when a step failed. Ends the stream.
  std::optional<Sha256Digest> Finish();

 private:
  struct ContextFree {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, ContextFree> m_context;
  bool m_failed = false;
};

}  // namespace platform
