// What the command line hands to other programs: the desktop's openers and mail program, run
// without a shell, and the PDF module, loaded once.
#pragma once

#include <string>
#include <vector>

#include "pdf_module.h"

namespace cli {

// Runs argv[0], found on the PATH, with exactly these arguments (no shell) and waits for it;
// true when it ran and ended with 0.
bool run_program(const std::vector<std::string>& argv);
// The loaded PDF module, else Error "<why> PDF output needs the PDF module (<file>)."
pdfs::PdfModule& pdf_module();

}  // namespace cli
