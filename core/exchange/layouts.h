// Statement files: layouts, the one reader of statement rows, and the pieces it is made of
// (date-time profiles, amounts with their separators, phone numbers, the file's cells).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvel.h"

namespace core::layouts {

using Cells = std::vector<std::vector<std::string>>;

// (YYYY-MM-DD, HH:MM:SS or empty) of `text` by a date-time profile (see StatementLayout);
// an ISO date and time (as an XLSX date cell reads) is accepted whatever the profile.
std::optional<std::pair<std::string, std::string>> parse_when(std::string_view text,
                                                               const std::string& profile);
// A decimal amount with the given separators, an optional currency word (UGX), a leading
// + - or minus sign, or brackets for a negative; exact to four decimals, never through double.
std::optional<Money> parse_amount(std::string_view text, const std::string& thousands,
                                  const std::string& decimal);
// Digits only, "@domain" dropped; a 9-digit or 0-led 10-digit number gets the 256 prefix.
std::string normalise_phone(std::string_view text);
// Every row of a CSV (UTF-8 with or without a mark, UTF-16 with its mark, or Windows-1252 when
// told; the separator found from the first lines unless given) or of an XLSX file's first sheet.
Cells read_cells(const std::string& path, const std::string& separator = "",
                 const std::string& encoding = "utf-8");

// The expense account a layout's fees (or taxes) go to: the layout's code, else the book's
// "Mobile money charges" ("Mobile money tax"), made under the first free code from 5710 (5720).
Id charges_account(const StatementLayout& layout, bool tax);

}  // namespace core::layouts
