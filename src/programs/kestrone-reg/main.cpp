// kestrone-reg: import, export, query and edit the system store from the command line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/store/reg_text.h"
#include "common/store/sqlite_store.h"
#include "machine.h"

using namespace kestrone;

namespace {

constexpr const char* kUsage = R"(usage: kestrone-reg [--store FILE] COMMAND ...

Works on the system store of the simulated machine (<program folder>/sim/registry.db;
installed, ~/.local/share/kestrone/sim/registry.db) unless --store names another one.

commands:
  import FILE.reg            apply a registry file; all of it or, on any fault, none of it
                             (creates the store when it does not exist yet)
  export [FILE.reg|-] [KEY]  write the store, or KEY and everything below it, as a
                             registry file (to standard output by default)
  query KEY [NAME]           list the values and subkeys of KEY, or show one value
  set KEY NAME TYPE DATA     write a value; NAME @ is the unnamed value; TYPE is
                             REG_DWORD (decimal or 0x hex), REG_SZ or REG_BINARY (hex bytes)
  delete KEY [NAME]          delete one value, or KEY with everything below it

KEY is written with its root: HKEY_LOCAL_MACHINE\Software\... (or HKLM, HKCU, HKDD).
)";

// Status 2 marks a wrongly written command line; Fail's 1 marks a well-formed request that could
// not be carried out.
int Usage(const char* fault = nullptr) {
    if (fault) std::fprintf(stderr, "kestrone-reg: %s\n\n", fault);
    std::fputs(kUsage, stderr);
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "kestrone-reg: %s\n", message.c_str());
    return 1;
}

// Types without a name here are still shown by number, so 11 prints as "type 11".
std::string TypeName(uint32_t type) {
    switch (type) {
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_DWORD:
            return "REG_DWORD";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case REG_NONE:
            return "REG_NONE";
    }
    return "type " + std::to_string(type);
}

// Picks the form by type: number, text or plain hex bytes. A REG_DWORD whose data is not exactly
// four bytes falls through to the hex form, so odd data is shown instead of misread.
std::string Show(const RegValue& v) {
    char buf[32];
    std::string out;
    if (v.type == REG_DWORD && v.data.size() == 4) {
        // The lowest byte comes first: 2C 01 00 00 gives 0x12c (300). The top byte is cast before
        // its shift because as a promoted int it could run into the sign bit.
        uint32_t x = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
                     (static_cast<uint32_t>(v.data[3]) << 24);
        std::snprintf(buf, sizeof buf, "0x%x (%u)", x, x);
        return buf;
    }
    if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) {
        for (uint8_t c : v.data) {
            // Stops at the terminating zero that is stored with the text, so it is not printed.
            if (c == 0) break;
            out += static_cast<char>(c);
        }
        return out;
    }
    for (uint8_t c : v.data) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

// Splits KEY into root and path. Each check prints its own reason, so callers return 1 without
// adding a message; root and path may be used only after a true result.
bool ParseKey(const std::string& text, HKEY* root, std::string* path) {
    // Without a backslash find gives npos and substr takes the whole text, so a bare root such as
    // HKLM is accepted.
    if (!ParseRootName(text.substr(0, text.find('\\')), root)) {
        Fail("bad key \"" + text +
             "\": it must start with HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER or HKEY_DYN_DATA");
        return false;
    }
    const size_t sep = text.find('\\');
    const std::string rest = sep == std::string::npos ? std::string() : text.substr(sep + 1);
    if (std::string problem = KeyPathProblem(rest); !problem.empty()) {
        Fail("bad key \"" + text + "\": " + problem);
        return false;
    }
    if (text.find_first_of("\r\n") != std::string::npos) {
        Fail("bad key: a key name cannot hold a line break");
        return false;
    }
    return SplitKeyName(text, root, path);
}

// Larger than any registry file a machine needs; the import holds the file and its
// decoded text at once.
constexpr std::uintmax_t kMaxImportBytes = 256u << 20;

// Checks and reads the whole file before it opens the store. The order matters because opening may
// create the store, and an unreadable file should not leave a new one behind.
int Import(const std::string& storeFile, const std::string& file) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec) return Fail("cannot read " + file + ": " + ec.message());
    // A directory has no content to read, and a pipe has no size to check and could block the
    // read.
    if (status.type() != std::filesystem::file_type::regular)
        return Fail("cannot read " + file + ": not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return Fail("cannot read " + file + ": " + ec.message());
    // The limit is 256 * 1048576 = 268435456 bytes; the message shifts it back to 256.
    if (size > kMaxImportBytes)
        return Fail(file + ": larger than " + std::to_string(kMaxImportBytes >> 20) +
                    " MB (nothing imported)");
    std::string text;
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return Fail("cannot read " + file + ": " + std::strerror(errno));
        text.resize(static_cast<size_t>(size));
        in.read(text.data(), static_cast<std::streamsize>(size));
        // Trims the buffer to what was really read, in case the file shrank after its size was
        // taken. Such a short read sets the end and fail bits but not bad, so the next check
        // catches just real read errors.
        text.resize(static_cast<size_t>(in.gcount()));
        if (in.bad()) return Fail("cannot read " + file);
        std::string error;
        auto store = SqliteStore::Open(storeFile, SqliteStore::Mode::CreateIfMissing, &error);
        if (!store) return Fail(error);
        RegTextError err;
        // The text is moved, not copied, since at the size limit a second copy would cost another
        // 256 MB.
        if (!ImportRegText(*store, std::move(text), &err))
            return Fail(file + ":" + std::to_string(err.line) + ": " + err.message +
                        " (nothing imported)");
    } catch (const std::bad_alloc&) {
        return Fail(file + ": not enough memory to import it (nothing imported)");
    }
    return 0;
}

// The simulated machine's store; installed, the user's working copy, made here when the
// program has not made it yet.
std::string SimStoreFile() {
    const ProgramLayout layout = CurrentProgramLayout();
    const std::string folder = layout.SimMachineFolder("sim");
    std::string error;
    // A failed copy is reported but does not stop here; the path is returned all the same, and
    // opening the store decides whether the command can go on.
    if (layout.installed && !EnsureWorkingCopy(layout.programFolder + "/sim", folder, &error))
        std::fprintf(stderr, "kestrone-reg: %s\n", error.c_str());
    return folder + "/registry.db";
}

}  // namespace

// Strips a leading --store, then treats args[0] as the command, so every size check below counts
// the command word too. Import branches off early because it opens the store in its own mode; the
// other commands share one open store and return from their own branch.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string storeFile;
    if (args.size() >= 2 && args[0] == "--store") {
        storeFile = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) return Usage();
    const std::string cmd = args[0];
    // Answered before the store path is worked out, so asking for help never makes a working copy.
    if (cmd == "-h" || cmd == "--help" || cmd == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (storeFile.empty()) storeFile = SimStoreFile();
    if (cmd == "import") {
        if (args.size() != 2) return Usage("import takes one file");
        return Import(storeFile, args[1]);
    }

    std::string error;
    // Reading needs no write permission on the store or its folder.
    const bool reading = cmd == "query" || cmd == "export";
    // Neither mode creates a store, so set and delete on a mistyped file name fail instead of
    // starting an empty one.
    auto store = SqliteStore::Open(
        storeFile, reading ? SqliteStore::Mode::ReadOnly : SqliteStore::Mode::OpenExisting, &error);
    if (!store) return Fail(error);
    // Left unset until ParseKey fills it; an export without a key uses the overload that needs
    // neither root nor path.
    HKEY root;
    std::string path;

    if (cmd == "export") {
        if (args.size() > 3) return Usage("export takes a file and a key at most");
        std::string text;
        if (args.size() == 3) {
            if (!ParseKey(args[2], &root, &path)) return 1;
            if (!ExportRegText(*store, root, path, &text, &error)) return Fail(error);
        } else if (!ExportRegText(*store, &text, &error)) {
            return Fail(error);
        }
        if (args.size() < 2 || args[1] == "-") {
            std::fwrite(text.data(), 1, text.size(), stdout);
            return 0;
        }
        // Opened only once the export text is complete, because trunc empties an existing file at
        // once and a failed export would otherwise destroy it.
        std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer and records a failure in the stream, so the check after it
        // also notices a disk that filled up at the last write.
        out.close();
        if (!out) return Fail("cannot write " + args[1]);
        return 0;
    }
    if (cmd == "query") {
        if (args.size() < 2 || args.size() > 3)
            return Usage("query takes a key and perhaps a value name");
        if (!ParseKey(args[1], &root, &path)) return 1;
        // Tells a missing key apart from one that exists but has no values or subkeys, which would
        // list nothing either.
        if (!store->KeyExists(root, path)) return Fail("no such key: " + args[1]);
        if (args.size() == 3) {
            std::string name = args[2] == "@" ? "" : args[2];
            auto v = store->GetValue(root, path, name);
            if (!v) return Fail("no value \"" + args[2] + "\" in " + args[1]);
            std::printf("%s\t%s\n", TypeName(v->type).c_str(), Show(*v).c_str());
            return 0;
        }
        std::printf("%s\n", args[1].c_str());
        // Indexes run from 0 until nothing comes back. The loop cannot tell the end of the list
        // from a read error, which is why LastError is looked at after both listings.
        for (uint32_t i = 0;; ++i) {
            auto v = store->EnumValue(root, path, i);
            if (!v) break;
            std::printf("    %-20s %-12s %s\n", v->first.empty() ? "(Default)" : v->first.c_str(),
                        TypeName(v->second.type).c_str(), Show(v->second).c_str());
        }
        for (uint32_t i = 0;; ++i) {
            auto k = store->EnumSubKey(root, path, i);
            if (!k) break;
            std::printf("%s\\%s\n", args[1].c_str(), k->c_str());
        }
        return store->LastError().empty() ? 0 : Fail(store->LastError());
    }
    if (cmd == "set") {
        if (args.size() != 5) return Usage("set takes KEY NAME TYPE DATA");
        if (!ParseKey(args[1], &root, &path)) return 1;
        std::string name = args[2] == "@" ? "" : args[2];
        // A registry file could not carry it back.
        if (name.find_first_of("\r\n") != std::string::npos)
            return Fail("bad value name: a value name cannot hold a line break");
        const std::string& type = args[3];
        const std::string& data = args[4];
        std::vector<uint8_t> bytes;
        uint32_t regType;
        if (type == "REG_DWORD") {
            // Decimal, or hexadecimal after "0x"; never octal.
            const bool hex =
                data.size() > 2 && data[0] == '0' && (data[1] == 'x' || data[1] == 'X');
            // "0x1F" leaves the digits "1F" in base 16. A lone "0x" is too short to count as hex,
            // stays decimal and is refused for its x.
            const std::string digits = hex ? data.substr(2) : data;
            const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
            char* end = nullptr;
            errno = 0;
            unsigned long long x = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
            // The character check is needed because strtoull itself would take leading blanks and
            // signs and turn "-1" into a huge number. errno catches values beyond 64 bits, and the
            // last comparison those beyond 32, such as 4294967296.
            if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos || *end ||
                errno || x > 0xFFFFFFFFull)
                return Fail("bad REG_DWORD number (decimal or 0x hex): " + data);
            regType = REG_DWORD;
            // Lowest byte first, the order Show reads back: 300 is stored as 2C 01 00 00.
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(x >> (8 * i)));
        } else if (type == "REG_SZ") {
            regType = REG_SZ;
            bytes.assign(data.begin(), data.end());
            // The terminating zero is part of the stored data, so "abc" takes four bytes.
            bytes.push_back(0);
        } else if (type == "REG_BINARY") {
            regType = REG_BINARY;
            std::string hex;
            // Blanks and commas are dropped, so "DE AD", "DE,AD" and "DEAD" all give the same two
            // bytes.
            for (char c : data)
                if (!std::strchr(" ,", c)) hex += c;
            if (hex.size() % 2) return Fail("REG_BINARY needs whole bytes of two hex digits");
            for (size_t i = 0; i < hex.size(); i += 2) {
                std::string pair = hex.substr(i, 2);
                // Must come before stoul, which would throw on "zz" and quietly read "5g" as 5.
                if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                    return Fail("bad hex byte: " + pair);
                bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
            }
        } else {
            return Usage("TYPE must be REG_DWORD, REG_SZ or REG_BINARY");
        }
        if (!store->SetValue(root, path, name, regType, bytes.data(), bytes.size()))
            return Fail(store->LastError());
        return 0;
    }
    if (cmd == "delete") {
        if (args.size() < 2 || args.size() > 3)
            return Usage("delete takes a key and perhaps a value name");
        if (!ParseKey(args[1], &root, &path)) return 1;
        // Leaving out NAME removes the whole key, not its unnamed value; that one has to be asked
        // for with @.
        bool ok = args.size() == 3 ? store->DeleteValue(root, path, args[2] == "@" ? "" : args[2])
                                   : store->DeleteKey(root, path);
        return ok ? 0 : Fail(store->LastError());
    }
    // Every known command has returned by now, so only an unmatched word gets here.
    return Usage(("unknown command " + cmd).c_str());
}
