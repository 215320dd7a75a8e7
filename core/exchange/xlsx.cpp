#include "exchange/xlsx.h"

#include <expat.h>
#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "quorvel.h"

namespace core::xlsx {

namespace {

using Attrs = std::map<std::string, std::string>;

class Archive {
public:
    Archive(std::string_view bytes, const std::string& name) : name_(name) {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
        if (src) zip_ = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
        if (!zip_) {
            std::string why = zip_error_strerror(&err);
            if (src) zip_source_free(src);
            zip_error_fini(&err);
            throw Error(name + " is not a readable XLSX workbook (" + why +
                        "); it may be cut short. Nothing was imported.");
        }
        zip_error_fini(&err);
    }
    ~Archive() {
        if (zip_) zip_discard(zip_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool has(const std::string& part) const { return zip_name_locate(zip_, part.c_str(), 0) >= 0; }

    std::string read(const std::string& part) const {
        zip_stat_t st;
        zip_file_t* f = nullptr;
        if (zip_stat(zip_, part.c_str(), 0, &st) != 0 || !(f = zip_fopen(zip_, part.c_str(), 0)))
            throw Error(name_ + " is not an XLSX workbook: it has no " + part + ".");
        std::string out;
        char buf[1 << 16];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
        bool bad = n < 0;
        zip_fclose(f);
        if (bad || out.size() != st.size)
            throw Error(name_ + ": the workbook's part " + part +
                        " is damaged; it may be cut short. Nothing was imported.");
        return out;
    }

private:
    std::string name_;
    zip_t* zip_ = nullptr;
};

// Runs expat over `xml`, calling open(element, attributes), text(chars) and close(element)
// with the element's local name (no namespace prefix).
struct Sax {
    std::function<void(const std::string&, const Attrs&)> open;
    std::function<void(std::string_view)> text;
    std::function<void(const std::string&)> close;

    static std::string local(const char* n) {
        const char* colon = std::strrchr(n, ':');
        return colon ? colon + 1 : n;
    }
    void run(const std::string& xml, const std::string& what) {
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> p(
            XML_ParserCreate("UTF-8"), &XML_ParserFree);
        XML_SetUserData(p.get(), this);
        XML_SetElementHandler(
            p.get(),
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
            });
        XML_SetCharacterDataHandler(p.get(), [](void* self, const XML_Char* t, int len) {
            auto* s = static_cast<Sax*>(self);
            if (s->text) s->text(std::string_view(t, static_cast<std::size_t>(len)));
        });
        if (XML_Parse(p.get(), xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_ERROR)
            throw Error(what + " is damaged (" + XML_ErrorString(XML_GetErrorCode(p.get())) +
                        " at line " + std::to_string(XML_GetCurrentLineNumber(p.get())) +
                        "). Nothing was imported.");
    }
};

std::string first_sheet_part(const Archive& zip, const std::string& name) {
    std::string rid;
    Sax book;
    book.open = [&](const std::string& el, const Attrs& a) {
        if (el == "sheet" && rid.empty() && a.count("id")) rid = a.at("id");
    };
    book.run(zip.read("xl/workbook.xml"), name + ": the workbook");
    if (rid.empty()) throw Error(name + ": the workbook has no sheet.");
    std::string target;
    Sax rels;
    rels.open = [&](const std::string& el, const Attrs& a) {
        if (el == "Relationship" && a.count("Id") && a.at("Id") == rid && a.count("Target"))
            target = a.at("Target");
    };
    rels.run(zip.read("xl/_rels/workbook.xml.rels"), name + ": the workbook's relations");
    if (target.empty()) throw Error(name + ": the workbook does not say where its first sheet is.");
    if (target[0] == '/') return target.substr(1);
    return "xl/" + target;
}

std::vector<std::string> shared_strings(const Archive& zip, const std::string& name) {
    std::vector<std::string> out;
    if (!zip.has("xl/sharedStrings.xml")) return out;
    bool in_t = false, in_rph = false;
    Sax s;
    s.open = [&](const std::string& el, const Attrs&) {
        if (el == "si") out.emplace_back();
        if (el == "rPh") in_rph = true;  // phonetic runs are not part of the text
        if (el == "t" && !in_rph) in_t = true;
    };
    s.text = [&](std::string_view t) {
        if (in_t && !out.empty()) out.back() += t;
    };
    s.close = [&](const std::string& el) {
        if (el == "t") in_t = false;
        if (el == "rPh") in_rph = false;
    };
    s.run(zip.read("xl/sharedStrings.xml"), name + ": the shared strings");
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
std::vector<bool> date_styles(const Archive& zip, const std::string& name) {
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
    s.run(zip.read("xl/styles.xml"), name + ": the styles");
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

std::size_t column_of(const std::string& ref) {
    std::size_t col = 0;
    for (char c : ref) {
        if (c < 'A' || c > 'Z') break;
        col = col * 26 + static_cast<std::size_t>(c - 'A' + 1);
    }
    return col == 0 ? 0 : col - 1;
}

}  // namespace

std::vector<std::vector<std::string>> first_sheet(std::string_view bytes, const std::string& name) {
    Archive zip(bytes, name);
    if (!zip.has("xl/workbook.xml"))
        throw Error(name + " is a ZIP file but not an XLSX workbook (it has no xl/workbook.xml).");
    const std::string part = first_sheet_part(zip, name);
    const auto strings = shared_strings(zip, name);
    const auto dated = date_styles(zip, name);

    std::vector<std::vector<std::string>> rows;
    std::string type, value;
    std::size_t col = 0, next_col = 0;
    int style = 0;
    bool in_cell = false, in_value = false;
    Sax s;
    s.open = [&](const std::string& el, const Attrs& a) {
        if (el == "row") {
            rows.emplace_back();
            next_col = 0;
        } else if (el == "c") {
            in_cell = true;
            type = a.count("t") ? a.at("t") : "n";
            style = a.count("s") ? std::atoi(a.at("s").c_str()) : 0;
            col = a.count("r") ? column_of(a.at("r")) : next_col;
            value.clear();
        } else if (in_cell && (el == "v" || el == "t")) {
            in_value = true;
        }
    };
    s.text = [&](std::string_view t) {
        if (in_value) value += t;
    };
    s.close = [&](const std::string& el) {
        if (el == "v" || el == "t") in_value = false;
        if (el != "c" || rows.empty()) return;
        in_cell = false;
        std::string text;
        if (type == "s") {
            std::size_t k = static_cast<std::size_t>(std::strtoull(value.c_str(), nullptr, 10));
            if (k >= strings.size())
                throw Error(name + ": a cell names a shared text the workbook does not have.");
            text = strings[k];
        } else if (type == "b") {
            text = value == "1" ? "TRUE" : "FALSE";
        } else if (type == "n" && !value.empty()) {
            bool is_date = style >= 0 && static_cast<std::size_t>(style) < dated.size() && dated[style];
            text = is_date ? serial_date(std::strtod(value.c_str(), nullptr)) : number_text(value);
        } else {
            text = value;  // inline and formula strings, errors as written
        }
        auto& row = rows.back();
        if (row.size() <= col) row.resize(col + 1);
        row[col] = std::move(text);
        next_col = col + 1;
    };
    s.run(zip.read(part), name + ": the first sheet");
    // rows with no text at all are left out, as empty lines of a CSV file are
    std::erase_if(rows, [](const std::vector<std::string>& r) {
        for (const auto& c : r)
            if (!c.empty()) return false;
        return true;
    });
    return rows;
}

}  // namespace core::xlsx
