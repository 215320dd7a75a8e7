// Writing a zip archive whose members are read one at a time, while the archive is written,
// so an archive larger than memory never needs all its members at once.
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "store/store.h"

namespace core {

namespace {

// One member's content, fetched when libzip opens it and let go when it closes it.
struct LazyMember {
    const ZipMember* member;
    std::string bytes;
    std::size_t at = 0;
    std::string failure;  // the member's own refusal, handed on after zip_close
    zip_error_t error;
};

zip_int64_t lazy_source(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* m = static_cast<LazyMember*>(state);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            try {
                m->bytes = m->member->content();
                m->at = 0;
                return 0;
            } catch (const std::exception& e) {
                m->failure = e.what();
                zip_error_set(&m->error, ZIP_ER_READ, EIO);
                return -1;
            }
        case ZIP_SOURCE_READ: {
            std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), m->bytes.size() - m->at);
            std::memcpy(data, m->bytes.data() + m->at, n);
            m->at += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            std::string().swap(m->bytes);
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m->error, data, len);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&m->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace

void write_zip(const std::string& path, const std::vector<ZipMember>& members) {
    // written beside `path` and renamed into place when whole, as every file the program writes
    const std::string part = path + ".part";
    if (members.empty()) {  // libzip removes an archive left without members: write the bare end record
        write_file_whole(path, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
        return;
    }
    create_private_file(part);
    std::vector<LazyMember> lazy(members.size());
    zip_t* zip = nullptr;
    auto fail = [&](const std::string& why) {
        if (zip) zip_discard(zip);
        for (auto& m : lazy) zip_error_fini(&m.error);
        std::remove(part.c_str());
        throw Error(why);
    };
    int code = 0;
    zip = zip_open(part.c_str(), ZIP_TRUNCATE, &code);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        fail(why + ": " + path);
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        lazy[i].member = &members[i];
        zip_error_init(&lazy[i].error);
        zip_source_t* src = zip_source_function(zip, lazy_source, &lazy[i]);
        if (!src) fail(std::string(zip_strerror(zip)) + ": " + path);
        if (zip_file_add(zip, members[i].name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            fail(std::string(zip_strerror(zip)) + ": " + path);
        }
    }
    if (zip_close(zip) != 0) {
        std::string why = std::string(zip_strerror(zip)) + ": " + path;
        for (const auto& m : lazy)
            if (!m.failure.empty()) why = m.failure;  // a member's own refusal says more
        fail(why);
    }
    zip = nullptr;
    for (auto& m : lazy) zip_error_fini(&m.error);
    try {
        make_private(part);
    } catch (const Error&) {
        std::remove(part.c_str());
        throw;
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        int err = errno;
        std::remove(part.c_str());
        throw Error(_file_failure(path, err));
    }
}

}  // namespace core
