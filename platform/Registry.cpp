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
  std::string path;  // as opened, separators made "\\"
};

namespace {

constexpr const char* kStoreFile = kRegistryStoreFile;
// Where a store that cannot be read is kept aside: the first free of these names.
constexpr const char* kAsideFormat = "\\Windows\\Registry.unreadable-%d.dat";
constexpr int kMaxAsideNames = 100;

// A key path as the store keeps it: "/" taken for "\\", no "\\" at the end.
std::string KeyPath(std::string_view path) {
  std::string key(path);
  std::replace(key.begin(), key.end(), '/', '\\');
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

// What a key path or value name is found by: names that differ only in ASCII case are one.
std::string Folded(std::string_view name) { return ToLowerAscii(name); }

// A key path or value name that the store can hold: UTF-8 text without control
// characters (the store's separators among them).
bool IsStoreText(std::string_view text) {
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  return std::none_of(text.begin(), text.end(), control) && Utf16ToUtf8(Utf8ToUtf16(text)) == text;
}

// A key path that names a key: store text with more than separators.
bool IsKeyPath(std::string_view path) { return IsStoreText(path) && !KeyPath(path).empty(); }

struct Value {
  std::string name;  // as first written
  DWORD type = REG_BINARY;
  std::string data;
};

struct Key {
  std::string path;                     // as first written
  std::map<std::string, Value> values;  // by folded name
};

std::string Hex(const std::string& data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(data.size() * 2);
  for (unsigned char c : data) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

// All keys and values of the current device root; reloaded when the root changes.
struct Store {
  std::mutex mutex;
  std::filesystem::path loadedRoot;
  std::map<std::string, Key> keys;  // by folded path
  bool keepFile = false;  // the store could not be read nor kept aside: never replace it

  void LoadLocked() {
    if (loadedRoot == DeviceRoot()) return;
    loadedRoot = DeviceRoot();
    keys.clear();
    keepFile = false;
    std::string text;
    const FileResult read = ReadFileBytes(kStoreFile, text, kMaxRegistryBytes);
    if (read != FileResult::Ok) {
      // No store yet (or no root at all) is no failure: the defaults apply.
      DeviceLocation store;
      if (LocateDevicePath(kStoreFile, store) == FileResult::Ok && store.exists) KeepAsideLocked(FileResultText(read));
      return;
    }
    RegistryText parsed = ParseRegistryText(text);
    for (RegistryEntry& entry : parsed.entries) {
      Key& key = KeyLocked(entry.key);
      if (entry.hasValue) SetLocked(key, entry.name, Value{entry.name, entry.type, std::move(entry.data)});
    }
    if (parsed.badLine) KeepAsideLocked(Format("damaged: line %zu is no entry", parsed.badLine));
  }

  Key* FindLocked(std::string_view path) {
    const auto key = keys.find(Folded(KeyPath(path)));
    return key == keys.end() ? nullptr : &key->second;
  }

  // The key of that path, made (with the path's case) when missing.
  Key& KeyLocked(std::string_view path) {
    Key& key = keys[Folded(KeyPath(path))];
    if (key.path.empty()) key.path = KeyPath(path);
    return key;
  }

  // Sets a value; one that is there keeps the case of its name.
  static void SetLocked(Key& key, const std::string& name, Value value) {
    auto [slot, added] = key.values.try_emplace(Folded(name), std::move(value));
    if (!added) slot->second = Value{slot->second.name, value.type, std::move(value.data)};
  }

  // A store that cannot be read whole (too large, not a file, damaged) is never
  // overwritten: its bytes are kept aside under a name of its own, and the program runs
  // on what could be read of it and the defaults, which replace it right away. The copy
  // is whole on the medium before the store is replaced, so a cut at any point leaves
  // the old store or the new one under its name.
  void KeepAsideLocked(const std::string& why) {
    for (int n = 1; n <= kMaxAsideNames; ++n) {
      const std::string aside = Format(kAsideFormat, n);
      if (NameTaken(aside)) continue;
      if (CopyAside(aside) != FileResult::Ok) break;
      const LONG saved = SaveLocked();
      DebugPrintf("Registry: %s cannot be read (%s); kept as %s, the entries that could be read and the defaults "
                  "apply%s\r\n",
                  kStoreFile, why.c_str(), aside.c_str(), saved == ERROR_SUCCESS ? "" : " (not saved yet)");
      return;
    }
    keepFile = true;
    DebugPrintf("Registry: %s cannot be read (%s) nor kept aside; the defaults apply and nothing is saved\r\n",
                kStoreFile, why.c_str());
  }

  // A file is copied aside and stays until it is replaced; what is no file (a folder)
  // moves aside itself, which loses nothing of it. A link is left alone.
  static FileResult CopyAside(const std::string& aside) {
    DeviceLocation store;
    if (FileResult r = LocateDevicePath(kStoreFile, store, PathUse::kChange); r != FileResult::Ok) return r;
    return S_ISREG(store.stat.st_mode) ? CopyFile(kStoreFile, aside, true) : MoveFile(kStoreFile, aside);
  }

  std::string TextLocked() const {
    std::string text;
    for (const auto& [folded, key] : keys) {
      if (key.values.empty()) text += key.path + '\n';
      for (const auto& [name, value] : key.values)
        text += Format("%s\t%s\t%u\t%s\n", key.path.c_str(), value.name.c_str(), value.type, Hex(value.data).c_str());
    }
    return text;
  }

  // The store is replaced whole: a failed save keeps the old one and leaves no temporary.
  // A store the reader would refuse for its length is not written.
  LONG SaveLocked() {
    if (keepFile) return ERROR_WRITE_FAULT;
    const std::string text = TextLocked();
    if (text.size() > kMaxRegistryBytes) return ERROR_NOT_ENOUGH_MEMORY;
    CreateDirectory("\\Windows");
    return ReplaceFileBytes(kStoreFile, text) == FileResult::Ok ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
  }

  // Makes a change and saves it. A change that is not saved (it would take the store past
  // its length, or the store cannot be written) is undone, so that the next save of
  // another change does not write it after all.
  template <class Change>
  LONG ChangeLocked(Change change) {
    std::map<std::string, Key> before = keys;
    change();
    const LONG saved = SaveLocked();
    if (saved != ERROR_SUCCESS) keys = std::move(before);
    return saved;
  }
};

Store& TheStore() {
  static Store store;
  return store;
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
  if (!IsKeyPath(key)) return std::nullopt;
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
  if (!key || !IsKeyPath(keyPath)) return ERROR_INVALID_PARAMETER;
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  store.LoadLocked();
  if (!store.FindLocked(keyPath)) {
    if (!create) return ERROR_FILE_NOT_FOUND;
    if (LONG r = store.ChangeLocked([&] { store.KeyLocked(keyPath); }); r != ERROR_SUCCESS) return r;
  }
  *key = new RegKey{KeyPath(keyPath)};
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
  return store.ChangeLocked([&] {
    Store::SetLocked(store.KeyLocked(key->path), name, Value{name, type, std::string(static_cast<const char*>(data), size)});
  });
}

LONG RegQueryValue(HKEY key, const std::string& name, DWORD* type, void* data, DWORD* size) {
  if (!key) return ERROR_INVALID_HANDLE;
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  store.LoadLocked();
  const Key* k = store.FindLocked(key->path);
  if (!k) return ERROR_FILE_NOT_FOUND;
  const auto v = k->values.find(Folded(name));
  if (v == k->values.end()) return ERROR_FILE_NOT_FOUND;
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
  Key* k = store.FindLocked(key->path);
  if (!k || !k->values.contains(Folded(name))) return ERROR_FILE_NOT_FOUND;
  return store.ChangeLocked([&] { k->values.erase(Folded(name)); });
}

}  // namespace platform
