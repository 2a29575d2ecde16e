#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ports/registry_store.h"

namespace kestrone {

// One change that a .reg file asks for.
struct RegOp {
    enum Kind { kCreateKey, kDeleteKey, kSetValue, kDeleteValue } kind = kCreateKey;
    HKEY root = HKEY_LOCAL_MACHINE;
    std::string path;  // relative to the root
    std::string name;  // value name; empty for the unnamed value
    RegValue value;
    int line = 0;  // where it was written
};

struct RegTextError {
    int line = 0;
    std::string message;
};

// Parses the registry editor's text format ("Windows Registry Editor Version 5.00" or
// "REGEDIT4"). False, with the line and the fault, when anything in it is malformed.
bool ParseRegText(const std::string& text, std::vector<RegOp>* ops, RegTextError* error);
// The same, handing each change to `sink` as it is read; false from `sink` stops the
// parse (the error then holds the line and an empty message).
bool ParseRegText(std::string text, const std::function<bool(const RegOp&)>& sink,
                  RegTextError* error);

// Parses and applies in one transaction, holding no more than the text: everything or,
// on a fault in the text or the store, nothing. The error holds the line and the fault.
bool ImportRegText(IRegistryStore& store, std::string text, RegTextError* error);

// Applies everything or nothing, in one transaction.
bool ApplyRegOps(IRegistryStore& store, const std::vector<RegOp>& ops, std::string* error);

// The store, or the key `path` of `root` and everything below it, as "Windows Registry
// Editor Version 5.00" text that imports back to the same content. Values that a quoted
// string cannot carry exactly (a REG_SZ without its terminating zero, say) are written
// as hex(1). Fails with a message when the text cannot carry something exactly (a key or
// value name holding a line break) or the store cannot be read.
bool ExportRegText(IRegistryStore& store, std::string* out, std::string* error);
bool ExportRegText(IRegistryStore& store, HKEY root, const std::string& path, std::string* out,
                   std::string* error);

// "HKEY_LOCAL_MACHINE\Software\X" split into root and relative path.
bool SplitKeyName(const std::string& full, HKEY* root, std::string* path);

}  // namespace kestrone
