// The open book as one object: the store it lives in, where it lives and the settings read
// through it. Whoever opens a book owns it; the engine reaches the one open book through
// book() (and its store through store()), never through a connection of its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "store/store_api.h"

namespace core {

class Book {
  public:
    Book(std::string location, std::unique_ptr<Store> store);
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    Store& store() { return *store_; }
    // The path (or address) the book was opened from, as it was selected.
    const std::string& location() const { return location_; }
    // A setting's text; nothing when the book has none of that key.
    std::optional<std::string> setting(const std::string& key);
    // Stores the setting's text (the checks of set_setting come first).
    void keep_setting(const std::string& key, const std::string& text);

  private:
    std::string location_;
    std::unique_ptr<Store> store_;
};

// The one open book; opens the selected book (connect) when none is open.
Book& book();
// Whether a book is open; opens nothing.
bool book_is_open();
// Runs `body` with `other` as the open book, the one open before put aside meanwhile and
// open again afterwards.
void _with_open_book(std::unique_ptr<Book> other, const std::function<void()>& body);

}  // namespace core
