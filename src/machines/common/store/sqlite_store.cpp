/*
 * Keeps a registry-like tree of keys and typed values in one SQLite file. Opening checks the file,
 * connects, checks the contents and, for a writer, turns on write-ahead logging, in that order.
 * Key and value calls fold names to upper case, look a key up by its whole folded path and run
 * statements cached by slot. Changes go between Begin and End, apart from DeleteValue, which is a
 * single statement; Transaction raises depth_ so that calls made inside it join the outer
 * transaction. Failures leave their text in error_, while sqliteFailed_, innerFailed_ and stalled_
 * steer reporting, rollback and waiting.
 */
#include "common/store/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

namespace kestrone {

namespace {

// CreateAside writes this into meta and CheckContents demands an exact match, so a changed string
// makes existing stores be refused. It is pasted into SQL between single quotes and must not
// contain one.
constexpr const char* kFormat = "kestrone-registry-1";
// KeyPathProblem and SplitPath both enforce this and the depth limit; a change to the rules in one
// has to be made in the other.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxKeyDepth = 512;  // the registry's own limit

// keys.path holds the full folded path, so a key is found with one lookup on its unique index
// instead of a walk from the root. Root keys have a NULL parent. The keys_parent index serves the
// sorted listing in EnumSubKey, and UNIQUE(key, fold) is the conflict target that SetValue's
// upsert names.
constexpr const char* kSchema = R"sql(
CREATE TABLE meta(k TEXT PRIMARY KEY, v TEXT NOT NULL);
CREATE TABLE keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER REFERENCES keys(id),
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  path TEXT NOT NULL UNIQUE);
CREATE INDEX keys_parent ON keys(parent, fold);
CREATE TABLE vals(
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL REFERENCES keys(id),
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, fold));
)sql";

// Indexes into stmts_. A slot stands for one fixed SQL text, because Prepare ignores the text once
// the slot is filled; a new query needs a slot of its own.
enum Slot {
    kFindKey,
    kInsertKey,
    kGetValue,
    kSetValue,
    kDeleteValue,
    kEnumKey,
    kEnumValue,
    kListValues,
    kDeleteTreeValues,
    kDeleteTreeKeys,
};

}  // namespace

// Gives the reason a path is refused, or an empty string for a good one. One trailing backslash is
// dropped first, so "A\B\" passes as "A\B", but "A\B\\" still ends in an empty name and is
// refused. An empty path is good and means the root itself.
std::string KeyPathProblem(std::string_view path) {
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    if (path.empty()) return {};
    size_t depth = 0;
    for (size_t start = 0;;) {
        const size_t end = path.find('\\', start);
        const size_t len = (end == std::string_view::npos ? path.size() : end) - start;
        if (len == 0)
            return "the key path has an empty name (two backslashes in a row, or one at the start)";
        if (len > kMaxKeyName) return "a key name in the path is longer than 255 characters";
        if (++depth > kMaxKeyDepth) return "the key path is more than 512 keys deep";
        if (end == std::string_view::npos) return {};
        start = end + 1;
    }
}

namespace {

// Applies the same rules as KeyPathProblem but yields the names. The parts are views into the
// caller's text, which must outlive them, and `parts` must come in empty because its size serves
// as the depth count.
bool SplitPath(std::string_view path, std::vector<std::string_view>* parts) {
    // A single trailing separator is tolerated, as the registry does.
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    // No parts and true: the path names the root key.
    if (path.empty()) return true;
    size_t start = 0;
    while (true) {
        size_t end = path.find('\\', start);
        std::string_view part = path.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // The depth is tested before the push, so 512 names are accepted and the 513th is refused.
        if (part.empty() || part.size() > kMaxKeyName || parts->size() >= kMaxKeyDepth)
            return false;
        parts->push_back(part);
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

}  // namespace

// Meant for a path that has already been refused; for a good one the text would end after the
// colon with no reason.
std::string BadKeyPath(HKEY root, std::string_view path) {
    if (RootName(root).empty()) return "invalid key path: unknown root key";
    return "invalid key path: " + KeyPathProblem(path);
}

// Folds ASCII letters alone and leaves other bytes as they are, whatever the locale. The results
// are stored in the fold and path columns, so a different folding would no longer find keys and
// values already written.
std::string FoldName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Builds the lookup key for keys.path: "Software\Acme\" becomes the root's name followed by
// "\SOFTWARE\ACME". An empty result means a bad root or path, which is unambiguous because a good
// one starts with a non-empty root name. The root's name goes in unfolded, just as CreateAside
// stores it.
std::string FoldedKeyPath(HKEY root, std::string_view path) {
    std::vector<std::string_view> parts;
    std::string_view rootName = RootName(root);
    if (rootName.empty() || !SplitPath(path, &parts)) return {};
    std::string out(rootName);
    for (auto p : parts) {
        out += '\\';
        out += FoldName(p);
    }
    return out;
}

namespace {

// One use of a prepared statement: its binds, steps and columns, then at the end of the
// scope a reset (of a cached statement, so no read lock outlives the call) or a finalize
// (of one prepared for this use alone). Bound text and blobs must outlive the use.
class Statement {
public:
    // A cached statement; null when preparing it failed.
    explicit Statement(sqlite3_stmt* cached) : s_(cached) {}
    // One of its own; null when it cannot be prepared.
    Statement(sqlite3* db, const char* sql) : owned_(true) {
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) {
            // Finalizing a null statement does nothing, so this holds whether or not SQLite left
            // one behind.
            sqlite3_finalize(s_);
            s_ = nullptr;
        }
    }
    // A copy would reset or finalize the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() {
        if (owned_)
            sqlite3_finalize(s_);
        else if (s_)
            sqlite3_reset(s_);
    }
    explicit operator bool() const { return s_ != nullptr; }

    void BindText(int index, std::string_view text) {
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying. Callers therefore
        // declare their folded strings before the Statement, so that these are destroyed after it.
        sqlite3_bind_text(s_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    void BindInt(int index, int64_t value) { sqlite3_bind_int64(s_, index, value); }
    void BindBlob(int index, const void* data, size_t size) {
        sqlite3_bind_blob(s_, index, data, static_cast<int>(size), SQLITE_STATIC);
    }
    int Step() { return sqlite3_step(s_); }

    int64_t Int(int column) const { return sqlite3_column_int64(s_, column); }
    // The column's text with its length (and any zero byte in it).
    std::string Text(int column) const {
        // The text is fetched before the byte count, since fetching may convert the value and
        // change its length.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, column));
        const int n = sqlite3_column_bytes(s_, column);
        return p ? std::string(p, static_cast<size_t>(n)) : std::string();
    }
    // The column's text up to its first zero byte.
    std::string CString(int column) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, column));
        return p ? std::string(p) : std::string();
    }
    // A value stored as its type in `column` and its data in the next.
    RegValue Value(int column) const {
        RegValue v;
        v.type = static_cast<uint32_t>(sqlite3_column_int64(s_, column));
        // SQLite returns a null pointer for a zero-length blob, so an empty value comes back with
        // its type and no data.
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s_, column + 1));
        const int n = sqlite3_column_bytes(s_, column + 1);
        if (p && n > 0) v.data.assign(p, p + n);
        return v;
    }

private:
    sqlite3_stmt* s_ = nullptr;
    bool owned_ = false;
};

// "/a/b.db" gives "/a", "/b.db" gives "/", and a bare "b.db" gives "." for the current folder.
std::string FolderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

// Words for a failure that a full disk caused, or empty: SQLite itself says only "disk I/O
// error" when it cannot make the files that writing needs.
std::string NoSpaceNote(const std::string& file, int systemErrno) {
    // Either sign is enough: the error number SQLite kept from the system, or a file system with
    // no blocks left for ordinary users. The second covers failures where that number says
    // something else.
    const std::string folder = FolderOf(file);
    struct statvfs fs {};
    const bool none = ::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0;
    if (systemErrno != ENOSPC && systemErrno != EDQUOT && !none) return {};
    return " (the disk holding " + folder +
           " is full: " + std::strerror(systemErrno == EDQUOT ? EDQUOT : ENOSPC) + ")";
}

// The permission bits count even for the superuser: a store or folder someone made
// read-only stays as it is.
bool Writable(const std::string& path) {
    struct stat st {};
    // access() grants the superuser writing regardless of the mode, so the test for at least one
    // write bit is what holds root back.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 &&
           ::access(path.c_str(), W_OK) == 0;
}

// Builds a new, empty store beside `file` and links it into place. A link never replaces
// what is there, so a file that appeared meanwhile (or was there all along) is kept.
bool CreateAside(const std::string& file, std::string* why) {
    // The process id and a random number keep two programs that start together from building in
    // the same temporary file. It lies in the same folder as the target because a hard link cannot
    // cross file systems.
    std::random_device rd;
    const std::string tmp =
        file + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
    // O_EXCL and O_NOFOLLOW insist on a fresh file rather than an existing one or a symbolic link,
    // and 0600 keeps the store to its owner. SQLite then opens that file by name, without a create
    // flag.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = std::string("cannot be created: ") + std::strerror(errno);
        return false;
    }
    ::close(fd);
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                              nullptr) == SQLITE_OK;
    if (ok) {
        // Tables, format mark and root keys go in as one transaction.
        std::string sql = std::string("BEGIN;") + kSchema + "INSERT INTO meta VALUES('format','" +
                          kFormat + "');";
        // The roots must exist from the start: EnsureKey creates the keys below a root but reports
        // a missing root as a failure.
        for (HKEY root : kStoreRoots) {
            const std::string name(RootName(root));
            sql += "INSERT INTO keys(parent,name,fold,path) VALUES(NULL,'" + name + "','" + name +
                   "','" + name + "');";
        }
        sql += "COMMIT;";
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    if (!ok)
        *why = std::string("cannot be created: ") + (db ? sqlite3_errmsg(db) : "out of memory");
    // Closed after the message is read, as the text belongs to the connection, and before the
    // link, so that the finished file is what appears under the real name.
    sqlite3_close(db);
    // EEXIST counts as success: another program put its store there first, and the caller goes on
    // to check that one. The temporary name is removed in either case.
    if (ok && ::link(tmp.c_str(), file.c_str()) != 0 && errno != EEXIST) {
        *why = std::string("cannot be created: ") + std::strerror(errno);
        ok = false;
    }
    ::unlink(tmp.c_str());
    return ok;
}

// "file:" name for SQLite, so a folder that nobody may write to can still be read.
std::string ImmutableUri(const std::string& file) {
    // Bytes outside the listed set are percent-encoded, since a "?" or "#" in the name would end
    // the path part. "/data/my store" becomes "file:/data/my%20store?immutable=1". With immutable
    // set, SQLite takes no locks and looks for no journal, so it needs nothing from the folder.
    std::string uri = "file:";
    for (unsigned char c : file) {
        if (std::isalnum(c) || std::strchr("/._-~", c)) {
            uri += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri + "?immutable=1";
}

int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Lets a check set its reason and return false in one statement.
bool Why(std::string* why, std::string text) {
    *why = std::move(text);
    return false;
}

// Whether the file can be opened in `mode` as far as the file system tells (making a new
// store when it is missing and may be created); else why not.
bool CheckFile(const std::string& file, SqliteStore::Mode mode, std::string* why) {
    // The checks run from the most basic to those a writer alone needs, so the first message names
    // the real obstacle. A missing file is created in CreateIfMissing mode only, and is then
    // examined like one that was there before.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        if (errno != ENOENT) return Why(why, std::strerror(errno));
        if (mode != SqliteStore::Mode::CreateIfMissing) return Why(why, "no such file");
        if (!Writable(FolderOf(file)))
            return Why(why,
                       "cannot be created: its folder " + FolderOf(file) + " cannot be written");
        if (!CreateAside(file, why)) return false;
        // The first stat failed and left nothing usable in st; this one also covers a file that
        // another program linked in first.
        if (::stat(file.c_str(), &st) != 0) return Why(why, std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) return Why(why, "not a regular file");
    if (::access(file.c_str(), R_OK) != 0) return Why(why, "cannot be read (permission denied)");
    // SQLite would accept a zero-byte file as a valid empty database, so it has to be caught here.
    if (st.st_size == 0)
        return Why(why,
                   "is empty (0 bytes), not a Kestrone system store; remove it to start a new one");
    if (mode == SqliteStore::Mode::ReadOnly) return true;
    if (!Writable(file))
        return Why(why, "cannot be written (permission denied); settings could not be saved");
    if (!Writable(FolderOf(file)))
        return Why(why, "its folder " + FolderOf(file) +
                            " cannot be written (permission denied); the store keeps its journal "
                            "there");
    return true;
}

// A reader that may write opens as a writer that never does: SQLite then removes its
// journal files when it closes, where a read-only connection would leave them behind.
// One that may not write reads the file as it lies, unless a journal shows a change not
// yet folded into the file (an empty one, as a failed open on a full disk leaves, holds
// none).
bool Connect(const std::string& file, bool readOnly, bool mayWrite, sqlite3** db,
             std::string* why) {
    // Three outcomes: a writer, or a reader that may write, gets READWRITE; a reader that may not
    // write gets the immutable view when the -wal file is missing or empty; with a non-empty -wal
    // it gets a plain READONLY connection, because the immutable view would miss the changes held
    // there.
    struct stat journal {};
    const bool asItLies = readOnly && !mayWrite &&
                          (::stat((file + "-wal").c_str(), &journal) != 0 || journal.st_size == 0);
    const std::string name = asItLies ? ImmutableUri(file) : file;
    const int flags = asItLies                ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI
                      : readOnly && !mayWrite ? SQLITE_OPEN_READONLY
                                              : SQLITE_OPEN_READWRITE;
    *db = nullptr;
    // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use one
    // store at the same time.
    const int rc = sqlite3_open_v2(name.c_str(), db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) return true;
    *why = *db ? sqlite3_errmsg(*db) + NoSpaceNote(file, sqlite3_system_errno(*db))
               : sqlite3_errstr(rc);
    // SQLite usually hands back a handle even when opening fails, and that handle must be closed.
    // Clearing *db afterwards tells OpenAs that there is no connection to question.
    sqlite3_close(*db);
    *db = nullptr;
    return false;
}

// Reading the schema reads the header: a foreign or damaged file shows here, before
// anything could be written to it.
bool CheckContents(sqlite3* db, std::string* why) {
    {
        Statement tables(db, "SELECT count(*) FROM sqlite_master");
        if (!tables || tables.Step() != SQLITE_ROW) return Why(why, sqlite3_errmsg(db));
        // A valid SQLite file without any tables.
        if (tables.Int(0) == 0) return Why(why, "not a Kestrone system store");
    }
    std::string found;
    {
        Statement format(db, "SELECT v FROM meta WHERE k='format'");
        if (format) {
            const int step = format.Step();
            if (step == SQLITE_ROW)
                found = format.CString(0);
            else if (step != SQLITE_DONE)
                return Why(why, "damaged (" + std::string(sqlite3_errmsg(db)) + ")");
        } else if ((sqlite3_extended_errcode(db) & 0xff) != SQLITE_ERROR) {
            // Anything but "no such table".
            return Why(why, "damaged (" + std::string(sqlite3_errmsg(db)) + ")");
        }
    }
    if (found != kFormat) return Why(why, "not a Kestrone system store");
    // Goes through the whole file, so opening takes longer as the store grows. The first row is
    // either "ok" or the first fault found.
    Statement check(db, "PRAGMA quick_check");
    if (!check || check.Step() != SQLITE_ROW) return Why(why, sqlite3_errmsg(db));
    const std::string verdict = check.CString(0);
    if (verdict != "ok") return Why(why, "damaged (" + verdict + ")");
    return true;
}

// Only a store known to be ours is switched to write-ahead logging. One that another
// program keeps locked is said now, not discovered call by call.
bool StartWriting(const std::string& file, sqlite3* db, int busyTimeoutMs, std::string* why) {
    // Evaluated at the point of failure, while the connection still holds the message and system
    // error of the call that failed.
    auto failed = [&] {
        return Why(why, sqlite3_errmsg(db) + NoSpaceNote(file, sqlite3_system_errno(db)));
    };
    // The mode is recorded in the file itself and stays for later connections. With
    // synchronous=NORMAL, a power cut may lose the latest commits but does not corrupt a
    // write-ahead store.
    if (Exec(db, "PRAGMA journal_mode=WAL") != SQLITE_OK) return failed();
    if (Exec(db, "PRAGMA synchronous=NORMAL") != SQLITE_OK) return failed();
    // Takes the write lock as a trial and gives it straight back. The busy handler must already be
    // installed, or a lock held for a moment would fail the open at once.
    if (Exec(db, "BEGIN IMMEDIATE") != SQLITE_OK) {
        // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, masks
        // to 5, which is SQLITE_BUSY.
        const bool busy = (sqlite3_extended_errcode(db) & 0xff) == SQLITE_BUSY;
        if (!busy) return failed();
        return Why(why,
                   "locked by another program (waited " + std::to_string(busyTimeoutMs) + " ms)");
    }
    Exec(db, "ROLLBACK");
    return true;
}

}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& file, Mode mode,
                                               std::string* error, int busyTimeoutMs) {
    return OpenAs(file, mode, error, busyTimeoutMs, false);
}

// Tries a normal open first and falls back to a read-only one when a writer cannot be had. The
// store then carries the reason in watchReason_, and LeaveReadOnly uses that to try for a writer
// again at the next change.
std::unique_ptr<SqliteStore> SqliteStore::OpenForWatching(const std::string& file, Mode mode,
                                                          std::string* error, int busyTimeoutMs) {
    std::string why;
    if (auto store = OpenAs(file, mode, &why, busyTimeoutMs, false)) return store;
    if (mode == Mode::ReadOnly) {
        if (error) *error = why;
        return nullptr;
    }
    // Read without touching the folder: a full disk has no room for the journal files that
    // reading a write-ahead store otherwise makes.
    std::string readWhy;
    auto store = OpenAs(file, Mode::ReadOnly, &readWhy, busyTimeoutMs, true);
    if (!store) {
        // The first reason is reported, as it says why the mode asked for failed; the one from the
        // fallback is dropped.
        if (error) *error = why;
        return nullptr;
    }
    store->watchReason_ = why;
    return store;
}

// Swaps a watching store's connection for a writing one. True means that nothing stands in the way
// of going on, not that the store is writable: a store opened as ReadOnly has no watchReason_ and
// gets true as well. Inside a transaction nothing is swapped, because the transaction belongs to
// the current connection.
bool SqliteStore::LeaveReadOnly() {
    if (watchReason_.empty() || depth_ > 0) return true;
    std::string why;
    auto writer =
        OpenAs(file_, Mode::OpenExisting, &why, reopenStalled_ ? 0 : busyTimeoutMs_, false);
    if (!writer) {
        reopenStalled_ = true;
        error_ = why;
        // Keeps the store in its watching state, now with the latest reason, so the next change
        // tries again.
        watchReason_ = why;
        sqliteFailed_ = true;
        WriteFailed();
        return false;
    }
    // Cached statements belong to the old connection, and sqlite3_close refuses to close while any
    // are left. Prepare makes them anew on the new one.
    for (sqlite3_stmt*& s : stmts_) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    sqlite3_close(db_);
    db_ = writer->db_;
    // Ownership has moved; without this the writer's destructor would close the connection now in
    // use here.
    writer->db_ = nullptr;
    // OpenAs registered the handler with the temporary writer, which is gone once this returns, so
    // it must point to this store instead.
    sqlite3_busy_handler(db_, &SqliteStore::OnBusy, this);
    readOnly_ = false;
    watchReason_.clear();
    return true;
}

std::unique_ptr<SqliteStore> SqliteStore::OpenAs(const std::string& file, Mode mode,
                                                 std::string* error, int busyTimeoutMs,
                                                 bool untouched) {
    std::string why;
    sqlite3* db = nullptr;
    // Reads the error from db while it is still open: after Connect the store owns the connection
    // and closes it when the caller returns. The search for " is full" avoids adding the note
    // twice.
    auto fail = [&] {
        const int code = db ? sqlite3_extended_errcode(db) & 0xff : SQLITE_OK;
        if ((code == SQLITE_IOERR || code == SQLITE_FULL || code == SQLITE_CANTOPEN) &&
            why.find(" is full") == std::string::npos)
            why += NoSpaceNote(file, sqlite3_system_errno(db));
        if (error) *error = "system store " + file + ": " + why;
        return nullptr;
    };
    const bool readOnly = mode == Mode::ReadOnly;
    if (!CheckFile(file, mode, &why)) return fail();
    // Also worked out for readers, since it decides how Connect opens the file. `untouched` forces
    // false, so a watching store makes no journal files even where the permissions would allow
    // them.
    const bool mayWrite = !untouched && Writable(file) && Writable(FolderOf(file));
    if (!Connect(file, readOnly, mayWrite, &db, &why)) return fail();
    std::unique_ptr<SqliteStore> store(new SqliteStore(db, file));
    store->busyTimeoutMs_ = busyTimeoutMs;
    store->readOnly_ = readOnly;
    sqlite3_extended_result_codes(db, 1);
    // Installed before the first read, as even the content check can meet a lock held by another
    // program.
    sqlite3_busy_handler(db, &SqliteStore::OnBusy, store.get());

    if (!CheckContents(db, &why)) return fail();
    if (readOnly) {
        // This reader was opened READWRITE so that SQLite can tidy its journal; query_only is what
        // keeps it from changing data.
        if (mayWrite && Exec(db, "PRAGMA query_only=1") != SQLITE_OK) {
            why = sqlite3_errmsg(db);
            return fail();
        }
        return store;
    }
    if (!StartWriting(file, db, busyTimeoutMs, &why)) return fail();
    return store;
}

// SQLite calls this while a lock is held elsewhere: 1 means try again, 0 means give up with
// SQLITE_BUSY. Attempt 0 starts the clock for a new wait.
int SqliteStore::OnBusy(void* self, int attempt) {
    auto* store = static_cast<SqliteStore*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) store->busySince_ = now;
    // Once a call has ended busy, later waits are cut to 100 ms until a change is saved: a timeout
    // of 5000 becomes 100, one of 50 stays 50. This keeps a long lock from stalling call after
    // call.
    const int limit =
        store->stalled_ ? std::min(store->busyTimeoutMs_, 100) : store->busyTimeoutMs_;
    if (now - store->busySince_ >= std::chrono::milliseconds(limit)) return 0;
    // Short, jittered waits: the long back-off of the default handler lets writers that keep
    // coming take the lock again and again before a waiting one.
    store->jitter_ = store->jitter_ * 1103515245u + 12345u;
    // Sleeps from 200 to 1999 microseconds; the higher bits are used because the low ones of such
    // a generator repeat quickly.
    std::this_thread::sleep_for(std::chrono::microseconds(200 + (store->jitter_ >> 16) % 1800));
    return 1;
}

// Reports the first failure of a run and stays quiet until WriteSaved ends it, so a full disk does
// not produce a message for every change. The run is marked even when no report_ is set.
void SqliteStore::WriteFailed() {
    if (!reported_ && report_) report_(error_ + "; the change was not saved");
    reported_ = true;
}

void SqliteStore::WriteSaved() {
    reported_ = false;
    stalled_ = false;
}

SqliteStore::SqliteStore(sqlite3* db, std::string file) : db_(db), file_(std::move(file)) {}

SqliteStore::~SqliteStore() {
    // Statements must go before the connection, which would otherwise refuse to close.
    for (sqlite3_stmt* s : stmts_) sqlite3_finalize(s);
    sqlite3_close(db_);
}

// Returns the slot's statement ready for new binds, or null with the error recorded. A slot can
// serve one use at a time: asking again while a Statement still steps through it would restart
// that query.
sqlite3_stmt* SqliteStore::Prepare(int slot, const char* sql) {
    sqlite3_stmt*& s = stmts_[slot];
    if (!s) {
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
            s = nullptr;
            Fail("prepare");
            return nullptr;
        }
    } else {
        sqlite3_reset(s);
        // The old binds point to strings of an earlier call that no longer exist.
        sqlite3_clear_bindings(s);
    }
    return s;
}

// For failures raised by SQLite. Call it before anything else touches the connection, because the
// message is the one of the latest call. Within a transaction it also sets innerFailed_, so the
// whole transaction rolls back even if its body ignores the false result.
bool SqliteStore::Fail(const char* what) {
    const int code = sqlite3_extended_errcode(db_) & 0xff;
    error_ = "system store " + file_ + ": " + what + ": " + sqlite3_errmsg(db_) +
             (code == SQLITE_IOERR || code == SQLITE_CANTOPEN
                  ? NoSpaceNote(file_, sqlite3_system_errno(db_))
                  : std::string());
    sqliteFailed_ = true;
    if ((sqlite3_extended_errcode(db_) & 0xff) == SQLITE_BUSY) stalled_ = true;
    if (depth_ > 0) innerFailed_ = true;
    return false;
}

// The argument's type picks the overload: a std::string comes here, where neither SQLite's message
// nor sqliteFailed_ is involved. An enclosing transaction is still doomed.
bool SqliteStore::Fail(const std::string& what) {
    error_ = "system store " + file_ + ": " + what;
    if (depth_ > 0) innerFailed_ = true;
    return false;
}

// For an ordinary "not there" answer: the text is kept, but innerFailed_ is untouched, so a
// transaction may delete something absent and still commit.
bool SqliteStore::Refuse(const char* what) {
    error_ = "system store " + file_ + ": " + what;
    return false;
}

// Opens a transaction unless Transaction already holds one. It leaves depth_ alone, so a single
// call between Begin and End still counts as depth 0 and its End commits.
bool SqliteStore::Begin(bool write) {
    if (depth_ > 0) return true;
    sqliteFailed_ = false;
    if (write && !LeaveReadOnly()) return false;
    // A reading store holds a plain read transaction, so an export sees one moment.
    write = write && !readOnly_;
    // IMMEDIATE takes the write lock at the start, where the busy handler can wait for it, rather
    // than at the first change in the middle of the work.
    int rc = sqlite3_exec(db_, write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    Fail("begin");
    if (write) WriteFailed();
    return false;
}

// Inside a Transaction this neither commits nor rolls back; it notes a failure and leaves the
// decision to the outermost End. At depth 0 it returns true only when the commit succeeded.
bool SqliteStore::End(bool ok) {
    if (depth_ > 0) {
        if (!ok) innerFailed_ = true;
        return ok;
    }
    if (ok) {
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
            WriteSaved();
            return true;
        }
        Fail("commit");
    }
    // Also needed after a failed COMMIT, which can leave the transaction open. error_ already
    // holds its text, so this call cannot overwrite the reason.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // A refused argument such as a bad path is the caller's matter and is not reported as an
    // unsaved change.
    if (sqliteFailed_) WriteFailed();
    return false;
}

// Returns the id, 0 when there is no such key, or -1 after a failure that has been recorded.
// Callers must keep the last two apart.
int64_t SqliteStore::FindKey(const std::string& folded) {
    Statement s(Prepare(kFindKey, "SELECT id FROM keys WHERE path=?1"));
    if (!s) return -1;
    s.BindText(1, folded);
    int rc = s.Step();
    if (rc == SQLITE_ROW) return s.Int(0);
    if (rc == SQLITE_DONE) return 0;
    Fail("find key");
    return -1;
}

// Walks down from the root and creates what is missing: for "Software\Acme" it looks up the root,
// then "...\SOFTWARE", then "...\SOFTWARE\ACME". An existing key keeps the spelling it was created
// with. It must run inside a write transaction, or a failure halfway would leave part of the chain
// behind.
int64_t SqliteStore::EnsureKey(HKEY root, std::string_view path) {
    std::vector<std::string_view> parts;
    if (RootName(root).empty() || !SplitPath(path, &parts)) {
        Fail(BadKeyPath(root, path));
        return -1;
    }
    std::string folded(RootName(root));
    int64_t id = FindKey(folded);
    if (id <= 0) {
        if (id == 0) Fail(std::string("root ") + std::string(RootName(root)) + " missing");
        return -1;
    }
    for (auto part : parts) {
        folded += '\\';
        std::string fold = FoldName(part);
        folded += fold;
        int64_t child = FindKey(folded);
        if (child < 0) return -1;
        if (child == 0) {
            Statement s(
                Prepare(kInsertKey, "INSERT INTO keys(parent,name,fold,path) VALUES(?1,?2,?3,?4)"));
            if (!s) return -1;
            s.BindInt(1, id);
            s.BindText(2, part);
            s.BindText(3, fold);
            s.BindText(4, folded);
            if (s.Step() != SQLITE_DONE) {
                Fail("create key");
                return -1;
            }
            child = sqlite3_last_insert_rowid(db_);
        }
        // The key just found or made becomes the parent of the next part.
        id = child;
    }
    return id;
}

// False for both an absent key and a failure; the absent case alone goes through Succeed().
bool SqliteStore::KeyExists(HKEY root, std::string_view path) {
    std::string folded = FoldedKeyPath(root, path);
    if (folded.empty()) return Fail(BadKeyPath(root, path));
    int64_t id = FindKey(folded);
    if (id < 0) return false;
    Succeed();
    return id > 0;
}

// Creating a key that exists succeeds and changes nothing.
bool SqliteStore::CreateKey(HKEY root, std::string_view path) {
    if (!Begin(true)) return false;
    bool ok = EnsureKey(root, path) > 0;
    if (!End(ok)) return false;
    Succeed();
    return true;
}

bool SqliteStore::DeleteKey(HKEY root, std::string_view path) {
    std::string folded = FoldedKeyPath(root, path);
    if (folded.empty()) return Fail(BadKeyPath(root, path));
    // An empty path folds to the bare root name. Roots are made only with the store, and EnsureKey
    // could not bring one back.
    if (folded == RootName(root)) return Fail("a root key cannot be deleted");
    if (!Begin(true)) return false;
    int64_t id = FindKey(folded);
    if (id == 0) {
        // Nothing was changed, so the transaction is closed as a success and the answer is given
        // by Refuse, which leaves an outer transaction intact.
        End(true);
        return Refuse("no such key");
    }
    bool ok = id > 0;
    // "]" is the character right after the backslash in ASCII. For "R\A" the range runs from
    // "R\A\" up to "R\A]": it takes in "R\A\B" but neither "R\AB", which sorts below it, nor
    // "R\A_X", which sorts above.
    std::string lo = folded + "\\", hi = folded + "]";  // every path below sorts in [lo, hi)
    // Values go first, because their statement finds them through the key rows; with the keys
    // already gone it would match nothing and leave the values behind.
    for (int slot : {kDeleteTreeValues, kDeleteTreeKeys}) {
        if (!ok) break;
        Statement s(
            Prepare(slot, slot == kDeleteTreeValues
                              ? "DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE "
                                "path=?1 OR (path>=?2 AND path<?3))"
                              : "DELETE FROM keys WHERE path=?1 OR (path>=?2 AND path<?3)"));
        ok = static_cast<bool>(s);
        if (!ok) break;
        s.BindText(1, folded);
        s.BindText(2, lo);
        s.BindText(3, hi);
        ok = s.Step() == SQLITE_DONE || Fail("delete key");
    }
    if (!End(ok)) return false;
    Succeed();
    return true;
}

// Empty for both a missing value and a failure; a missing key counts as a missing value. At most
// one row can match, as path is unique and so is fold within a key.
std::optional<RegValue> SqliteStore::GetValue(HKEY root, std::string_view path,
                                              std::string_view name) {
    std::string folded = FoldedKeyPath(root, path);
    if (folded.empty()) {
        Fail(BadKeyPath(root, path));
        return std::nullopt;
    }
    std::string fold = FoldName(name);
    Statement s(Prepare(kGetValue,
                        "SELECT v.type, v.data FROM vals v JOIN keys k ON v.key=k.id "
                        "WHERE k.path=?1 AND v.fold=?2"));
    if (!s) return std::nullopt;
    s.BindText(1, folded);
    s.BindText(2, fold);
    int rc = s.Step();
    if (rc == SQLITE_DONE) {
        Succeed();
        return std::nullopt;
    }
    if (rc != SQLITE_ROW) {
        Fail("read value");
        return std::nullopt;
    }
    RegValue v = s.Value(0);
    Succeed();
    return v;
}

// Creates the key and its parents when missing, in the same transaction, so a failed write leaves
// no new keys behind.
bool SqliteStore::SetValue(HKEY root, std::string_view path, std::string_view name, uint32_t type,
                           const uint8_t* data, size_t size) {
    if (!Begin(true)) return false;
    int64_t key = EnsureKey(root, path);
    bool ok = key > 0;
    if (ok) {
        std::string fold = FoldName(name);
        // Overwriting keeps the row's id and the name as first written: setting "port" over "Port"
        // changes type and data, while the listing still shows "Port" in its old place.
        Statement s(
            Prepare(kSetValue,
                    "INSERT INTO vals(key,name,fold,type,data) VALUES(?1,?2,?3,?4,?5) "
                    "ON CONFLICT(key,fold) DO UPDATE SET type=excluded.type, data=excluded.data"));
        ok = static_cast<bool>(s);
        if (ok) {
            static const uint8_t kEmpty = 0;
            s.BindInt(1, key);
            s.BindText(2, name);
            s.BindText(3, fold);
            s.BindInt(4, type);
            // Binding a null pointer would store NULL, which the data column forbids; a valid
            // pointer with size 0 stores an empty blob.
            s.BindBlob(5, size ? data : &kEmpty, size);
            ok = s.Step() == SQLITE_DONE || Fail("write value");
        }
    }
    if (!End(ok)) return false;
    Succeed();
    return true;
}

// One DELETE is a transaction of its own in SQLite, so Begin and End are not used, and their work
// of leaving the watching state and reporting the outcome is done here when depth_ is 0.
bool SqliteStore::DeleteValue(HKEY root, std::string_view path, std::string_view name) {
    std::string folded = FoldedKeyPath(root, path);
    if (folded.empty()) return Fail(BadKeyPath(root, path));
    if (depth_ == 0 && !LeaveReadOnly()) return false;
    std::string fold = FoldName(name);
    Statement s(
        Prepare(kDeleteValue,
                "DELETE FROM vals WHERE fold=?2 AND key=(SELECT id FROM keys WHERE path=?1)"));
    if (!s) return false;
    s.BindText(1, folded);
    s.BindText(2, fold);
    if (s.Step() != SQLITE_DONE) {
        Fail("delete value");
        if (depth_ == 0) WriteFailed();
        return false;
    }
    if (depth_ == 0) WriteSaved();
    // A missing key makes the subquery NULL, which matches no row, so it ends here just like a
    // missing value.
    if (sqlite3_changes(db_) == 0) return Refuse("no such value");
    Succeed();
    return true;
}

// Position `index`, from 0, in the order of folded names. Adding or deleting a sibling between
// calls shifts the positions. An index past the end and a missing key both give an empty result
// without an error.
std::optional<std::string> SqliteStore::EnumSubKey(HKEY root, std::string_view path,
                                                   uint32_t index) {
    std::string folded = FoldedKeyPath(root, path);
    if (folded.empty()) {
        Fail(BadKeyPath(root, path));
        return std::nullopt;
    }
    Statement s(Prepare(kEnumKey,
                        "SELECT c.name FROM keys c JOIN keys p ON c.parent=p.id WHERE p.path=?1 "
                        "ORDER BY c.fold LIMIT 1 OFFSET ?2"));
    if (!s) return std::nullopt;
    s.BindText(1, folded);
    s.BindInt(2, index);
    int rc = s.Step();
    if (rc == SQLITE_ROW) {
        Succeed();
        return s.Text(0);
    }
    if (rc == SQLITE_DONE)
        Succeed();
    else
        Fail("enumerate keys");
    return std::nullopt;
}

// Lists the values in the order they were first set. A missing key gives true and an empty list; a
// failure partway empties the list, so no partial result gets out.
bool SqliteStore::ListValues(HKEY root, std::string_view path,
                             std::vector<std::pair<std::string, RegValue>>* out) {
    out->clear();
    std::string folded = FoldedKeyPath(root, path);
    if (folded.empty()) {
        Fail(BadKeyPath(root, path));
        return false;
    }
    Statement s(Prepare(kListValues,
                        "SELECT v.name, v.type, v.data FROM vals v JOIN keys k ON v.key=k.id "
                        "WHERE k.path=?1 ORDER BY v.id"));
    if (!s) return false;
    s.BindText(1, folded);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        out->emplace_back(s.Text(0), s.Value(1));
    }
    if (rc != SQLITE_DONE) {
        out->clear();
        Fail("enumerate values");
        return false;
    }
    Succeed();
    return true;
}

// Uses the same order as ListValues, so index 0 is its first entry. Each call skips `index` rows
// again, which makes ListValues the cheaper way to read a whole key.
std::optional<std::pair<std::string, RegValue>> SqliteStore::EnumValue(HKEY root,
                                                                       std::string_view path,
                                                                       uint32_t index) {
    std::string folded = FoldedKeyPath(root, path);
    if (folded.empty()) {
        Fail(BadKeyPath(root, path));
        return std::nullopt;
    }
    Statement s(Prepare(kEnumValue,
                        "SELECT v.name, v.type, v.data FROM vals v JOIN keys k ON v.key=k.id "
                        "WHERE k.path=?1 ORDER BY v.id LIMIT 1 OFFSET ?2"));
    if (!s) return std::nullopt;
    s.BindText(1, folded);
    s.BindInt(2, index);
    int rc = s.Step();
    if (rc != SQLITE_ROW) {
        if (rc == SQLITE_DONE)
            Succeed();
        else
            Fail("enumerate values");
        return std::nullopt;
    }
    std::pair<std::string, RegValue> out(s.Text(0), s.Value(1));
    Succeed();
    return out;
}

// Runs body as one unit: it commits if body returns true and no call inside went through Fail. A
// nested call has no savepoint; its result goes to the enclosing body, which decides what to do
// with it.
bool SqliteStore::Transaction(const std::function<bool(IRegistryStore&)>& body) {
    if (depth_ > 0) return body(*this);  // already inside one
    if (!Begin(true)) return false;
    ++depth_;
    innerFailed_ = false;
    bool ok = body(*this);
    // Lowered before End, which commits or rolls back at depth 0 only.
    --depth_;
    ok = ok && !innerFailed_;
    std::string innerError = error_;
    bool ended = End(ok);
    if (!ok && !innerError.empty()) error_ = innerError;
    // A refusal inside the body, such as "no such value", may have left its text although
    // everything was committed.
    if (ended) error_.clear();
    return ended;
}

}  // namespace kestrone
