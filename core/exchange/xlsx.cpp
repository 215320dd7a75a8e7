#include "exchange/xlsx.h"

#include <expat.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>

#include "quorvel.h"

namespace core::xlsx {

namespace {

using Attrs = std::map<std::string, std::string>;

const char* local(const char* n) {
    const char* colon = std::strrchr(n, ':');
    return colon ? colon + 1 : n;
}

class Archive {
public:
    Archive(int fd, const std::string& name) : name_(name) {
        int code = 0;
        zip_ = zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (!zip_) {
            ::close(fd);  // zip_fdopen keeps it only when it opens the archive
            zip_error_t err;
            zip_error_init_with_code(&err, code);
            std::string why = zip_error_strerror(&err);
            zip_error_fini(&err);
            throw Error(name + " is not a readable XLSX workbook (" + why +
                        "); it may be cut short. Nothing was imported.");
        }
    }
    ~Archive() {
        if (zip_) zip_discard(zip_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool has(const std::string& part) const { return zip_name_locate(zip_, part.c_str(), 0) >= 0; }
    const std::string& name() const { return name_; }
    zip_t* zip() const { return zip_; }

private:
    std::string name_;
    zip_t* zip_ = nullptr;
};

// One part of the workbook read a piece at a time; a part that ends early or fails its check
// sum is refused.
class Entry {
public:
    Entry(const Archive& zip, const std::string& part) : zip_(zip), part_(part) {
        if (zip_stat(zip.zip(), part.c_str(), 0, &st_) != 0 || !(f_ = zip_fopen(zip.zip(), part.c_str(), 0)))
            throw Error(zip.name() + " is not an XLSX workbook: it has no " + part + ".");
    }
    ~Entry() {
        if (f_) zip_fclose(f_);
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    // The next piece into `buf`; 0 at the end.
    std::size_t read(char* buf, std::size_t size) {
        zip_int64_t n = zip_fread(f_, buf, size);
        if (n < 0 || (n == 0 && read_ != st_.size))
            throw Error(zip_.name() + ": the workbook's part " + part_ +
                        " is damaged; it may be cut short. Nothing was imported.");
        read_ += static_cast<zip_uint64_t>(n);
        return static_cast<std::size_t>(n);
    }
    double done() const { return st_.size ? static_cast<double>(read_) / static_cast<double>(st_.size) : 1.0; }

private:
    const Archive& zip_;
    std::string part_;
    zip_stat_t st_{};
    zip_file_t* f_ = nullptr;
    zip_uint64_t read_ = 0;
};

// An expat parser fed a piece at a time; `handlers` gets the element and text events.
class Parser {
public:
    explicit Parser(void* handlers, XML_StartElementHandler open, XML_EndElementHandler close,
                    XML_CharacterDataHandler text)
        : p_(XML_ParserCreate("UTF-8"), &XML_ParserFree) {
        XML_SetUserData(p_.get(), handlers);
        XML_SetElementHandler(p_.get(), open, close);
        XML_SetCharacterDataHandler(p_.get(), text);
    }
    // False when a handler stopped the parser (it keeps its own reason).
    bool feed(const char* data, std::size_t size, bool last, const std::string& what) {
        if (XML_Parse(p_.get(), data, static_cast<int>(size), last) == XML_STATUS_OK) return true;
        if (XML_GetErrorCode(p_.get()) == XML_ERROR_ABORTED) return false;
        throw Error(what + " is damaged (" + XML_ErrorString(XML_GetErrorCode(p_.get())) + " at line " +
                        std::to_string(XML_GetCurrentLineNumber(p_.get())) + "). Nothing was imported.");
    }
    void stop() { XML_StopParser(p_.get(), XML_FALSE); }

private:
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> p_;
};

constexpr std::size_t PIECE = 1 << 16;

// The events of a small part, with its attributes by local name.
struct Sax {
    std::function<void(const std::string&, const Attrs&)> open;
    std::function<void(std::string_view)> text;
    std::function<void(const std::string&)> close;

    void run(const Archive& zip, const std::string& part, const std::string& what) {
        Parser p(
            this,
            [](void* self, const XML_Char* n, const XML_Char** atts) {
                auto* s = static_cast<Sax*>(self);
                if (!s->open) return;
                Attrs a;
                for (int i = 0; atts[i]; i += 2) a[local(atts[i])] = atts[i + 1];
                s->open(local(n), a);
            },
            [](void* self, const XML_Char* n) {
                auto* s = static_cast<Sax*>(self);
                if (s->close) s->close(local(n));
            },
            [](void* self, const XML_Char* t, int len) {
                auto* s = static_cast<Sax*>(self);
                if (s->text) s->text(std::string_view(t, static_cast<std::size_t>(len)));
            });
        Entry in(zip, part);
        std::vector<char> buf(PIECE);
        for (;;) {
            std::size_t n = in.read(buf.data(), buf.size());
            p.feed(buf.data(), n, n == 0, what);
            if (n == 0) return;
        }
    }
};

std::string first_sheet_part(const Archive& zip) {
    const std::string& name = zip.name();
    std::string rid;
    Sax book;
    book.open = [&](const std::string& el, const Attrs& a) {
        if (el == "sheet" && rid.empty() && a.count("id")) rid = a.at("id");
    };
    book.run(zip, "xl/workbook.xml", name + ": the workbook");
    if (rid.empty()) throw Error(name + ": the workbook has no sheet.");
    std::string target;
    Sax rels;
    rels.open = [&](const std::string& el, const Attrs& a) {
        if (el == "Relationship" && a.count("Id") && a.at("Id") == rid && a.count("Target"))
            target = a.at("Target");
    };
    rels.run(zip, "xl/_rels/workbook.xml.rels", name + ": the workbook's relations");
    if (target.empty()) throw Error(name + ": the workbook does not say where its first sheet is.");
    if (target[0] == '/') return target.substr(1);
    return "xl/" + target;
}

// The shared texts, one after another in one string: a workbook of many rows holds many.
struct Strings {
    std::string pool;
    std::vector<std::uint32_t> ends;
    std::size_t size() const { return ends.size(); }
    std::string at(std::size_t k) const {
        const std::size_t from = k ? ends[k - 1] : 0;
        return pool.substr(from, ends[k] - from);
    }
};

Strings shared_strings(const Archive& zip) {
    Strings out;
    if (!zip.has("xl/sharedStrings.xml")) return out;
    bool in_t = false, in_rph = false, in_si = false;
    Sax s;
    s.open = [&](const std::string& el, const Attrs&) {
        if (el == "si") in_si = true;
        if (el == "rPh") in_rph = true;  // phonetic runs are not part of the text
        if (el == "t" && !in_rph) in_t = true;
    };
    s.text = [&](std::string_view t) {
        if (in_t && in_si) out.pool += t;
    };
    s.close = [&](const std::string& el) {
        if (el == "t") in_t = false;
        if (el == "rPh") in_rph = false;
        if (el == "si") {
            in_si = false;
            if (out.pool.size() > UINT32_MAX)
                throw Error(zip.name() + ": the workbook's shared texts are too large to read.");
            out.ends.push_back(static_cast<std::uint32_t>(out.pool.size()));
        }
    };
    s.run(zip, "xl/sharedStrings.xml", zip.name() + ": the shared strings");
    out.pool.shrink_to_fit();
    return out;
}

bool date_code(const std::string& code) {
    bool quoted = false, bracket = false;
    for (char c : code) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '[') bracket = true;
        if (c == ']') bracket = false;
        if (bracket) continue;
        if (std::strchr("dmyhsDMYHS", c)) return true;
    }
    return false;
}

// For each cell style, whether it shows a date.
std::vector<bool> date_styles(const Archive& zip) {
    std::vector<bool> out;
    if (!zip.has("xl/styles.xml")) return out;
    std::set<int> dates = {14, 15, 16, 17, 18, 19, 20, 21, 22, 45, 46, 47};
    std::vector<int> xfs;
    bool in_xfs = false;
    Sax s;
    s.open = [&](const std::string& el, const Attrs& a) {
        if (el == "numFmt" && a.count("numFmtId") && a.count("formatCode") &&
            date_code(a.at("formatCode")))
            dates.insert(std::atoi(a.at("numFmtId").c_str()));
        if (el == "cellXfs") in_xfs = true;
        if (el == "xf" && in_xfs)
            xfs.push_back(a.count("numFmtId") ? std::atoi(a.at("numFmtId").c_str()) : 0);
    };
    s.close = [&](const std::string& el) {
        if (el == "cellXfs") in_xfs = false;
    };
    s.run(zip, "xl/styles.xml", zip.name() + ": the styles");
    for (int id : xfs) out.push_back(dates.count(id) > 0);
    return out;
}

// A serial day number (1900 date system) as date and time to the second.
std::string serial_date(double serial) {
    long long secs = std::llround(serial * 86400.0);
    long long days = secs / 86400 - 25569;  // 1899-12-30 to 1970-01-01
    long long rest = secs % 86400;
    // civil from days (Howard Hinnant)
    long long z = days + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = static_cast<long long>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    unsigned d = doy - (153 * mp + 2) / 5 + 1;
    unsigned m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", y, m, d, rest / 3600,
                  rest / 60 % 60, rest % 60);
    return buf;
}

// A number cell to four decimals, trailing zeros dropped ("30880.5", "-50000").
std::string number_text(const std::string& v) {
    // most cells hold a plain number already: its trailing zeros dropped, nothing converted
    std::size_t i = v.size() && v[0] == '-' ? 1 : 0, digits = 0, point = std::string::npos;
    for (std::size_t k = i; k < v.size(); ++k) {
        if (v[k] == '.' && point == std::string::npos) point = k;
        else if (!std::isdigit(static_cast<unsigned char>(v[k]))) digits = SIZE_MAX;
        else if (digits != SIZE_MAX) ++digits;
    }
    if (digits != SIZE_MAX && digits > 0 && (point == std::string::npos || v.size() - point - 1 <= 4) &&
        point != i && point != v.size() - 1) {
        std::string s = v;
        if (point != std::string::npos) {
            while (s.back() == '0') s.pop_back();
            if (s.back() == '.') s.pop_back();
        }
        if (s == "-0") s = "0";
        return s;
    }
    char* end = nullptr;
    double d = std::strtod(v.c_str(), &end);
    if (end == v.c_str() || !std::isfinite(d)) return v;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", d);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

std::size_t column_of(const char* ref) {
    std::size_t col = 0;
    for (; *ref >= 'A' && *ref <= 'Z'; ++ref) col = col * 26 + static_cast<std::size_t>(*ref - 'A' + 1);
    return col == 0 ? 0 : col - 1;
}

}  // namespace

struct SheetReader::Impl {
    Archive zip;
    Strings strings;
    std::vector<bool> dated;
    std::unique_ptr<Entry> sheet;
    std::string what;
    Parser parser;
    std::vector<char> buf = std::vector<char>(PIECE);
    bool at_end = false;
    // the row and cell being read
    std::deque<std::vector<std::string>> ready;
    std::vector<std::string> row;
    bool in_row = false, in_cell = false, in_value = false, row_has_text = false;
    std::string type, value;
    std::size_t col = 0, next_col = 0;
    int style = 0;
    std::string failure;  // why a handler stopped the parser

    Impl(int fd, const std::string& name)
        : zip(fd, name),
          parser(this, &Impl::on_open, &Impl::on_close, &Impl::on_text) {
        if (!zip.has("xl/workbook.xml"))
            throw Error(name + " is a ZIP file but not an XLSX workbook (it has no xl/workbook.xml).");
        const std::string part = first_sheet_part(zip);
        strings = shared_strings(zip);
        dated = date_styles(zip);
        sheet = std::make_unique<Entry>(zip, part);
        what = name + ": the first sheet";
    }

    static void on_open(void* self, const XML_Char* n, const XML_Char** atts) {
        auto& m = *static_cast<Impl*>(self);
        if (!m.failure.empty()) return;
        const char* el = local(n);
        if (std::strcmp(el, "row") == 0) {
            m.row.clear();
            m.in_row = true;
            m.row_has_text = false;
            m.next_col = 0;
        } else if (std::strcmp(el, "c") == 0 && m.in_row) {
            m.in_cell = true;
            m.type = "n";
            m.style = 0;
            m.col = m.next_col;
            for (int i = 0; atts[i]; i += 2) {
                const char* a = local(atts[i]);
                if (std::strcmp(a, "t") == 0) m.type = atts[i + 1];
                else if (std::strcmp(a, "s") == 0) m.style = std::atoi(atts[i + 1]);
                else if (std::strcmp(a, "r") == 0) m.col = column_of(atts[i + 1]);
            }
            m.value.clear();
        } else if (m.in_cell && (std::strcmp(el, "v") == 0 || std::strcmp(el, "t") == 0)) {
            m.in_value = true;
        }
    }

    static void on_text(void* self, const XML_Char* t, int len) {
        auto& m = *static_cast<Impl*>(self);
        if (!m.failure.empty()) return;
        if (m.in_value) m.value.append(t, static_cast<std::size_t>(len));
    }

    static void on_close(void* self, const XML_Char* n) {
        auto& m = *static_cast<Impl*>(self);
        if (!m.failure.empty()) return;
        const char* el = local(n);
        if (std::strcmp(el, "v") == 0 || std::strcmp(el, "t") == 0) {
            m.in_value = false;
        } else if (std::strcmp(el, "c") == 0 && m.in_cell) {
            m.in_cell = false;
            m.cell();
        } else if (std::strcmp(el, "row") == 0 && m.in_row) {
            m.in_row = false;
            // rows with no text at all are left out, as empty lines of a CSV file are
            if (m.row_has_text) m.ready.push_back(std::move(m.row));
            m.row = {};
        }
    }

    void cell() {
        std::string text;
        if (type == "s") {
            std::size_t k = static_cast<std::size_t>(std::strtoull(value.c_str(), nullptr, 10));
            if (k >= strings.size()) {
                // no exception may cross the parser: it is stopped, and fill() says why
                failure = zip.name() + ": a cell names a shared text the workbook does not have.";
                parser.stop();
                return;
            }
            text = strings.at(k);
        } else if (type == "b") {
            text = value == "1" ? "TRUE" : "FALSE";
        } else if (type == "n" && !value.empty()) {
            bool is_date = style >= 0 && static_cast<std::size_t>(style) < dated.size() && dated[style];
            text = is_date ? serial_date(std::strtod(value.c_str(), nullptr)) : number_text(value);
        } else {
            text = value;  // inline and formula strings, errors as written
        }
        if (row.size() <= col) row.resize(col + 1);
        row_has_text = row_has_text || !text.empty();
        row[col] = std::move(text);
        next_col = col + 1;
    }

    // Parses pieces of the sheet until a row is ready or the sheet ends.
    void fill() {
        while (ready.empty() && !at_end) {
            std::size_t got = sheet->read(buf.data(), buf.size());
            at_end = got == 0;
            if (!parser.feed(buf.data(), got, at_end, what)) throw Error(failure);
        }
    }
};

SheetReader::SheetReader(int fd, const std::string& name) : impl_(std::make_unique<Impl>(fd, name)) {}
SheetReader::~SheetReader() = default;

bool SheetReader::next(std::vector<std::string>& row) {
    impl_->fill();
    if (impl_->ready.empty()) return false;
    row = std::move(impl_->ready.front());
    impl_->ready.pop_front();
    return true;
}

double SheetReader::done() const { return impl_->sheet->done(); }

}  // namespace core::xlsx
