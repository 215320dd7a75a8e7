// The credential store: tokens for outside services, kept out of the book.
// On Linux the Secret Service (libsecret); when no store answers, a per-process memory
// table that forgets everything when the program ends.
#pragma once

#include <string>

namespace core::credentials {

// Which token of a book; the names are also the old settings keys of these tokens.
inline constexpr const char* ONLINE_TOKEN = "online_token";
inline constexpr const char* EFRIS_API_TOKEN = "efris_api_token";

// The token stored for that book file (absolute path) and name; empty when none.
std::string read(const std::string& book, const std::string& which);
// Stores the token; an empty token removes it. Returns true when it will outlive the
// session (the platform store took it), false when it is held in memory only.
bool write(const std::string& book, const std::string& which, const std::string& token);
// True when a platform store answers, so that tokens are remembered between sessions.
bool remembered();

}  // namespace core::credentials
