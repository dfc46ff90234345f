/*
 * Copies a named image file into the store on a worker thread. One request sets the path, a second
 * checks the image and starts WriteImage, and a third hashes the finished store. The atomic
 * m_state links caller and worker: while it is Writing, a new start and the digest request are
 * both refused.
 */
#include "board/KernelWriter.h"

#include <cstring>
#include <vector>

#include "platform/Debug.h"
#include "platform/Digest.h"
#include "platform/Error.h"
#include "platform/Files.h"

namespace board {

namespace {

// Why an image can never be written, or null: it cannot be opened or holds nothing.
const char* ImageFault(const std::string& imagePath) {
  platform::File image;
  if (image.Open(imagePath, platform::kOpenRead) != platform::FileResult::Ok) return "it cannot be opened";
  return image.Size() <= 0 ? "it is empty" : nullptr;
}

}  // namespace

KernelWriter::KernelWriter(std::shared_ptr<Sequence> sequence, bool stall)
    : BoardDriver(std::move(sequence)), m_stall(stall) {}

// The worker uses this object's members, so it must end before they are destroyed.
KernelWriter::~KernelWriter() { Join(); }

void KernelWriter::Join() { m_thread.Join(); }

BOOL KernelWriter::Handle(DWORD code, std::span<const BYTE> in, void* out, DWORD outSize, DWORD* returned) {
  switch (code) {
    case kStoredDigest: {
      if (!out || outSize < kDigestBytes) return Refuse();
      const std::optional<platform::Sha256Digest> digest =
          m_state == State::Writing ? std::nullopt : platform::FileSha256(kStorePath);
      if (!digest) {
        platform::SetLastError(platform::ERROR_FILE_NOT_FOUND);
        return FALSE;
      }
      std::memcpy(out, digest->data(), kDigestBytes);
      if (returned) *returned = kDigestBytes;
      return TRUE;
    }
    case kSetFile: {
      if (in.empty() || in.size() > kMaxPathChars) return Refuse();
      const auto* chars = reinterpret_cast<const char*>(in.data());
      // The path ends at the first zero byte or at the end of the input, whichever comes first.
      m_imagePath.assign(chars, strnlen(chars, in.size()));
      return TRUE;
    }
    case kStart: {
      // The input is the address of the caller's window handle; its length is 0.
      if (!in.data() || m_imagePath.empty() || m_state == State::Writing) return Refuse();
      if (const char* fault = ImageFault(m_imagePath)) {
        platform::DebugPrintf("M2K0: image %s cannot be written: %s\r\n", m_imagePath.c_str(), fault);
        m_state = State::Failed;
        return Refuse();
      }
      platform::HWND window;
      // The span's length is 0, so the caller must guarantee that a whole handle lies at this
      // address.
      std::memcpy(&window, in.data(), sizeof window);
      // Set before the thread starts, so that no second start can slip in ahead of the worker. The
      // Join then only collects an earlier worker, which has already set its final state.
      m_state = State::Writing;
      m_thread.Join();
      // The worker gets its own copy of the path, so a later set-file request cannot change a
      // running write.
      m_thread.Start([this, path = m_imagePath, window] { WriteImage(path, window); });
      return TRUE;
    }
    default:
      return Refuse();
  }
}

void KernelWriter::WriteImage(std::string imagePath, platform::HWND window) {
  platform::File image;
  platform::ReplacingFile store;
  platform::CreateDirectory("\\Board");
  // The file is opened and measured again because it may have changed since the start request was
  // checked.
  if (image.Open(imagePath, platform::kOpenRead) != platform::FileResult::Ok ||
      store.Open(kStorePath) != platform::FileResult::Ok || image.Size() <= 0) {
    platform::DebugPrintf("M2K0: image %s cannot be written\r\n", imagePath.c_str());
    m_state = State::Failed;
    return;
  }
  const uint64_t bytes = static_cast<uint64_t>(image.Size());
  // Rounds up to whole sectors: 1,000 bytes count as 2.
  const auto total = static_cast<DWORD>((bytes + kSectorBytes - 1) / kSectorBytes);
  std::vector<BYTE> block(kBlockBytes);
  uint64_t stored = 0;
  while (stored < bytes) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, bytes - stored));
    if (image.Read(block.data(), want) != want || store->Write(block.data(), want) != want) break;
    stored += want;
    // Leaves before Commit and before the progress message, so an image of a single block stalls
    // without any report.
    if (m_stall && stored * 2 >= bytes) break;
    // Only the whole image, stored and flushed, reports completion.
    const bool last = stored == bytes;
    if (last && !store.Commit()) break;
    // Blocks before the last are full, so this division is exact: an image of 100,000 bytes has
    // 196 sectors and reports 128, then 196.
    const DWORD done = last ? total : static_cast<DWORD>(stored / kSectorBytes);
    platform::PostMessage(window, kProgressMessage, total, static_cast<platform::LPARAM>(done));
    if (last) {
      m_state = State::Done;
      return;
    }
  }
  m_state = State::Failed;
  platform::DebugPrintf("M2K0: write of %s stopped at byte %llu\r\n", imagePath.c_str(),
                                    static_cast<unsigned long long>(stored));
}

}  // namespace board
