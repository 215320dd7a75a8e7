// The desktop's PDF module: looked for once, when the program starts (see pdfs/pdf_load.h
// for where). Screens build their PDF buttons only when loaded() is not null.
#pragma once

#include <functional>
#include <string>

#include "pdf_module.h"

class QWidget;

namespace pdfs {

PdfModule* loaded();            // the module, or null: run without PDF output
const std::string& why_absent();  // why there is no module (empty when there is one)
// Looks again: for `choice` (a module path or "off") when given, else as at start-up
// (tests switch the module on and off).
void reload(const char* choice = nullptr);

// The desktop's PDF viewer launcher, found on the PATH.
inline constexpr const char* VIEWER = "xdg-open";
// Shows a written PDF in the desktop's default viewer without waiting for it; when no viewer
// takes it (the launcher is missing or ends in failure), an information box titled with the
// application name says where the file is: not_opened(path).
void open_and_tell(QWidget* parent, const std::string& path);
std::string not_opened(const std::string& path);
// Runs one producing operation and opens its file; its error is shown in an error box
// titled with the application name. Nothing happens without a module.
void produce_and_open(QWidget* parent, const std::function<std::string(PdfModule&)>& make);

}  // namespace pdfs
