// Reading a written PDF back as text with poppler's pdftotext, as a reader would see it.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace testing_support {

// The text of every page of the PDF, in reading order ("-layout" keeps a row's cells on one
// line); throws when pdftotext cannot read the file.
inline std::string pdf_text(const std::string& path, bool layout = true) {
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    std::string cmd = std::string("pdftotext ") + (layout ? "-layout " : "") + quoted + " - 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("pdftotext cannot be started");
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (pclose(p) != 0) throw std::runtime_error("pdftotext failed on " + path + ": " + out);
    return out;
}

}  // namespace testing_support
