#include "programs.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "pdf_load.h"
#include "quorvel.h"

extern char** environ;

namespace cli {

bool run_program(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

pdfs::PdfModule& pdf_module() {
    static pdfs::LoadResult loaded = pdfs::load_module();
    if (!loaded.module)
        throw core::Error(loaded.why + " PDF output needs the PDF module (" +
                          pdfs::PDF_MODULE_FILE + ").");
    return *loaded.module;
}

}  // namespace cli
