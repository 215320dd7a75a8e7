// Reading back a zip archive the program wrote, with libzip.
#pragma once

#include <map>
#include <string>

namespace testing_support {

// Every member of the archive at `path`, name to content; throws when it is not a sound zip.
std::map<std::string, std::string> zip_members(const std::string& path);

}  // namespace testing_support
