// exchange/: files in and out of the book: CSV, XLSX, statement layouts, imports,
// exports and reconciliation.
#include "exchange/csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "quorvel.h"

namespace core::csv {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

void check_utf8(std::string_view s, const std::string& name, int line = 1) {
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))) ++line;
        std::size_t n = utf8_char_len(s, i);
        if (n == 0)
            throw Error(name + ": line " + std::to_string(line) + " is not valid UTF-8 text.");
        i += n;
    }
}

// Thrown inside the parser where a piece of text ends before its last record does.
struct NeedMore {};

// Splits text into records. With `last` false the text is a piece of a longer one: the
// records are those it completes, and done_at() is where the unfinished rest begins.
class Parser {
public:
    Parser(std::string_view text, const std::string& name, char sep, bool last = true, int line = 1)
        : s_(text), name_(name), sep_(sep), last_(last), line_(line), done_line_(line) {}

    std::vector<Record> run() {
        try {
            while (i_ < s_.size()) {
                char c = s_[i_];
                if (c == '"' && field_.empty() && !field_quoted_) {
                    quoted_field();
                } else if (c == sep_) {
                    ++i_;
                    end_field();
                    touched_ = true;
                } else if (c == '\r' || c == '\n') {
                    if (c == '\r' && i_ + 1 == s_.size() && !last_) throw NeedMore{};  // CR or CRLF
                    line_break();
                    end_record();
                } else {
                    // a quote inside an unquoted field is kept as it stands
                    field_ += c;
                    touched_ = true;
                    ++i_;
                }
            }
            if (last_) {
                if (touched_ || field_quoted_) end_record();
                done_at_ = s_.size();
            }
        } catch (const NeedMore&) {
        }
        return std::move(out_);
    }
    std::size_t done_at() const { return done_at_; }
    int done_line() const { return done_line_; }

private:
    void line_break() {
        if (s_[i_] == '\r' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') ++i_;
        ++i_;
        ++line_;
    }

    void quoted_field() {
        const int opened = line_;
        field_quoted_ = true;
        touched_ = true;
        ++i_;
        for (;;) {
            if (i_ >= s_.size() && !last_) throw NeedMore{};
            if (i_ >= s_.size())
                throw Error(name_ + ": line " + std::to_string(opened) +
                            " has a quoted field that is never closed.");
            char c = s_[i_];
            if (c == '"') {
                if (i_ + 1 == s_.size() && !last_) throw NeedMore{};  // a doubled quote?
                if (i_ + 1 < s_.size() && s_[i_ + 1] == '"') {
                    field_ += '"';
                    i_ += 2;
                    continue;
                }
                ++i_;
                break;
            }
            if (c == '\r' || c == '\n') {
                if (c == '\r' && i_ + 1 == s_.size() && !last_) throw NeedMore{};
                std::size_t from = i_;
                line_break();
                field_.append(s_.substr(from, i_ - from));
                continue;
            }
            field_ += c;
            ++i_;
        }
        if (i_ < s_.size() && s_[i_] != sep_ && s_[i_] != '\r' && s_[i_] != '\n')
            throw Error(name_ + ": line " + std::to_string(line_) +
                        " has text after the closing quote of a field.");
    }

    void end_field() {
        rec_.push_back(std::move(field_));
        field_.clear();
        field_quoted_ = false;
    }

    void end_record() {
        if (touched_ || field_quoted_) {
            end_field();
            out_.push_back(std::move(rec_));
        }
        done_at_ = i_;
        done_line_ = line_;
        rec_.clear();
        field_.clear();
        field_quoted_ = false;
        touched_ = false;
    }

    std::string_view s_;
    const std::string& name_;
    char sep_;
    bool last_;
    std::size_t i_ = 0;
    int line_;
    std::size_t done_at_ = 0;
    int done_line_;
    std::string field_;
    bool field_quoted_ = false;
    bool touched_ = false;  // the record has at least one character
    Record rec_;
    std::vector<Record> out_;
};

bool needs_quotes(std::string_view f) { return f.find_first_of(",\"\r\n") != std::string::npos; }

}  // namespace

std::vector<Record> parse(std::string_view text, const std::string& name, char separator) {
    if (text.substr(0, BOM.size()) == BOM) text.remove_prefix(BOM.size());
    check_utf8(text, name);
    return Parser(text, name, separator).run();
}

void Stream::feed(std::string_view text, bool last, std::vector<Record>& out) {
    pending_.append(text);
    std::string_view s = pending_;
    if (!started_) {
        if (s.size() < BOM.size() && !last) return;
        if (s.substr(0, BOM.size()) == BOM) s.remove_prefix(BOM.size());
        started_ = true;
    }
    const std::size_t skipped = pending_.size() - s.size();
    if (last) check_utf8(s, name_, line_);
    Parser p(s, name_, sep_, last, line_);
    auto records = p.run();
    if (!last) check_utf8(s.substr(0, p.done_at()), name_, line_);
    for (auto& r : records) out.push_back(std::move(r));
    line_ = p.done_line();
    pending_.erase(0, skipped + p.done_at());
}

// Only a regular file is read: a FIFO or a device would block the import or never end.
// The path is looked at before it is opened, and what was opened is looked at again.
// Read through stdio so that a failed read (an I/O error) is reported instead of reading
// as an empty file.
int open_regular(const std::string& path) {
    auto fail = [&](int err) { return Error(std::string(std::strerror(err)) + ": " + path); };
    auto not_regular = [&] { return Error("Not a regular file: " + path); };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw fail(errno);
    if (!S_ISREG(st.st_mode)) throw not_regular();
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw fail(errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw not_regular();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string read_bytes(const std::string& path) {
    auto fail = [&](int err) { return Error(std::string(std::strerror(err)) + ": " + path); };
    int fd = open_regular(path);
    auto closer = [](std::FILE* f) { std::fclose(f); };
    std::unique_ptr<std::FILE, decltype(closer)> in(::fdopen(fd, "rb"), closer);
    if (!in) {
        int err = errno;
        ::close(fd);
        throw fail(err);
    }
    std::string text;
    char buf[1 << 16];
    std::size_t n;
    errno = 0;
    while ((n = std::fread(buf, 1, sizeof buf, in.get())) > 0) text.append(buf, n);
    if (std::ferror(in.get())) throw fail(errno ? errno : EIO);
    return text;
}

std::vector<Record> read_file(const std::string& path) { return parse(read_bytes(path), path); }

// Shortest round-trip digits, in positional notation for exponents from -4 to 15 and
// in scientific notation ("1e+16", "1.5e-07") beyond, a whole number keeping ".0".
static std::string double_text(double d) {
    if (!std::isfinite(d)) return std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf");
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    auto e = sci.find('e');
    int exp = std::stoi(sci.substr(e + 1));
    if (exp < -4 || exp >= 16) return sci;
    std::string sign = sci[0] == '-' ? "-" : "";
    std::string digits;
    for (char c : sci.substr(sign.size(), e - sign.size()))
        if (c != '.') digits += c;
    if (exp < 0) return sign + "0." + std::string(-exp - 1, '0') + digits;
    if (digits.size() <= static_cast<std::size_t>(exp) + 1)
        return sign + digits + std::string(exp + 1 - digits.size(), '0') + ".0";
    return sign + digits.substr(0, exp + 1) + "." + digits.substr(exp + 1);
}

std::string value_text(const Value& v) {
    if (v.is_real()) return double_text(v.as_double());
    if (v.is_money()) {
        // exactly, in the form a real column had ("5.0", "0.3")
        std::string t = v.as_text();
        return t.find('.') == std::string::npos ? t + ".0" : t;
    }
    return v.as_text();
}

std::string quote(std::string_view field) {
    if (!needs_quotes(field)) return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string record(const std::vector<Value>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += quote(value_text(fields[i]));
    }
    out += "\r\n";
    return out;
}

void Writer::write(const std::vector<Value>& fields) {
    pending_ += record(fields);
    if (pending_.size() >= (1 << 16)) {
        file_.write(pending_);
        pending_.clear();
    }
}

void Writer::close() {
    if (closed_) return;
    closed_ = true;
    file_.write(pending_);
    pending_.clear();
    file_.commit();
}

std::string Header::get(const Record& rec, std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return i < rec.size() ? trim(rec[i]) : std::string();
    return {};
}

bool Header::has(std::string_view name) const {
    for (const auto& n : names_)
        if (n == name) return true;
    return false;
}

}  // namespace core::csv
