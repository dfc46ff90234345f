// The program's debug output: exception, info and register lines go to one sink.
// The sink is stderr by default, a file under the device root when asked, and a
// capture buffer while a test holds a DebugCapture. On stderr and in the file, a whole
// line written again and again appears once, then "(last line repeated N more times)"
// when the run ends (and every 10,000 repeats while it lasts); a capture keeps every
// line. Any thread may write.
#pragma once
#include <string>
#include <string_view>

namespace platform {

void DebugWrite(std::string_view text);
void DebugPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Sends debug output to a file under the device root (appending); false if it cannot be opened.
bool SetDebugFile(std::string_view devicePath);
void SetDebugToStderr();

// ".\SettingArchive" for ".../settings/SettingArchive.cpp".
std::string ModuleName(const char* sourceFile);

// "Exception / .\Module(line) / Class::Method\r\n"
void LogException(const char* sourceFile, int line, const char* where);
// "INFO / .\Module(line) / Class::Method / :event:\r\n"
void LogInfo(const char* sourceFile, int line, const char* where, std::string_view event);

// Collects every debug line written while it lives (nothing reaches stderr meanwhile).
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;
  std::string Text() const;
  void Clear();
  bool Contains(std::string_view fragment) const { return Text().find(fragment) != std::string::npos; }

 private:
  DebugCapture* m_previous;
  friend void DebugWrite(std::string_view);
  std::string m_text;
};

}  // namespace platform

// The source file a debug line names. A class spread over several area files names its
// module from each of them: their build defines QUORLIN_DEBUG_MODULE ("SettingArchive"
// for SettingArchiveTrigger.cpp; see quorlin_module_areas in cmake/Quorlin.cmake).
#ifdef QUORLIN_DEBUG_MODULE
#define QUORLIN_DEBUG_SOURCE QUORLIN_DEBUG_MODULE
#else
#define QUORLIN_DEBUG_SOURCE __FILE__
#endif

#define LOG_EXCEPTION(where) ::platform::LogException(QUORLIN_DEBUG_SOURCE, __LINE__, where)
#define LOG_INFO(where, event) ::platform::LogInfo(QUORLIN_DEBUG_SOURCE, __LINE__, where, event)
