// kestrone-pegen: writes a small PE file (a DLL with only a version resource), so the
// simulated machine's system folder holds driver files the program can read versions from.
//
//   kestrone-pegen [--pe32plus] OUTPUT Name=Value...
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "pe_writer.h"

int main(int argc, char** argv) {
    bool plus = false;
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "--pe32plus") == 0) plus = true, ++i;
    if (i >= argc) {
        std::fprintf(stderr, "usage: kestrone-pegen [--pe32plus] OUTPUT Name=Value...\n");
        return 2;
    }
    const std::string output = argv[i++];
    kestrone::pe::VersionInfo info;
    for (; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (!eq) {
            std::fprintf(stderr, "kestrone-pegen: expected Name=Value, got %s\n", argv[i]);
            return 2;
        }
        info.strings.emplace_back(std::string(argv[i], static_cast<size_t>(eq - argv[i])),
                                  std::string(eq + 1));
    }
    const auto image = kestrone::pe::BuildPeImage(kestrone::pe::BuildVersionBlock(info), plus);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::fprintf(stderr, "kestrone-pegen: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
