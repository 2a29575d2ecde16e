#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ports/registry_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kestrone {

// The system store in one SQLite file (write-ahead log, one transaction per operation), so
// a crash at any moment leaves it intact and another process may write between two calls.
class SqliteStore final : public IRegistryStore {
public:
    // ReadOnly opens an existing store for reading alone: it needs no write permission and
    // leaves nothing behind in the folder.
    enum class Mode { OpenExisting, CreateIfMissing, ReadOnly };

    // Opens and checks the store. A missing (unless CreateIfMissing), empty, unreadable,
    // unwritable (unless ReadOnly), locked, corrupt or foreign file gives nullptr and an
    // error naming the file; the file is left as it was. A new store is built aside and
    // linked into place, so no existing file is ever created over.
    static std::unique_ptr<SqliteStore> Open(const std::string& file, Mode mode, std::string* error,
                                             int busyTimeoutMs = 5000);
    // Open for writing, or, where only writing fails (a full disk, a store another program
    // keeps locked, a file made read-only), the store as it lies for reading: the card is
    // watched with the stored settings. Then ReadOnlyReason() says why, every change first
    // tries to open it for writing again, and one that cannot fails with the reason.
    static std::unique_ptr<SqliteStore> OpenForWatching(const std::string& file, Mode mode,
                                                        std::string* error,
                                                        int busyTimeoutMs = 5000);

    // How long a change waits for a store another program holds, from now on.
    void SetBusyTimeout(int ms) {
        busyTimeoutMs_ = ms;
        reopenStalled_ = false;
    }

    // Called once when a change cannot be saved (the store stays locked or fails), and
    // again only after a change has been saved since: callers of the registry calls often
    // ignore their result, and a lost setting must not go unsaid.
    void SetFailureReport(std::function<void(const std::string&)> report) {
        report_ = std::move(report);
    }
    ~SqliteStore() override;

    bool KeyExists(HKEY root, std::string_view path) override;
    bool CreateKey(HKEY root, std::string_view path) override;
    bool DeleteKey(HKEY root, std::string_view path) override;
    std::optional<RegValue> GetValue(HKEY root, std::string_view path,
                                     std::string_view name) override;
    bool SetValue(HKEY root, std::string_view path, std::string_view name, uint32_t type,
                  const uint8_t* data, size_t size) override;
    bool DeleteValue(HKEY root, std::string_view path, std::string_view name) override;
    std::optional<std::string> EnumSubKey(HKEY root, std::string_view path,
                                          uint32_t index) override;
    std::optional<std::pair<std::string, RegValue>> EnumValue(HKEY root, std::string_view path,
                                                              uint32_t index) override;
    bool ListValues(HKEY root, std::string_view path,
                    std::vector<std::pair<std::string, RegValue>>* out) override;
    bool Transaction(const std::function<bool(IRegistryStore&)>& body) override;
    std::string LastError() const override { return error_; }
    std::string ReadOnlyReason() const override { return watchReason_; }

    const std::string& File() const { return file_; }

private:
    SqliteStore(sqlite3* db, std::string file);
    static std::unique_ptr<SqliteStore> OpenAs(const std::string& file, Mode mode,
                                               std::string* error, int busyTimeoutMs,
                                               bool untouched);
    // A store opened for reading in place of writing takes a writing connection when it can.
    bool LeaveReadOnly();

    bool Begin(bool write);
    bool End(bool ok);
    // A change failed or was saved: reports the first failure of a run of them.
    void WriteFailed();
    void WriteSaved();
    static int OnBusy(void* self, int attempt);
    bool Fail(const char* what);
    bool Fail(const std::string& what);
    // A request that cannot be met (missing key or value); does not spoil a transaction.
    bool Refuse(const char* what);
    void Succeed() {
        if (depth_ == 0) error_.clear();
    }
    // Id of the key, 0 when it does not exist, -1 on a failure.
    int64_t FindKey(const std::string& folded);
    int64_t EnsureKey(HKEY root, std::string_view path);
    sqlite3_stmt* Prepare(int slot, const char* sql);

    sqlite3* db_;
    std::string file_;
    std::string error_;
    int depth_ = 0;  // nesting of Transaction
    bool innerFailed_ = false;
    sqlite3_stmt* stmts_[16] = {};
    int busyTimeoutMs_ = 0;
    bool readOnly_ = false;
    std::chrono::steady_clock::time_point busySince_;
    uint32_t jitter_ = 0x9e3779b9u;
    bool sqliteFailed_ = false;  // the last failure came from SQLite, not from the caller
    // After one wait ran out, the next calls wait briefly until the store answers again,
    // so a store held by another program for good does not stall every call.
    bool stalled_ = false;
    bool reported_ = false;
    std::string watchReason_;  // why a store meant for writing was opened for reading
    // Opening it for writing failed: later tries do not wait for a held lock, as a start
    // makes many changes in a row.
    bool reopenStalled_ = false;
    std::function<void(const std::string&)> report_;
};

// Why `path` cannot name a key below a root (an empty name, a name over 255 characters,
// more than 512 levels), or empty when it can.
std::string KeyPathProblem(std::string_view path);
std::string BadKeyPath(HKEY root, std::string_view path);

// Upper-cases ASCII letters only, as the registry compares names.
std::string FoldName(std::string_view name);
// "HKEY_LOCAL_MACHINE\A\B" folded; empty when a path component is empty or too long.
std::string FoldedKeyPath(HKEY root, std::string_view path);

}  // namespace kestrone
