/*
 * Prints the verb, file and parameters of a refused start to standard error and returns
 * SE_ERR_FNF, the shell's file-not-found code; the directory is not printed.
 */
#include "host/host_commands.h"

#include <cstdio>

#include "common/journal.h"

namespace kestrone {

intptr_t HostCommandRunner::ShellExecute(const std::string& verb, const std::string& file,
                                         const std::string& parameters, const std::string&, int) {
    std::fprintf(stderr, "%s: not started on this machine (no such component): %s %s %s\n",
                 ProgramName(), verb.c_str(), file.c_str(), parameters.c_str());
    return SE_ERR_FNF;
}

}  // namespace kestrone
