// Reading a written PDF back as a reader would: its text with poppler's pdftotext, and the QR
// codes on its first page as a phone would read them.
#pragma once

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace testing_support {

namespace pdf_detail {

inline std::string quoted(const std::string& path) {
    std::string out = "'";
    for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The command's standard output (and error); its exit status in `status`.
inline std::string output_of(const std::string& cmd, int& status) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("cannot start: " + cmd);
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    status = pclose(p);
    return out;
}

}  // namespace pdf_detail

// The text of every page of the PDF, in reading order ("-layout" keeps a row's cells on one
// line); throws when pdftotext cannot read the file.
inline std::string pdf_text(const std::string& path, bool layout = true) {
    int status = 0;
    std::string out = pdf_detail::output_of(
        std::string("pdftotext ") + (layout ? "-layout " : "") + pdf_detail::quoted(path) + " - 2>&1", status);
    if (status != 0) throw std::runtime_error("pdftotext failed on " + path + ": " + out);
    return out;
}

// The text with every run of blanks and line ends made one space: a row's cells read as
// "Label value" however wide the page set them apart.
inline std::string squeezed(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isspace(c)) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// What the QR codes on the first page hold, one a line: the page drawn at 150 dpi by
// pdftoppm, then read by zbarimg. Empty when the page shows none.
inline std::string qr_codes_on_first_page(const std::string& path) {
    const std::string page = path + ".page";
    int status = 0;
    std::string drawn = pdf_detail::output_of("pdftoppm -r 150 -f 1 -l 1 -singlefile -png " +
                                                  pdf_detail::quoted(path) + " " + pdf_detail::quoted(page) + " 2>&1",
                                              status);
    if (status != 0) throw std::runtime_error("pdftoppm failed on " + path + ": " + drawn);
    // zbarimg ends with 4 when it finds no code: an answer, not a failure
    std::string codes = pdf_detail::output_of("zbarimg --quiet --raw " + pdf_detail::quoted(page + ".png"), status);
    std::remove((page + ".png").c_str());
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 4))
        throw std::runtime_error("zbarimg failed on the page of " + path);
    return codes;
}

}  // namespace testing_support
