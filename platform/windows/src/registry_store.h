#pragma once
// The registry's storage: one SQLite database (registry.db) in the machine's folder, shared by every process of the
// machine. Keys form a tree of rows (roots have parent 0) and are found by their case-folded names; values belong to
// a key and keep the order in which they were first set. WAL journaling and a busy timeout make it safe against a
// killed writer and against writers in other processes; every statement binds its parameters.
// One store per process, reopened when the machine changes or the process forked. Callers hold lock() around every
// use, and a Transaction around every change that takes more than one statement.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "win32/types.h"

namespace win32::detail::registry {

using KeyId = int64_t;

struct StoredValue {
  std::u16string name;
  DWORD type = 0;
  std::vector<uint8_t> data;
};

struct StoredKey {
  KeyId id = 0;
  std::u16string name;
};

class Store {
 public:
  // The store of the current machine, opened (and on a new machine filled with its first keys) on first use; null
  // with `status` set when the database cannot be opened.
  static std::shared_ptr<Store> Get(LSTATUS& status);
  // A hive file: a database of the same form whose tree hangs below its root key "HIVE"; made when missing and
  // `create` is set.
  static std::unique_ptr<Store> OpenHiveFile(const std::string& path, bool create, LSTATUS& status);

  std::recursive_mutex& lock() { return lock_; }

  // Each answers ERROR_SUCCESS or a failure status; lookups answer ERROR_FILE_NOT_FOUND for what is not there.
  LSTATUS Root(std::u16string_view name, KeyId& id);
  LSTATUS Child(KeyId parent, std::u16string_view name, KeyId& id);
  LSTATUS CreateChild(KeyId parent, std::u16string_view name, KeyId& id, bool& created);
  bool Exists(KeyId id);
  LSTATUS ReadValue(KeyId key, std::u16string_view name, StoredValue& value);
  LSTATUS WriteValue(KeyId key, std::u16string_view name, DWORD type, const uint8_t* data, size_t bytes);
  LSTATUS DeleteValue(KeyId key, std::u16string_view name);
  LSTATUS Children(KeyId key, std::vector<StoredKey>& children);
  LSTATUS Values(KeyId key, std::vector<StoredValue>& values);
  LSTATUS LastWrite(KeyId key, int64_t& fileTime);
  // Removes the key, its values and everything below it.
  LSTATUS DeleteKey(KeyId key);

  // Hives loaded into the registry: the key they were loaded at and their file.
  LSTATUS AddHive(KeyId key, const std::string& file);
  LSTATUS HiveFile(KeyId key, std::string& file);
  LSTATUS RemoveHive(KeyId key);

  // BEGIN IMMEDIATE: takes the write lock at once, so that two processes never deadlock on an upgrade.
  class Transaction {
   public:
    explicit Transaction(Store& store);
    ~Transaction();  // rolls back unless committed
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    LSTATUS status() const { return status_; }
    LSTATUS Commit();

   private:
    Store& store_;
    LSTATUS status_;
    bool open_ = false;
  };

  ~Store();

 private:
  explicit Store(sqlite3* db) : db_(db) {}
  class Statement;
  Statement Prepare(const char* sql);
  LSTATUS Execute(const char* sql);
  LSTATUS CreateSchema(bool seed);
  LSTATUS Touch(KeyId key);

  sqlite3* db_;
  std::recursive_mutex lock_;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
  int transactionDepth_ = 0;
  friend class StoreOwner;
};

inline constexpr char16_t kHiveRoot[] = u"HIVE";

// Copies the values and sub-keys of one key into another, which may be in another store.
LSTATUS CopyTree(Store& from, KeyId source, Store& to, KeyId target);

// The store of the current machine, held and locked for the length of one registry call. A test that moves to
// another machine meanwhile does not take the store from under the call.
class StoreSession {
 public:
  StoreSession() : store_(Store::Get(status_)) {
    if (store_) guard_ = std::unique_lock(store_->lock());
  }
  LSTATUS status() const { return status_; }
  Store& store() { return *store_; }

 private:
  LSTATUS status_ = ERROR_SUCCESS;
  std::shared_ptr<Store> store_;
  std::unique_lock<std::recursive_mutex> guard_;  // released before the store goes
};

// Fills a new machine's registry: the roots and the keys that describe a current Windows. Runs inside the
// transaction that creates the schema.
LSTATUS SeedNewMachine(Store& store);

}  // namespace win32::detail::registry
