// A complete, consistent copy of the open book, taken while other programs may be writing.
#include <filesystem>
#include <string>

#include "store/store.h"

namespace fs = std::filesystem;

namespace core {

void copy_book(const std::string& path) {
    Store& book = store();
    const fs::path target = fs::absolute(path);
    // written beside the copy under a name of its own, readable and writable by its owner only
    WholeFile file(target.string());
    book.write_book_file(file.temp_path(), target.string());
    file.commit(
        [&](const std::string& written) {
            if (!_sound_book_file(written))
                throw Error("The copy did not read back whole: " + target.string());
        },
        false);
}

}  // namespace core
