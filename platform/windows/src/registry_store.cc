/*
 * Runs registry operations as SQL over SQLite, both for the process's shared registry.db and for
 * hive files opened by path. StoreOwner opens the shared store on demand and replaces it after a
 * machine change or a fork. Every connection passes through CreateSchema, which brings an empty
 * database to the current tables and first keys in one transaction. Lookups and changes go through
 * Prepare, which hands out cached statements that are reset when their Statement wrapper dies.
 * Changing methods open a Transaction that joins one already open, so a caller can group several
 * of them into a single commit.
 */
#include "registry_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "machine_state.h"
#include "wide_text.h"
#include "win32/machine.h"

namespace win32::detail::registry {
namespace {

// SQLite retries a held lock for up to ten seconds, then reports busy, which callers see as
// ERROR_BUSY.
constexpr int kBusyTimeoutMilliseconds = 10000;
// Compared with the database's user_version, which reads 0 in a database that has never been set
// up.
constexpr int kSchemaVersion = 1;
constexpr mode_t kPrivateFile = 0600;
// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;

// Counts nanoseconds since 1970 in units of 100 and shifts them to the 1601 epoch: one second
// after 1970 is 1000000000 / 100 = 10000000, giving 116444736010000000.
int64_t NowAsFileTime() {
  using namespace std::chrono;
  const auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  return kFileTimeUnixEpoch + since / 100;
}

// Writes and lookups must fold names the same way, because SQL then compares the stored folded
// column byte by byte.
std::string Folded(std::u16string_view name) {
  return text::ToUtf8(text::FoldCase(name));
}

LSTATUS StatusOf(int sqliteResult) {
  // The low byte is the primary result code; extended codes carry detail above it.
  // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY.
  switch (sqliteResult & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    case SQLITE_PERM:
    case SQLITE_READONLY:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_BADDB;
  }
}

}  // namespace

// One prepared statement, reset (and its bindings cleared) when the wrapper goes.
class Store::Statement {
 public:
  // Accepts null for a statement that failed to prepare; callers test the wrapper before they bind
  // or step.
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  ~Statement() {
    if (statement_) {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }
  }
  // A copy would reset the shared statement when it died, under the wrapper still using it.
  // Prepare can still return one by value, as it is built in place.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  explicit operator bool() const { return statement_ != nullptr; }
  Statement& Bind(int index, int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
  }
  Statement& Bind(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes. Callers pass temporaries such as Folded(name),
    // which are gone by the time Step runs.
    sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& BindBlob(int index, const uint8_t* data, size_t bytes) {
    static constexpr uint8_t kEmpty = 0;
    // A null pointer would bind SQL NULL, which the NOT NULL data column refuses. An empty value
    // therefore points at a dummy byte with length 0 and is stored as an empty blob.
    sqlite3_bind_blob64(statement_, index, bytes ? data : &kEmpty, bytes, SQLITE_TRANSIENT);
    return *this;
  }
  int Step() { return sqlite3_step(statement_); }
  int64_t Integer(int column) const { return sqlite3_column_int64(statement_, column); }
  std::u16string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text::ToUtf16(text ? std::string_view(text, sqlite3_column_bytes(statement_, column)) : "");
  }
  std::vector<uint8_t> Blob(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
    // SQLite returns a null pointer for a zero-length blob, so null here yields an empty vector.
    // The bytes are copied because the next step or reset invalidates them.
    return data ? std::vector<uint8_t>(data, data + sqlite3_column_bytes(statement_, column)) : std::vector<uint8_t>();
  }

 private:
  sqlite3_stmt* statement_;
};

// The process's store and what it was opened for.
class StoreOwner {
 public:
  static StoreOwner& Instance() {
    static auto* owner = new StoreOwner;  // used by threads that may outlive main
    return *owner;
  }

  // Returns a shared reference, so a caller still working with the old store keeps it open after a
  // replacement. A failed open leaves store_ null, and the next call tries again.
  std::shared_ptr<Store> Get(LSTATUS& status) {
    const std::lock_guard guard(lock_);
    // Read before opening: if the machine changes during Open, the older number is recorded and
    // the next call reopens.
    const uint64_t generation = MachineGeneration();
    if (store_ && (generation_ != generation || pid_ != getpid())) {
      // A forked child must not touch its parent's connection: SQLite's locks belong to the parent.
      if (pid_ != getpid()) new std::shared_ptr<Store>(std::move(store_));  // kept, never closed
      // Drops only the owner's reference after a machine change; after a fork the pointer has
      // already been moved away.
      store_.reset();
    }
    if (!store_) {
      status = Open();
      if (status != ERROR_SUCCESS) return nullptr;
      generation_ = generation;
      pid_ = getpid();
    }
    status = ERROR_SUCCESS;
    return store_;
  }

 private:
  LSTATUS Open() {
    const std::string path = (MachineFolder() / "registry.db").string();
    sqlite3* db = nullptr;
    const int opened =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (opened != SQLITE_OK) {
      // SQLite usually hands back a connection even when opening fails, and it has to be closed;
      // closing null does nothing.
      sqlite3_close(db);
      return StatusOf(opened);
    }
    ::chmod(path.c_str(), kPrivateFile);
    sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
    auto* store = new Store(db);
    // Neither the journal mode nor the synchronous level can be changed inside a transaction, so
    // both are set before CreateSchema begins one.
    LSTATUS status = store->Execute("PRAGMA journal_mode=WAL");
    // With WAL, NORMAL syncs less often: a power cut may lose the latest commits but does not
    // corrupt the database.
    if (status == ERROR_SUCCESS) status = store->Execute("PRAGMA synchronous=NORMAL");
    if (status == ERROR_SUCCESS) status = store->CreateSchema(true);
    if (status != ERROR_SUCCESS) {
      delete store;
      return status;
    }
    store_.reset(store);
    return ERROR_SUCCESS;
  }

  // Guards the three fields below, not the store's contents, which have Store::lock(). It is not
  // recursive and is held throughout Open.
  std::mutex lock_;
  std::shared_ptr<Store> store_;
  uint64_t generation_ = 0;
  pid_t pid_ = 0;
};

std::shared_ptr<Store> Store::Get(LSTATUS& status) {
  return StoreOwner::Instance().Get(status);
}

// Returns null exactly when status is a failure. Unlike StoreOwner::Open, it leaves the file's
// journal mode alone.
std::unique_ptr<Store> Store::OpenHiveFile(const std::string& path, bool create, LSTATUS& status) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  const int opened = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (opened != SQLITE_OK) {
    sqlite3_close(db);
    // Without SQLITE_OPEN_CREATE a missing file shows up as SQLITE_CANTOPEN, which is reported as
    // not found.
    status = (opened & 0xFF) == SQLITE_CANTOPEN ? ERROR_FILE_NOT_FOUND : StatusOf(opened);
    return nullptr;
  }
  ::chmod(path.c_str(), kPrivateFile);
  sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
  std::unique_ptr<Store> store(new Store(db));
  status = store->CreateSchema(false);
  KeyId root = 0;
  // CreateSchema makes the root only while it sets up an older version. A file already at the
  // current version may lack it and is then refused as a hive.
  if (status == ERROR_SUCCESS && store->Root(kHiveRoot, root) != ERROR_SUCCESS) status = ERROR_BADDB;
  if (status != ERROR_SUCCESS) return nullptr;
  return store;
}

// The key column is the primary key, so a second row for the same key fails.
LSTATUS Store::AddHive(KeyId key, const std::string& file) {
  auto statement = Prepare("INSERT INTO registry_hives (key, file) VALUES (?1, ?2)");
  if (!statement) return ERROR_BADDB;
  return StatusOf(statement.Bind(1, key).Bind(2, file).Step());
}

LSTATUS Store::HiveFile(KeyId key, std::string& file) {
  auto statement = Prepare("SELECT file FROM registry_hives WHERE key = ?1");
  if (!statement) return ERROR_BADDB;
  const int result = statement.Bind(1, key).Step();
  if (result == SQLITE_DONE) return ERROR_INVALID_PARAMETER;  // not a loaded hive
  if (result != SQLITE_ROW) return StatusOf(result);
  file = text::ToUtf8(statement.Text(0));
  return ERROR_SUCCESS;
}

// DeleteKey does not touch this table, so RegUnLoadKeyW calls both inside one transaction.
LSTATUS Store::RemoveHive(KeyId key) {
  auto statement = Prepare("DELETE FROM registry_hives WHERE key = ?1");
  if (!statement) return ERROR_BADDB;
  return StatusOf(statement.Bind(1, key).Step());
}

// Merges into the target: values of the same name are overwritten and others stay. Value order
// survives, but copied keys get new write times. The caller's Transaction on the target store
// makes the copy all or nothing.
LSTATUS CopyTree(Store& from, KeyId source, Store& to, KeyId target) {
  std::vector<StoredValue> values;
  if (const LSTATUS status = from.Values(source, values); status != ERROR_SUCCESS) return status;
  for (const StoredValue& value : values) {
    if (const LSTATUS status = to.WriteValue(target, value.name, value.type, value.data.data(), value.data.size());
        status != ERROR_SUCCESS)
      return status;
  }
  // The list is read completely before recursing. The recursion runs the same cached SELECT, which
  // would reset a half-read one.
  std::vector<StoredKey> children;
  if (const LSTATUS status = from.Children(source, children); status != ERROR_SUCCESS) return status;
  for (const StoredKey& child : children) {
    KeyId copy = 0;
    bool created = false;
    if (const LSTATUS status = to.CreateChild(target, child.name, copy, created); status != ERROR_SUCCESS)
      return status;
    if (const LSTATUS status = CopyTree(from, child.id, to, copy); status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

Store::~Store() {
  // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
  // ones.
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

// The cache is keyed by the pointer, not the text, so sql must be a string literal or otherwise
// live, unchanged, as long as the store. Two live wrappers for the same pointer would share one
// statement and disturb each other.
Store::Statement Store::Prepare(const char* sql) {
  auto it = statements_.find(sql);
  if (it == statements_.end()) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
      return Statement(nullptr);
    it = statements_.emplace(sql, statement).first;
  }
  return Statement(it->second);
}

LSTATUS Store::Execute(const char* sql) {
  return StatusOf(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

// Puts the tables, the first keys and the version into one transaction, so a failure or a killed
// process leaves none of them behind.
LSTATUS Store::CreateSchema(bool seed) {
  Transaction transaction(*this);
  if (transaction.status() != ERROR_SUCCESS) return transaction.status();
  // Added after the first machines were made: every open makes sure it is there.
  if (const LSTATUS status =
          Execute("CREATE TABLE IF NOT EXISTS registry_hives (key INTEGER PRIMARY KEY, file TEXT NOT NULL)");
      status != ERROR_SUCCESS)
    return status;
  auto version = Prepare("PRAGMA user_version");
  if (!version || version.Step() != SQLITE_ROW) return ERROR_BADDB;
  // When two processes open a new machine together, the second waits at BEGIN IMMEDIATE, then
  // reads version 1 here and does not seed again.
  if (version.Integer(0) >= kSchemaVersion) return transaction.Commit();

  static constexpr const char* kSchema[] = {
      "CREATE TABLE IF NOT EXISTS registry_keys ("
      "  id INTEGER PRIMARY KEY,"
      "  parent INTEGER NOT NULL,"
      "  name TEXT NOT NULL,"
      "  folded TEXT NOT NULL,"
      "  last_write INTEGER NOT NULL,"
      "  UNIQUE (parent, folded))",
      "CREATE TABLE IF NOT EXISTS registry_values ("
      "  key INTEGER NOT NULL REFERENCES registry_keys(id) ON DELETE CASCADE,"
      "  name TEXT NOT NULL,"
      "  folded TEXT NOT NULL,"
      "  type INTEGER NOT NULL,"
      "  data BLOB NOT NULL,"
      "  PRIMARY KEY (key, folded))",
  };
  for (const char* sql : kSchema) {
    if (const LSTATUS status = Execute(sql); status != ERROR_SUCCESS) return status;
  }
  if (seed) {
    // For the shared store this runs while StoreOwner holds its lock, so seeding must use the
    // Store it is given; calling Store::Get would deadlock.
    if (const LSTATUS status = SeedNewMachine(*this); status != ERROR_SUCCESS) return status;
  } else {
    KeyId root = 0;
    bool created = false;
    if (const LSTATUS status = CreateChild(0, kHiveRoot, root, created); status != ERROR_SUCCESS) return status;
  }
  // The version is a constant of ours, not input: PRAGMA takes no bound parameters.
  if (const LSTATUS status = Execute("PRAGMA user_version=1"); status != ERROR_SUCCESS) return status;
  static_assert(kSchemaVersion == 1, "the PRAGMA above writes the schema version");
  return transaction.Commit();
}

Store::Transaction::Transaction(Store& store) : store_(store) {
  // The depth falls in the destructor, not in Commit, so a transaction begun while a committed
  // outer one is still in scope counts as nested and issues no BEGIN.
  if (store_.transactionDepth_++ > 0) {
    status_ = ERROR_SUCCESS;  // nested: the outermost transaction commits
    return;
  }
  status_ = store_.Execute("BEGIN IMMEDIATE");
  open_ = status_ == ERROR_SUCCESS;
}

Store::Transaction::~Transaction() {
  // Only the outermost transaction can be open here. A nested one left uncommitted undoes nothing
  // itself; its caller must pass the failure on so that the outermost rolls back.
  if (open_) store_.Execute("ROLLBACK");
  --store_.transactionDepth_;
}

LSTATUS Store::Transaction::Commit() {
  // Covers nested transactions, a failed BEGIN and a repeated Commit, none of which may send
  // COMMIT.
  if (!open_) return status_;
  open_ = false;
  status_ = store_.Execute("COMMIT");
  // A failed COMMIT can leave SQLite's transaction open, and the next BEGIN would then fail.
  if (status_ != ERROR_SUCCESS) store_.Execute("ROLLBACK");
  return status_;
}

LSTATUS Store::Root(std::u16string_view name, KeyId& id) {
  return Child(0, name, id);
}

LSTATUS Store::Child(KeyId parent, std::u16string_view name, KeyId& id) {
  auto statement = Prepare("SELECT id FROM registry_keys WHERE parent = ?1 AND folded = ?2");
  if (!statement) return ERROR_BADDB;
  statement.Bind(1, parent).Bind(2, Folded(name));
  const int result = statement.Step();
  if (result == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (result != SQLITE_ROW) return StatusOf(result);
  id = statement.Integer(0);
  return ERROR_SUCCESS;
}

// Finds or inserts: an existing key keeps its spelling and answers with created false. The lookup
// and the insert are separate statements, so callers hold a Transaction; otherwise another process
// could insert the name between them and break the UNIQUE rule.
LSTATUS Store::CreateChild(KeyId parent, std::u16string_view name, KeyId& id, bool& created) {
  created = false;
  const LSTATUS found = Child(parent, name, id);
  if (found != ERROR_FILE_NOT_FOUND) return found;
  auto statement =
      Prepare("INSERT INTO registry_keys (parent, name, folded, last_write) VALUES (?1, ?2, ?3, ?4) RETURNING id");
  if (!statement) return ERROR_BADDB;
  statement.Bind(1, parent).Bind(2, text::ToUtf8(name)).Bind(3, Folded(name)).Bind(4, NowAsFileTime());
  const int result = statement.Step();
  if (result != SQLITE_ROW) return StatusOf(result);
  id = statement.Integer(0);
  created = true;
  return ERROR_SUCCESS;
}

bool Store::Exists(KeyId id) {
  // Id 0 is the parent of the roots and has no row of its own.
  if (id == 0) return false;
  auto statement = Prepare("SELECT 1 FROM registry_keys WHERE id = ?1");
  return statement && statement.Bind(1, id).Step() == SQLITE_ROW;
}

// Leaves value unchanged on failure. The name returned is the stored spelling, not the one asked
// for.
LSTATUS Store::ReadValue(KeyId key, std::u16string_view name, StoredValue& value) {
  auto statement = Prepare("SELECT name, type, data FROM registry_values WHERE key = ?1 AND folded = ?2");
  if (!statement) return ERROR_BADDB;
  statement.Bind(1, key).Bind(2, Folded(name));
  const int result = statement.Step();
  if (result == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (result != SQLITE_ROW) return StatusOf(result);
  value.name = statement.Text(0);
  value.type = static_cast<DWORD>(statement.Integer(1));
  value.data = statement.Blob(2);
  return ERROR_SUCCESS;
}

LSTATUS Store::Touch(KeyId key) {
  auto statement = Prepare("UPDATE registry_keys SET last_write = ?2 WHERE id = ?1");
  if (!statement) return ERROR_BADDB;
  return StatusOf(statement.Bind(1, key).Bind(2, NowAsFileTime()).Step());
}

// Overwriting updates the row in place, keeping its position and first spelling: setting "Path"
// and then "PATH" leaves one value, "Path", with the newer type and data.
LSTATUS Store::WriteValue(KeyId key, std::u16string_view name, DWORD type, const uint8_t* data, size_t bytes) {
  Transaction transaction(*this);
  if (transaction.status() != ERROR_SUCCESS) return transaction.status();
  auto statement = Prepare(
      "INSERT INTO registry_values (key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT (key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  if (!statement) return ERROR_BADDB;
  statement.Bind(1, key).Bind(2, text::ToUtf8(name)).Bind(3, Folded(name)).Bind(4, static_cast<int64_t>(type));
  statement.BindBlob(5, data, bytes);
  if (const LSTATUS status = StatusOf(statement.Step()); status != ERROR_SUCCESS) return status;
  if (const LSTATUS status = Touch(key); status != ERROR_SUCCESS) return status;
  return transaction.Commit();
}

LSTATUS Store::DeleteValue(KeyId key, std::u16string_view name) {
  Transaction transaction(*this);
  if (transaction.status() != ERROR_SUCCESS) return transaction.status();
  auto statement = Prepare("DELETE FROM registry_values WHERE key = ?1 AND folded = ?2");
  if (!statement) return ERROR_BADDB;
  if (const LSTATUS status = StatusOf(statement.Bind(1, key).Bind(2, Folded(name)).Step()); status != ERROR_SUCCESS)
    return status;
  // sqlite3_changes counts the rows of the latest change, so it must be read before Touch runs its
  // UPDATE.
  if (sqlite3_changes(db_) == 0) return ERROR_FILE_NOT_FOUND;
  if (const LSTATUS status = Touch(key); status != ERROR_SUCCESS) return status;
  return transaction.Commit();
}

LSTATUS Store::Children(KeyId key, std::vector<StoredKey>& children) {
  auto statement = Prepare("SELECT id, name FROM registry_keys WHERE parent = ?1 ORDER BY folded");
  if (!statement) return ERROR_BADDB;
  statement.Bind(1, key);
  children.clear();
  int result;
  while ((result = statement.Step()) == SQLITE_ROW) children.push_back({statement.Integer(0), statement.Text(1)});
  return StatusOf(result);
}

LSTATUS Store::Values(KeyId key, std::vector<StoredValue>& values) {
  // New rows get a rowid above the existing ones, which makes this the order of first setting.
  auto statement = Prepare("SELECT name, type, data FROM registry_values WHERE key = ?1 ORDER BY rowid");
  if (!statement) return ERROR_BADDB;
  statement.Bind(1, key);
  values.clear();
  int result;
  while ((result = statement.Step()) == SQLITE_ROW)
    values.push_back({statement.Text(0), static_cast<DWORD>(statement.Integer(1)), statement.Blob(2)});
  // SQLITE_DONE maps to success; after a failure the vector may hold only part of the values.
  return StatusOf(result);
}

LSTATUS Store::LastWrite(KeyId key, int64_t& fileTime) {
  auto statement = Prepare("SELECT last_write FROM registry_keys WHERE id = ?1");
  if (!statement) return ERROR_BADDB;
  const int result = statement.Bind(1, key).Step();
  // A handle can outlive its key, so a missing row is reported as a deleted key rather than as not
  // found.
  if (result == SQLITE_DONE) return ERROR_KEY_DELETED;
  if (result != SQLITE_ROW) return StatusOf(result);
  fileTime = statement.Integer(0);
  return ERROR_SUCCESS;
}

// Succeeds even when no such key exists. Id 0 must not be passed, since every root lies below it.
LSTATUS Store::DeleteKey(KeyId key) {
  Transaction transaction(*this);
  if (transaction.status() != ERROR_SUCCESS) return transaction.status();
  // The key and all below it, found by a recursive query; values go with their keys.
  auto values = Prepare(
      "WITH RECURSIVE doomed(id) AS (SELECT ?1 UNION ALL "
      "SELECT k.id FROM registry_keys k JOIN doomed d ON k.parent = d.id) "
      "DELETE FROM registry_values WHERE key IN (SELECT id FROM doomed)");
  if (!values) return ERROR_BADDB;
  if (const LSTATUS status = StatusOf(values.Bind(1, key).Step()); status != ERROR_SUCCESS) return status;
  auto keys = Prepare(
      "WITH RECURSIVE doomed(id) AS (SELECT ?1 UNION ALL "
      "SELECT k.id FROM registry_keys k JOIN doomed d ON k.parent = d.id) "
      "DELETE FROM registry_keys WHERE id IN (SELECT id FROM doomed)");
  if (!keys) return ERROR_BADDB;
  if (const LSTATUS status = StatusOf(keys.Bind(1, key).Step()); status != ERROR_SUCCESS) return status;
  return transaction.Commit();
}

}  // namespace win32::detail::registry
