// The engine's foundation: values and rules with no dependency beyond the standard library.
// This file: the refusal every engine check throws.
#pragma once

#include <stdexcept>

namespace core {

// An engine refusal: what() is the message shown to the user.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace core
