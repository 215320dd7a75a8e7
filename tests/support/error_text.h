// The user's message of the core::Error a call raises, or "(no error)".
#pragma once

#include <functional>
#include <string>

#include "base/value.h"

namespace testing_support {

inline std::string error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const core::Error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace testing_support
