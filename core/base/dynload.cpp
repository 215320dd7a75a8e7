#include "base/dynload.h"

#include <dlfcn.h>

#include "base/value.h"

namespace core::dyn {

Library::Library(std::initializer_list<const char*> sonames, std::string what)
    : sonames_(sonames.begin(), sonames.end()), what_(std::move(what)) {}

Library::~Library() = default;  // kept open: its functions may be called until exit

bool Library::load() {
    std::call_once(once_, [this] {
        std::string tried;
        for (const std::string& name : sonames_) {
            // RTLD_LOCAL keeps its symbols out of the program's global namespace
            handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle_) return;
            const char* err = dlerror();
            if (!tried.empty()) tried += "; ";
            tried += err ? err : name;
        }
        why_ = "The " + what_ + " could not be loaded (" + tried + ").";
    });
    return handle_ != nullptr;
}

void Library::require() {
    if (!load()) throw Error(why_);
}

void* Library::symbol(const char* name) {
    require();
    dlerror();
    void* p = dlsym(handle_, name);
    if (!p) throw Error("The " + what_ + " lacks the function " + name + ".");
    return p;
}

}  // namespace core::dyn
