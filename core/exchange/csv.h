// The one CSV reader and writer of the engine (RFC 4180 with a few practical additions):
// comma (or a chosen) separator, double-quote quoting, doubled quotes, line breaks inside quotes.
// Reading drops a UTF-8 byte-order mark, skips completely empty lines, accepts CRLF, LF
// or CR line ends, and refuses bytes that are not UTF-8 or a quote that is never closed.
// Writing quotes a field only when it needs it and ends every record with CRLF.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel.h"
#include "base/value.h"

namespace core::csv {

using Record = std::vector<std::string>;

// Every record of `text` in order. `name` (the file's path) and the line number
// appear in the message of the Error raised for bad UTF-8 or bad quoting.
std::vector<Record> parse(std::string_view text, const std::string& name, char separator = ',');
// Records of a text handed over piece by piece, by the rules of parse(): each feed() adds the
// records the text so far completes to `out`; the last piece is fed with `last`.
class Stream {
public:
    Stream(std::string name, char separator = ',') : name_(std::move(name)), sep_(separator) {}
    void feed(std::string_view text, bool last, std::vector<Record>& out);

private:
    std::string name_;
    char sep_;
    std::string pending_;  // the text of the unfinished record
    int line_ = 1;         // the line pending_ starts on
    bool started_ = false; // past the byte-order mark
};
// A regular file opened for reading (a FIFO or a device is refused, it would block or never
// end); the descriptor is the caller's to close. Errors raise the system's message.
int open_regular(const std::string& path);
// The bytes of a regular file; a file that cannot be read raises the system's message.
std::string read_bytes(const std::string& path);
// Reads and parses a whole file.
std::vector<Record> read_file(const std::string& path);

// The written form of one value: text unchanged, integers without a point, doubles in
// the shortest form that reads back the same with ".0" on whole numbers, null empty.
std::string value_text(const Value& v);
// One field, quoted only when it holds a comma, a quote, CR or LF.
std::string quote(std::string_view field);
// One record with its CRLF.
std::string record(const std::vector<Value>& fields);

// A file written record by record, whole or not at all: close() puts it in place (replacing
// an existing file); a failure, or an end without close(), leaves the path as it was. Errors
// raise the system's message with the path.
class Writer {
public:
    explicit Writer(const std::string& path) : file_(path) {}
    void write(const std::vector<Value>& fields);
    void close();

private:
    WholeFile file_;
    std::string pending_;  // records not yet handed to the file
    bool closed_ = false;
};

// Columns of a header record found by exact name; absent columns read as empty.
class Header {
public:
    explicit Header(const Record& header) : names_(header) {}
    // The value of column `name` in `rec`, trimmed; empty when absent or the record is short.
    std::string get(const Record& rec, std::string_view name) const;
    bool has(std::string_view name) const;

private:
    Record names_;
};

}  // namespace core::csv
