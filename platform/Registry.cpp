#include "platform/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace platform {

struct RegKey {
  std::string path;  // lower-case key path
};

namespace {

constexpr const char* kStoreFile = "\\Windows\\Registry.dat";
// Far above what the program's few keys take: a longer store is not one of ours.
constexpr uint64_t kMaxStoreBytes = 1 << 20;
// Where a store that cannot be read is kept aside: the first free of these names.
constexpr const char* kAsideFormat = "\\Windows\\Registry.unreadable-%d.dat";
constexpr int kMaxAsideNames = 100;

struct Value {
  DWORD type = REG_BINARY;
  std::string data;
};

// All keys and values of the current device root; reloaded when the root changes.
struct Store {
  std::mutex mutex;
  std::filesystem::path loadedRoot;
  std::map<std::string, std::map<std::string, Value>> keys;  // key path -> lower-case name -> value
  bool keepFile = false;  // the store could not be read nor kept aside: never replace it

  std::string Hex(const std::string& data) {
    std::string out;
    for (unsigned char c : data) out += Format("%02X", c);
    return out;
  }

  void LoadLocked() {
    if (loadedRoot == DeviceRoot()) return;
    loadedRoot = DeviceRoot();
    keys.clear();
    keepFile = false;
    std::string text;
    const FileResult read = ReadFileBytes(kStoreFile, text, kMaxStoreBytes);
    if (read != FileResult::Ok) {
      // No store yet (or no root at all) is no failure: the defaults apply.
      DeviceLocation store;
      if (LocateDevicePath(kStoreFile, store) == FileResult::Ok && store.exists) KeepAsideLocked(FileResultText(read));
      return;
    }
    RegistryText parsed = ParseRegistryText(text);
    for (RegistryEntry& entry : parsed.entries) {
      auto& values = keys[entry.key];
      if (entry.hasValue) values[entry.name] = Value{entry.type, std::move(entry.data)};
    }
    if (parsed.badLine) KeepAsideLocked(Format("damaged: line %zu is no entry", parsed.badLine));
  }

  // A store that cannot be read whole (too large, not a file, damaged) is never
  // overwritten: it moves aside under a name of its own and the program runs on what
  // could be read of it and the defaults, which a new store then keeps.
  void KeepAsideLocked(const std::string& why) {
    for (int n = 1; n <= kMaxAsideNames; ++n) {
      const std::string aside = Format(kAsideFormat, n);
      if (NameTaken(aside)) continue;
      if (MoveFile(kStoreFile, aside) == FileResult::Ok) {
        DebugPrintf("Registry: %s cannot be read (%s); kept as %s, the defaults apply\r\n", kStoreFile, why.c_str(),
                    aside.c_str());
        return;
      }
      break;
    }
    keepFile = true;
    DebugPrintf("Registry: %s cannot be read (%s) nor kept aside; the defaults apply and nothing is saved\r\n",
                kStoreFile, why.c_str());
  }

  // The store is replaced whole: a failed save keeps the old one and leaves no temporary.
  LONG SaveLocked() {
    if (keepFile) return ERROR_WRITE_FAULT;
    CreateDirectory("\\Windows");
    ReplacingFile file;
    if (file.Open(kStoreFile) != FileResult::Ok) return ERROR_WRITE_FAULT;
    for (const auto& [key, values] : keys) {
      if (values.empty()) file->Printf("%s\n", key.c_str());
      for (const auto& [name, value] : values)
        file->Printf("%s\t%s\t%u\t%s\n", key.c_str(), name.c_str(), value.type, Hex(value.data).c_str());
    }
    return file.Commit() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

std::string KeyName(const std::string& path) {
  std::string key = ToLowerAscii(path);
  for (char& c : key)
    if (c == '/') c = '\\';
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

// A key path or value name that the store can hold: UTF-8 text without control
// characters (the store's separators among them).
bool IsStoreText(std::string_view text) {
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  return std::none_of(text.begin(), text.end(), control) && Utf16ToUtf8(Utf8ToUtf16(text)) == text;
}

bool IsDigits(std::string_view text, std::string_view digits) {
  return !text.empty() && text.find_first_not_of(digits) == std::string_view::npos;
}

// One line of the store as an entry; nullopt when it is not one.
std::optional<RegistryEntry> ParseRegistryLine(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  const std::string_view key = fields[0];
  if (key.empty() || !IsStoreText(key)) return std::nullopt;
  if (fields.size() == 1) return RegistryEntry{std::string(key), "", 0, "", false};
  if (fields.size() != 4 || !IsStoreText(fields[1])) return std::nullopt;
  const std::string_view type = fields[2], hex = fields[3];
  if (!IsDigits(type, "0123456789") || type.size() > 10 || (!hex.empty() && !IsDigits(hex, "0123456789ABCDEFabcdef")) ||
      hex.size() % 2)
    return std::nullopt;
  const unsigned long long typeValue = std::strtoull(std::string(type).c_str(), nullptr, 10);
  if (typeValue > UINT32_MAX) return std::nullopt;
  RegistryEntry entry{std::string(key), std::string(fields[1]), static_cast<DWORD>(typeValue), "", true};
  for (size_t i = 0; i < hex.size(); i += 2)
    entry.data += static_cast<char>(std::strtoul(std::string(hex.substr(i, 2)).c_str(), nullptr, 16));
  return entry;
}

LONG OpenKey(const std::string& keyPath, HKEY* key, bool create) {
  if (!key || !IsStoreText(keyPath)) return ERROR_INVALID_PARAMETER;
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  store.LoadLocked();
  std::string name = KeyName(keyPath);
  if (!store.keys.count(name)) {
    if (!create) return ERROR_FILE_NOT_FOUND;
    store.keys[name];
    if (LONG r = store.SaveLocked(); r != ERROR_SUCCESS) return r;
  }
  *key = new RegKey{name};
  return ERROR_SUCCESS;
}

}  // namespace

RegistryText ParseRegistryText(std::string_view text) {
  RegistryText parsed;
  for (size_t number = 1; !text.empty(); ++number) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::optional<RegistryEntry> entry = ParseRegistryLine(line)) parsed.entries.push_back(std::move(*entry));
    else if (!parsed.badLine) parsed.badLine = number;
  }
  return parsed;
}

LONG RegCreateKey(const std::string& keyPath, HKEY* key) { return OpenKey(keyPath, key, true); }
LONG RegOpenKey(const std::string& keyPath, HKEY* key) { return OpenKey(keyPath, key, false); }

LONG RegCloseKey(HKEY key) {
  if (!key) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}

LONG RegSetValue(HKEY key, const std::string& name, DWORD type, const void* data, DWORD size) {
  if (!key) return ERROR_INVALID_HANDLE;
  if ((!data && size) || !IsStoreText(name)) return ERROR_INVALID_PARAMETER;
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  store.LoadLocked();
  store.keys[key->path][ToLowerAscii(name)] = Value{type, std::string(static_cast<const char*>(data), size)};
  return store.SaveLocked();
}

LONG RegQueryValue(HKEY key, const std::string& name, DWORD* type, void* data, DWORD* size) {
  if (!key) return ERROR_INVALID_HANDLE;
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  store.LoadLocked();
  auto k = store.keys.find(key->path);
  if (k == store.keys.end()) return ERROR_FILE_NOT_FOUND;
  auto v = k->second.find(ToLowerAscii(name));
  if (v == k->second.end()) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->second.type;
  const auto length = static_cast<DWORD>(v->second.data.size());
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  const DWORD capacity = *size;
  *size = length;
  if (!data) return ERROR_SUCCESS;
  if (capacity < length) return ERROR_MORE_DATA;
  std::memcpy(data, v->second.data.data(), length);
  return ERROR_SUCCESS;
}

LONG RegSetString(HKEY key, const std::string& name, const std::string& value) {
  return RegSetValue(key, name, REG_SZ, value.data(), static_cast<DWORD>(value.size()));
}

LONG RegQueryString(HKEY key, const std::string& name, std::string& value) {
  DWORD type = 0, size = 0;
  if (LONG r = RegQueryValue(key, name, &type, nullptr, &size); r != ERROR_SUCCESS) return r;
  value.resize(size);
  return RegQueryValue(key, name, &type, value.data(), &size);
}

LONG RegDeleteValue(HKEY key, const std::string& name) {
  if (!key) return ERROR_INVALID_HANDLE;
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  store.LoadLocked();
  if (!store.keys[key->path].erase(ToLowerAscii(name))) return ERROR_FILE_NOT_FOUND;
  return store.SaveLocked();
}

}  // namespace platform
