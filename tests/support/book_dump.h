// The full contents of a book file as text (schema, then every table's rows in rowid order),
// for tests that compare two books, or a book before and after a failed operation, by what
// they hold rather than by their bytes.
#pragma once

#include <string>

namespace testing_support {

// The dump of the book file at `path`, read through a connection of its own.
std::string book_dump(const std::string& path);
// The dump of a book held in memory as the bytes of its file.
std::string book_dump_of_bytes(const std::string& bytes);

}  // namespace testing_support
