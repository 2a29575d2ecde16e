#pragma once

namespace kestrone::test {

// SQLite's own file system, wrapped so that a test can make the disk "full": while it is,
// every write of a store opened after Install() fails as on a full disk (SQLITE_FULL, and the
// shared-memory file cannot grow, errno ENOSPC). Installed once per test program as SQLite's
// default; it passes everything through while the disk is not full.
class FullDisk {
public:
    static void Install();
    static void Set(bool full);
};

// The disk full while it lives.
class ScopedFullDisk {
public:
    ScopedFullDisk() {
        FullDisk::Install();
        FullDisk::Set(true);
    }
    ~ScopedFullDisk() { FullDisk::Set(false); }
    ScopedFullDisk(const ScopedFullDisk&) = delete;
    ScopedFullDisk& operator=(const ScopedFullDisk&) = delete;
};

}  // namespace kestrone::test
