#include "host/host_commands.h"

#include <cstdio>

namespace kestrone {

intptr_t HostCommandRunner::ShellExecute(const std::string& verb, const std::string& file,
                                         const std::string& parameters, const std::string&, int) {
    std::fprintf(stderr, "kestrone: not started on this machine (no such component): %s %s %s\n",
                 verb.c_str(), file.c_str(), parameters.c_str());
    return SE_ERR_FNF;
}

}  // namespace kestrone
