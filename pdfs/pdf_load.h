// Finding and loading the PDF module at run time, shared by the desktop program and the
// command line (neither links the module or Qt's PDF writer itself). Header-only.
//
// Where the module is looked for, first found wins:
//   1. the path in QUORVEL_PDF_MODULE ("off", "0", "no" or "none": no module at all);
//   2. beside the running program;
//   3. the installed plugin folder (QUORVEL_PLUGIN_DIR, relative to the program);
//   4. the build tree's module folder, ../pdfs/ from the program.
// A module that cannot be opened, lacks the factory or reports another version is not
// used; `why` then says what happened.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "pdf_module.h"

namespace pdfs {

struct LoadResult {
    PdfModule* module = nullptr;  // null: run without PDF output
    std::string path;             // the file loaded or last tried
    std::string why;              // why there is no module (empty when loaded)
};

inline bool switched_off(const std::string& v) {
    return v == "off" || v == "OFF" || v == "0" || v == "no" || v == "none";
}

inline std::string program_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

inline std::vector<std::string> module_candidates(const char* env) {
    std::vector<std::string> out;
    if (env && *env) {
        out.push_back(env);
        return out;
    }
    std::string dir = program_dir();
    if (dir.empty()) return out;
    out.push_back(dir + "/" + PDF_MODULE_FILE);
#ifdef QUORVEL_PLUGIN_DIR
    out.push_back(dir + "/" QUORVEL_PLUGIN_DIR "/" + PDF_MODULE_FILE);
#endif
    out.push_back(dir + "/../pdfs/" + PDF_MODULE_FILE);
    return out;
}

// Loads the first module found; never throws. The library stays loaded for the life of
// the process (Qt inside it is not made to unload). `choice`, when given, stands for the
// environment variable (a path or "off"): tests use it, since changing the environment
// while other threads read it is not safe.
inline LoadResult load_module(const char* choice = nullptr) {
    LoadResult r;
    const char* env = choice ? choice : std::getenv(PDF_MODULE_ENV);
    if (env && switched_off(env)) {
        r.why = "The PDF module is switched off.";
        return r;
    }
    auto candidates = module_candidates(env);
    r.why = "The PDF module is not installed.";
    for (const auto& path : candidates) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        r.path = path;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = dlerror();
            r.why = "The PDF module " + path + " cannot be loaded: " + (e ? e : "unknown error");
            continue;
        }
        auto factory = reinterpret_cast<QuorvelPdfFactory>(dlsym(handle, PDF_FACTORY));
        PdfModule* m = factory ? factory() : nullptr;
        if (!m) {
            r.why = "The PDF module " + path + " has no factory.";
            continue;  // left loaded: unloading a half-started library is not safe
        }
        if (m->version() != PDF_MODULE_VERSION) {
            r.why = "The PDF module " + path + " is version " + std::to_string(m->version()) +
                    "; this program needs version " + std::to_string(PDF_MODULE_VERSION) + ".";
            continue;
        }
        r.module = m;
        r.why.clear();
        return r;
    }
    if (!(env && *env) && candidates.empty()) r.why = "The program's folder is not known.";
    return r;
}

}  // namespace pdfs
