#include "platform/Debug.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/Files.h"
#include "platform/Text.h"

namespace platform {
namespace {

struct Sink {
  std::mutex mutex;
  std::FILE* file = nullptr;
  DebugCapture* capture = nullptr;
};

Sink& TheSink() {
  static Sink sink;
  return sink;
}

}  // namespace

void DebugWrite(std::string_view text) {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  if (sink.capture) {
    sink.capture->m_text.append(text);
    return;
  }
  std::FILE* out = sink.file ? sink.file : stderr;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

void DebugPrintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = VFormat(fmt, args);
  va_end(args);
  DebugWrite(text);
}

bool SetDebugFile(std::string_view devicePath) {
  FileResult result;
  const int fd = OpenDeviceFile(devicePath, O_WRONLY | O_CREAT | O_APPEND, result);
  if (fd < 0) return false;
  std::FILE* file = ::fdopen(fd, "ab");
  if (!file) {
    ::close(fd);
    return false;
  }
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  if (sink.file) std::fclose(sink.file);
  sink.file = file;
  return true;
}

void SetDebugToStderr() {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  if (sink.file) std::fclose(sink.file);
  sink.file = nullptr;
}

std::string ModuleName(const char* sourceFile) {
  std::string_view path(sourceFile);
  size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  size_t dot = path.rfind('.');
  if (dot != std::string_view::npos) path = path.substr(0, dot);
  return ".\\" + std::string(path);
}

void LogException(const char* sourceFile, int line, const char* where) {
  DebugPrintf("Exception / %s(%d) / %s\r\n", ModuleName(sourceFile).c_str(), line, where);
}

void LogInfo(const char* sourceFile, int line, const char* where, std::string_view event) {
  DebugPrintf("INFO / %s(%d) / %s / :%.*s:\r\n", ModuleName(sourceFile).c_str(), line, where,
              static_cast<int>(event.size()), event.data());
}

DebugCapture::DebugCapture() {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  m_previous = sink.capture;
  sink.capture = this;
}

DebugCapture::~DebugCapture() {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  sink.capture = m_previous;
}

std::string DebugCapture::Text() const {
  std::lock_guard lock(TheSink().mutex);
  return m_text;
}

void DebugCapture::Clear() {
  std::lock_guard lock(TheSink().mutex);
  m_text.clear();
}

}  // namespace platform
