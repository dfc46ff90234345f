#include "platform/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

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
      if (LocateDevicePath(kStoreFile, store) == FileResult::Ok && store.exists) KeepAsideLocked(read);
      return;
    }
    for (RegistryEntry& entry : ParseRegistryText(text)) {
      auto& values = keys[entry.key];
      if (entry.hasValue) values[entry.name] = Value{entry.type, std::move(entry.data)};
    }
  }

  // A store that cannot be read (too large, not a file) is never overwritten: it moves
  // aside under a name of its own and the program runs on the defaults, which a new
  // store then keeps.
  void KeepAsideLocked(FileResult why) {
    for (int n = 1; n <= kMaxAsideNames; ++n) {
      const std::string aside = Format(kAsideFormat, n);
      if (NameTaken(aside)) continue;
      if (MoveFile(kStoreFile, aside) == FileResult::Ok) {
        DebugPrintf("Registry: %s cannot be read (%s); kept as %s, the defaults apply\r\n", kStoreFile,
                    FileResultText(why), aside.c_str());
        return;
      }
      break;
    }
    keepFile = true;
    DebugPrintf("Registry: %s cannot be read (%s) nor kept aside; the defaults apply and nothing is saved\r\n",
                kStoreFile, FileResultText(why));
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

LONG OpenKey(const std::string& keyPath, HKEY* key, bool create) {
  if (!key || keyPath.find_first_of("\t\r\n") != std::string::npos) return ERROR_INVALID_PARAMETER;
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

std::vector<RegistryEntry> ParseRegistryText(std::string_view text) {
  std::vector<RegistryEntry> entries;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t t1 = line.find('\t');
    if (t1 == std::string_view::npos) {
      if (!line.empty()) entries.push_back({std::string(line), "", 0, "", false});
      continue;
    }
    const size_t t2 = line.find('\t', t1 + 1), t3 = t2 == std::string_view::npos ? t2 : line.find('\t', t2 + 1);
    if (t3 == std::string_view::npos) continue;
    RegistryEntry entry{std::string(line.substr(0, t1)), std::string(line.substr(t1 + 1, t2 - t1 - 1)), 0, "", true};
    entry.type = static_cast<DWORD>(std::strtoul(std::string(line.substr(t2 + 1, t3 - t2 - 1)).c_str(), nullptr, 10));
    for (size_t i = t3 + 1; i + 1 < line.size(); i += 2)
      entry.data += static_cast<char>(std::strtoul(std::string(line.substr(i, 2)).c_str(), nullptr, 16));
    entries.push_back(std::move(entry));
  }
  return entries;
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
  if ((!data && size) || name.find_first_of("\t\r\n") != std::string::npos) return ERROR_INVALID_PARAMETER;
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
