// Shared libraries opened on first use rather than at program start, so that a command that
// never makes a request or touches the credential store does not pay for loading them.
// Built with QUORVEL_LINK_DIRECT the libraries are linked as usual and nothing is opened.
#pragma once

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace core::dyn {

class Library {
  public:
    // `sonames` in order of preference; `what` names the library in messages.
    Library(std::initializer_list<const char*> sonames, std::string what);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Opens the library once; false (with why()) when none of the names could be opened.
    bool load();
    // Opens it or raises core::Error naming the library and what the loader said.
    void require();
    // The symbol's address; core::Error when the library lacks it (or cannot be opened).
    void* symbol(const char* name);
    const std::string& why() const { return why_; }

  private:
    std::vector<std::string> sonames_;
    std::string what_;
    std::once_flag once_;
    void* handle_ = nullptr;
    std::string why_;
};

// `symbol(name)` as a pointer of the function's own type.
template <class Fn>
Fn* function(Library& lib, const char* name) {
    return reinterpret_cast<Fn*>(lib.symbol(name));
}

}  // namespace core::dyn
