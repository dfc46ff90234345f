/*
 * Computes SHA-256 through OpenSSL's EVP calls, in one go for a file or a memory block, or piece
 * by piece with Sha256Stream. The one-go functions hand Digest a reader, which is given an update
 * callback and returns false to abandon the digest.
 */
#include "platform/Digest.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/Files.h"

namespace platform {

namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Feeds the reader's chunks to one digest; nullopt on any failure.
template <class Reader>
std::optional<Sha256Digest> Digest(Reader&& read) {
  const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  const auto update = [&](const void* data, size_t size) {
    return EVP_DigestUpdate(context.get(), data, size) == 1;
  };
  if (!read(update)) return std::nullopt;
  Sha256Digest digest{};
  unsigned length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) return std::nullopt;
  return digest;
}

}  // namespace

std::optional<Sha256Digest> FileSha256(std::string_view devicePath, int* readError) {
  if (readError) *readError = 0;
  File file;
  if (file.Open(devicePath, kOpenRead) != FileResult::Ok) return std::nullopt;
  // Taken before reading, so that a file that grows or shrinks meanwhile fails the comparison with
  // total.
  const int64_t size = file.Size();
  return Digest([&](const auto& update) {
    char buffer[4096];
    int64_t total = 0;
    for (size_t read; (read = file.Read(buffer, sizeof buffer)) > 0; total += static_cast<int64_t>(read))
      if (!update(buffer, read)) return false;
    // Read returning 0 ends the loop at the end of the file and on an error alike, so the error is
    // asked for separately.
    if (readError) *readError = file.ReadError();
    return total == size && file.ReadError() == 0;
  });
}

Sha256Digest Sha256(std::string_view data) {
  return Digest([&](const auto& update) { return update(data.data(), data.size()); }).value_or(Sha256Digest{});
}

// Defined here because the header only forward-declares the context type.
void Sha256Stream::ContextFree::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

Sha256Stream::Sha256Stream() : m_context(EVP_MD_CTX_new()) {
  // A failed start is not reported here; it stays in m_failed, makes Update do nothing, and comes
  // out as nullopt from Finish.
  m_failed = !m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1;
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::Update(const void* data, size_t size) {
  if (!m_failed && EVP_DigestUpdate(m_context.get(), data, size) != 1) m_failed = true;
}

std::optional<Sha256Digest> Sha256Stream::Finish() {
  Sha256Digest digest{};
  unsigned length = 0;
  const bool whole = !m_failed && EVP_DigestFinal_ex(m_context.get(), digest.data(), &length) == 1 &&
                     length == digest.size();
  // Set only after the result is worked out: it closes the stream, so later updates are ignored
  // and a second Finish gives nullopt.
  m_failed = true;
  if (!whole) return std::nullopt;
  return digest;
}

}  // namespace platform
