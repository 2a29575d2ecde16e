/*
 * Puts a thin layer between SQLite and its default file system, with one process-wide flag that
 * decides whether the disk counts as full. Install registers the layer as the default; from then
 * on Open pairs each SQLite file with a real one, and the file methods forward to the real one.
 * Only writes, growth of shared memory and the last error look at the flag, so reads, locks, syncs
 * and truncation go on working while the disk is full.
 */
#include "support/full_disk.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>

namespace kestrone::test {

namespace {

// Atomic because SQLite may run on other threads than the test that flips it.
std::atomic<bool> g_full{false};
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;

// SQLite sees only the base, which must stay the first member for the casts to hold. The real
// file's own storage follows this struct in the same allocation.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real;
}
const sqlite3_io_methods& M(sqlite3_file* f) {
    return *Real(f)->pMethods;
}

int Close(sqlite3_file* f) {
    return M(f).xClose(Real(f));
}
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
    return M(f).xRead(Real(f), p, n, off);
}
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
    // Refused before the real file is touched, so no part of the data lands.
    if (g_full) return SQLITE_FULL;
    return M(f).xWrite(Real(f), p, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return M(f).xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    return M(f).xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return M(f).xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) {
    return M(f).xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level) {
    return M(f).xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return M(f).xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return M(f).xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return M(f).xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return M(f).xDeviceCharacteristics(Real(f));
}
// A full disk has no room for a new region of the shared-memory file either.
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    // Regions that exist can still be mapped; only a request that may extend the file fails.
    if (g_full && extend) return SQLITE_IOERR_SHMSIZE;
    return M(f).xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return M(f).xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    M(f).xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return M(f).xShmUnmap(Real(f), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** p) {
    return M(f).xFetch(Real(f), off, n, p);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
    return M(f).xUnfetch(Real(f), off, p);
}

// Version 3 promises SQLite the shared-memory and fetch entries, so the real methods must have
// them too.
const sqlite3_io_methods kMethods = {
    .iVersion = 3,
    .xClose = Close,
    .xRead = Read,
    .xWrite = Write,
    .xTruncate = Truncate,
    .xSync = Sync,
    .xFileSize = FileSize,
    .xLock = Lock,
    .xUnlock = Unlock,
    .xCheckReservedLock = CheckReservedLock,
    .xFileControl = FileControl,
    .xSectorSize = SectorSize,
    .xDeviceCharacteristics = DeviceCharacteristics,
    .xShmMap = ShmMap,
    .xShmLock = ShmLock,
    .xShmBarrier = ShmBarrier,
    .xShmUnmap = ShmUnmap,
    .xFetch = Fetch,
    .xUnfetch = Unfetch,
};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
    // SQLite closes a file whose methods are set even when the open failed, so this mirrors what
    // the real open left behind.
    file->base.pMethods = file->real->pMethods ? &kMethods : nullptr;
    return rc;
}

int LastError(sqlite3_vfs*, int n, char* text) {
    return g_full ? ENOSPC : g_real->xGetLastError(g_real, n, text);
}

}  // namespace

void FullDisk::Install() {
    // After the first call the default is this wrapper; wrapping again would make it forward to
    // itself without end.
    if (g_real) return;
    sqlite3_initialize();
    g_real = sqlite3_vfs_find(nullptr);
    // The copy keeps the real functions for deleting, access checks, time and the rest.
    g_vfs = *g_real;
    g_vfs.zName = "kestrone-test-full-disk";
    // Room for both structs: a 16-byte File and a real size of 120 make SQLite allocate 136 bytes.
    g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
    g_vfs.xOpen = Open;
    g_vfs.xGetLastError = LastError;
    g_vfs.pNext = nullptr;
    sqlite3_vfs_register(&g_vfs, 1);
}

void FullDisk::Set(bool full) {
    g_full = full;
}

}  // namespace kestrone::test
