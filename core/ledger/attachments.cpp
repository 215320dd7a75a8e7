// The engine's ledger: chart and journal, transactions, documents and what they carry.
// Attachments: files kept with an entry or a document, their content stored once per SHA-256.
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>

#include "store/store.h"

namespace fs = std::filesystem;

namespace core {

namespace {

std::string sha256_hex(std::string_view bytes) {
    if (sodium_init() < 0) throw Error("The system's cryptography library could not start.");
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static const char* const HEX = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) out += {HEX[b >> 4], HEX[b & 15]};
    return out;
}

// A file name safe to show and to write inside a chosen folder: the last path part only, no
// control characters, no leading dot, well-formed UTF-8, at most 120 bytes.
std::string clean_name(std::string_view name) {
    auto cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t len = utf8_char_len(name, i);
        if (len == 0) {
            out += '_';
            ++i;
            continue;
        }
        auto c = static_cast<unsigned char>(name[i]);
        if (len == 1 && (c < 0x20 || c == 0x7f || c == ':' || c == '*' || c == '?' || c == '"' ||
                         c == '<' || c == '>' || c == '|'))
            out += '_';
        else if (out.size() + len > 120)
            break;
        else
            out.append(name.substr(i, len));
        i += len;
    }
    out = trim(out);
    while (!out.empty() && out[0] == '.') out[0] = '_';
    return out.empty() ? "attachment" : out;
}

std::string media_type_of(std::string_view bytes, const std::string& name) {
    auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
    if (starts("%PDF-")) return "application/pdf";
    if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts("\xff\xd8\xff")) return "image/jpeg";
    if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
    if (starts("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
    std::string ext = fs::path(name).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".txt" || ext == ".csv") return "text/plain";
    if (ext == ".docx") return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    if (ext == ".xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    if (ext == ".odt") return "application/vnd.oasis.opendocument.text";
    return "application/octet-stream";
}

std::string megabytes(std::int64_t bytes) {
    return grouped(static_cast<double>(bytes) / (1024.0 * 1024.0), 1);
}

void refuse_size(const std::string& name, std::int64_t size) {
    if (size == 0) throw Error("The file " + name + " is empty.");
    if (size > MAX_ATTACHMENT_BYTES)
        throw Error("The file " + name + " is " + megabytes(size) + " MB; an attachment may be at most " +
                    std::to_string(MAX_ATTACHMENT_BYTES / (1024 * 1024)) + " MB.");
}

std::string owner_text(AttachmentOwner owner) {
    return (owner.kind == AttachmentOwner::Kind::entry ? "entry " : "document ") +
           std::to_string(owner.id);
}

void check_owner(AttachmentOwner owner) {
    if (owner.kind == AttachmentOwner::Kind::entry) {
        if (!q1("SELECT 1 FROM journal WHERE id = ?", {owner.id}))
            throw Error("Entry " + std::to_string(owner.id) + " does not exist.");
    } else if (!q1("SELECT 1 FROM documents WHERE id = ?", {owner.id})) {
        throw Error("Document " + std::to_string(owner.id) + " does not exist.");
    }
}

const char* owner_column(AttachmentOwner owner) {
    return owner.kind == AttachmentOwner::Kind::entry ? "journal_id" : "document_id";
}

const char* const SELECT_ATTACHMENT =
    "SELECT a.id, a.journal_id, a.document_id, a.name, a.media_type, a.sha256, f.size, "
    "a.added_at, a.added_by FROM attachments a JOIN attachment_files f ON f.sha256 = a.sha256 ";

Attachment attachment_of(const Row& r) {
    Attachment a;
    a.id = r.i("id");
    if (!r["journal_id"].is_null()) a.journal_id = r.i("journal_id");
    if (!r["document_id"].is_null()) a.document_id = r.i("document_id");
    a.name = r.s("name");
    a.media_type = r.s("media_type");
    a.sha256 = r.s("sha256");
    a.size = r.i("size");
    a.added_at = r.s("added_at");
    a.added_by = r.s("added_by");
    return a;
}

Attachment existing(Id attachment_id) {
    auto a = get_attachment(attachment_id);
    if (!a) throw Error("Attachment " + std::to_string(attachment_id) + " does not exist.");
    return *a;
}

// Reads a regular file of at most the limit; its size is checked before any byte is read.
std::string read_limited(const std::string& path, const std::string& name) {
    std::error_code ec;
    auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) throw Error("No such file: " + path);
    if (!fs::is_regular_file(status)) throw Error("Not a regular file: " + path);
    refuse_size(name, static_cast<std::int64_t>(fs::file_size(path, ec)));
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(std::string(std::strerror(errno)) + ": " + path);
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            throw Error(std::string(std::strerror(err)) + ": " + path);
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
        if (static_cast<std::int64_t>(bytes.size()) > MAX_ATTACHMENT_BYTES) break;  // it grew
    }
    ::close(fd);
    refuse_size(name, static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

}  // namespace

Id add_attachment(AttachmentOwner owner, const std::string& name, std::string_view bytes,
                  const std::string& username) {
    const std::string clean = clean_name(name);
    refuse_size(clean, static_cast<std::int64_t>(bytes.size()));
    const std::string sha = sha256_hex(bytes);
    return tx([&]() -> Id {
        check_owner(owner);
        if (auto same = q1(std::string("SELECT id FROM attachments WHERE ") + owner_column(owner) +
                               " = ? AND sha256 = ?",
                           {owner.id, sha}))
            return same->i("id");
        if (!q1("SELECT 1 FROM attachment_files WHERE sha256 = ?", {sha}))
            ex("INSERT INTO attachment_files(sha256, size, content) VALUES (?, ?, ?)",
               {sha, static_cast<std::int64_t>(bytes.size()), Bytes{std::string(bytes)}});
        Id id = ex(std::string("INSERT INTO attachments(") + owner_column(owner) +
                       ", name, media_type, sha256, added_at, added_by) VALUES (?, ?, ?, ?, ?, ?)",
                   {owner.id, clean, media_type_of(bytes, clean), sha, now_ts(), username});
        log_audit(username, "Attached a file", owner_text(owner) + ": " + clean);
        return id;
    });
}

Id attach_file(AttachmentOwner owner, const std::string& path, const std::string& username) {
    const std::string name = clean_name(fs::path(path).filename().string());
    check_owner(owner);
    return add_attachment(owner, name, read_limited(path, name), username);
}

std::vector<Attachment> attachments_of(AttachmentOwner owner) {
    return _records(attachment_of,
                    std::string(SELECT_ATTACHMENT) + "WHERE a." + owner_column(owner) +
                        " = ? ORDER BY a.id",
                    {owner.id});
}

std::optional<Attachment> get_attachment(Id attachment_id) {
    return _record(attachment_of, std::string(SELECT_ATTACHMENT) + "WHERE a.id = ?", {attachment_id});
}

std::string attachment_content(Id attachment_id) {
    Attachment a = existing(attachment_id);
    auto row = q1("SELECT content FROM attachment_files WHERE sha256 = ?", {a.sha256});
    std::string bytes = row ? row->s("content") : std::string();
    if (!row || sha256_hex(bytes) != a.sha256)
        throw Error("Attachment " + std::to_string(attachment_id) + " is damaged in the book.");
    return bytes;
}

void save_attachment(Id attachment_id, const std::string& path) {
    write_file_whole(path, attachment_content(attachment_id));
}

std::string attachment_view_copy(Id attachment_id) {
    Attachment a = existing(attachment_id);
    const fs::path folder = fs::path(data_dir()) / "opened";
    create_private_folders(folder.string());
    const std::string path = (folder / (std::to_string(a.id) + " " + clean_name(a.name))).string();
    save_attachment(attachment_id, path);
    return path;
}

int clean_opened_copies(int hours) {
    const fs::path folder = fs::path(data_dir()) / "opened";
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return 0;
    const auto before = fs::file_time_type::clock::now() - std::chrono::hours(hours);
    int removed = 0;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::error_code one;
        // only the copies themselves: a folder or link put there is left alone
        if (!e.is_regular_file(one) || e.is_symlink(one)) continue;
        auto when = e.last_write_time(one);
        if (!one && when < before && fs::remove(e.path(), one)) ++removed;
    }
    return removed;
}

std::string attachment_preview_path(const Attachment& a) {
    // the name comes from the book: only a digest as this program writes it names a file
    bool digest = a.sha256.size() == 64 && a.sha256.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (!digest) throw Error("Attachment " + std::to_string(a.id) + " is damaged in the book.");
    const fs::path folder = fs::path(data_dir()) / "previews";
    create_private_folders(folder.string());
    return (folder / (a.sha256 + ".png")).string();
}

void remove_attachment(Id attachment_id, const std::string& username) {
    tx([&] {
        Attachment a = existing(attachment_id);
        ex("DELETE FROM attachments WHERE id = ?", {attachment_id});
        ex("DELETE FROM attachment_files WHERE sha256 = ? AND NOT EXISTS "
           "(SELECT 1 FROM attachments WHERE sha256 = ?)",
           {a.sha256, a.sha256});
        std::string owner = a.journal_id ? "entry " + std::to_string(*a.journal_id)
                                         : "document " + std::to_string(a.document_id.value_or(0));
        log_audit(username, "Removed an attachment",
                  "attachment " + std::to_string(attachment_id) + " of " + owner + ": " + a.name);
    });
}

int export_attachments(const std::string& from, const std::string& to, const std::string& target) {
    _check_date(from);
    _check_date(to);
    if (from > to) throw Error("The period ends before it starts.");
    // one read of the whole period, so the folder shows one committed state
    struct Item {
        Attachment a;
        std::string stem;
    };
    std::vector<Item> items;
    tx([&] {
        each(std::string(SELECT_ATTACHMENT) +
                 ", journal j WHERE a.journal_id = j.id AND j.entry_date BETWEEN ? AND ? "
                 "ORDER BY j.entry_date, j.id, a.id",
             {from, to}, [&](const Row& r) {
                 Attachment a = attachment_of(r);
                 items.push_back({a, ""});
             });
        for (auto& it : items) {
            auto j = q1("SELECT entry_date FROM journal WHERE id = ?", {*it.a.journal_id});
            it.stem = j->s("entry_date") + " entry " + std::to_string(*it.a.journal_id);
        }
        each(std::string(SELECT_ATTACHMENT) +
                 ", documents d WHERE a.document_id = d.id AND d.doc_date BETWEEN ? AND ? "
                 "ORDER BY d.doc_date, d.id, a.id",
             {from, to}, [&](const Row& r) {
                 Attachment a = attachment_of(r);
                 auto d = q1("SELECT doc_date, doctype, number FROM documents WHERE id = ?",
                             {*a.document_id});
                 std::string label = d->s("number").empty()
                                         ? d->s("doctype") + " " + std::to_string(*a.document_id)
                                         : d->s("number");
                 for (char& c : label)  // a number's slashes stay part of the name
                     if (c == '/' || c == '\\') c = '_';
                 items.push_back({a, d->s("doc_date") + " " + clean_name(label)});
             });
    });
    auto ext_of = [](const std::string& name) {
        std::string ext = fs::path(name).extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return ext;
    };
    const bool zip = ext_of(target) == ".zip";
    if (!zip) create_private_folders(target);
    std::set<std::string> used;
    std::vector<ZipMember> members;
    for (const auto& it : items) {
        std::string base = it.stem + " " + clean_name(it.a.name);
        std::string name = base;
        for (int n = 2; used.count(name) || (!zip && fs::exists(fs::path(target) / name)); ++n) {
            auto ext = fs::path(base).extension().string();
            name = base.substr(0, base.size() - ext.size()) + " (" + std::to_string(n) + ")" + ext;
        }
        used.insert(name);
        Id id = it.a.id;
        if (zip)
            members.push_back({name, [id] { return attachment_content(id); }});
        else
            write_file_whole((fs::path(target) / name).string(), attachment_content(id));
    }
    if (zip) write_zip(target, members);
    return static_cast<int>(items.size());
}

AttachmentOwner attachment_owner(const std::string& text) {
    const std::string t = trim(text);
    auto number = [](std::string_view digits) -> std::optional<Id> {
        if (digits.empty() || digits.size() > 15) return std::nullopt;
        for (char c : digits)
            if (c < '0' || c > '9') return std::nullopt;
        return std::stoll(std::string(digits));
    };
    using K = AttachmentOwner::Kind;
    if (t.rfind("doc:", 0) == 0)
        if (auto n = number(std::string_view(t).substr(4))) return {K::document, *n};
    if (t.rfind("entry:", 0) == 0)
        if (auto n = number(std::string_view(t).substr(6))) return {K::entry, *n};
    if (auto n = number(t)) return {K::entry, *n};
    auto docs = q("SELECT id FROM documents WHERE number = ? ORDER BY id", {t});
    if (docs.size() == 1) return {K::document, docs[0].i("id")};
    if (docs.size() > 1)
        throw Error("Several documents are numbered " + t + "; name one as doc:N.");
    throw Error("No entry or document " + t + ".");
}

}  // namespace core
