// Statement files: layouts, the one reader of statement rows, and the pieces it is made of
// (date-time profiles, amounts with their separators, phone numbers, the file's cells).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
// The text in lower case (ASCII letters): how headings, values and names are compared.
std::string lower(std::string s);
// Digits only, "@domain" dropped; a 9-digit or 0-led 10-digit number gets the 256 prefix.
std::string normalise_phone(std::string_view text);
// The rows of a CSV file one at a time, read piece by piece (UTF-8 with or without a mark,
// UTF-16 with its mark, or Windows-1252 when told; the separator found from the first lines
// unless given; a gzip-compressed file unpacked as it is read), or of an XLSX file's first sheet
// (unpacked and parsed a piece at a time).
class RowReader {
public:
    RowReader(const std::string& path, const std::string& separator = "", const std::string& encoding = "utf-8");
    ~RowReader();
    bool next(std::vector<std::string>& row);  // false after the last row
    double done() const;                       // the share of the file read, 0 to 1

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
// The first `most` rows of a file, read by a RowReader.
Cells read_cells(const std::string& path, const std::string& separator = "",
                 const std::string& encoding = "utf-8", std::size_t most = SIZE_MAX);

// What the lines above a statement's header say, where its layout names them.
struct Head {
    std::optional<Money> opening, closing;
    std::string period_from, period_to;  // YYYY-MM-DD
};
// What the rows above a statement's header (cells[0, header)) say: the lines the layout names
// (opening_label, closing_label, period_label); an amount or period that does not read is refused.
Head head_of(const StatementLayout& layout, const Cells& cells, std::size_t header, const std::string& path);
// Reads a statement row by row through `layout` (when null, the one layout its headers fit),
// handing each row after the header to `each` with the share of the file read so far; `each`
// returns false to stop. Refuses a file no layout or several fit, or without the layout's
// columns. Returns the layout read through; `head`, when given, gets the lines above the header.
StatementLayout each_row(const std::string& path, const StatementLayout* layout,
                         const std::function<bool(StatementRecord&&, double)>& each, Head* head = nullptr);
// The layout of that name; nothing for an empty name (recognise it), refused when none has it.
std::optional<StatementLayout> by_name(const std::string& name);
// The expense account a layout's fees (or taxes) go to: the layout's code, else the book's
// "Mobile money charges" ("Mobile money tax"), made under the first free code from 5710 (5720).
Id charges_account(const StatementLayout& layout, bool tax);
// The asset account a row's commission is paid into: the layout's code, else the book's
// "Mobile money commission wallet", made under the first free code from 1030.
Id commission_wallet(const StatementLayout& layout);

}  // namespace core::layouts
