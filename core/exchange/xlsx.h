// The first sheet of an XLSX workbook as rows of cell texts (libzip and expat).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core::xlsx {

// Text cells as written, numbers in their shortest form to four decimals, booleans as
// TRUE/FALSE, cells styled as dates as "YYYY-MM-DD HH:MM:SS"; rows in sheet order, a missing
// cell empty. A file that is cut short or is not a workbook is refused with `name` in the message.
std::vector<std::vector<std::string>> first_sheet(std::string_view bytes, const std::string& name);

}  // namespace core::xlsx
