// The first sheet of an XLSX workbook row by row (libzip and expat), never held whole.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace core::xlsx {

// Text cells as written, numbers in their shortest form to four decimals, booleans as
// TRUE/FALSE, cells styled as dates as "YYYY-MM-DD HH:MM:SS"; rows in sheet order, a missing
// cell empty, rows with no text left out. The sheet is unpacked and parsed a piece at a time as
// rows are asked for; the shared texts are held. A file that is cut short or is not a workbook
// is refused with `name` in the message.
class SheetReader {
public:
    // Takes the descriptor of the opened file (closed with the reader, or on a refusal).
    SheetReader(int fd, const std::string& name);
    ~SheetReader();
    SheetReader(const SheetReader&) = delete;
    SheetReader& operator=(const SheetReader&) = delete;
    bool next(std::vector<std::string>& row);  // false after the last row
    double done() const;                       // the share of the sheet read, 0 to 1

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace core::xlsx
