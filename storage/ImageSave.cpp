#include "storage/ImageSave.h"

#include <mutex>

namespace {
std::mutex g_callsMutex;
std::string g_calls;  // placeholder: the record of the captures
}  // namespace

void CImageSave::Record(const char* name) {
  std::lock_guard lock(g_callsMutex);
  g_calls += name;
  g_calls += ";";
}

std::string CImageSave::Calls() const {
  std::lock_guard lock(g_callsMutex);
  return g_calls;
}

void CImageSave::ClearCalls() {
  std::lock_guard lock(g_callsMutex);
  g_calls.clear();
}

CImageSave& GetImageSave() {
  static CImageSave save;
  return save;
}
