#include "zip_reader.h"

#include <zip.h>

#include <stdexcept>

namespace testing_support {

std::map<std::string, std::string> zip_members(const std::string& path) {
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) throw std::runtime_error("not a zip (" + std::to_string(code) + "): " + path);
    std::map<std::string, std::string> out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        if (!f) {
            zip_discard(zip);
            throw std::runtime_error("unreadable member in " + path);
        }
        std::string bytes;
        char buf[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
        zip_fclose(f);
        out[zip_get_name(zip, static_cast<zip_uint64_t>(i), 0)] = bytes;
    }
    zip_discard(zip);
    return out;
}

}  // namespace testing_support
