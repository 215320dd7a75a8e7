// Small XLSX workbooks for the statement tests, written with libzip.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// One sheet. A cell written "=123.5" is a number, "@45901.5" a number styled as a date and
// time; any other text is a shared string (an empty text leaves the cell out).
void write_xlsx(const std::string& path, const std::vector<std::vector<std::string>>& rows);

}  // namespace testing_support
