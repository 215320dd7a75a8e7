/*
 * Keeps the one PDF module of the program and runs its operations for the screens, showing errors
 * and notes in message boxes. Producing a file leads on to opening it, unless the producer throws.
 */
#include "pdf_loader.h"

#include <QMessageBox>
#include <QString>
#include <exception>

#include "pdf_load.h"
#include "quorvel.h"

namespace pdfs {

namespace {
LoadResult& state() {
    static LoadResult r = load_module();
    return r;
}
}  // namespace

PdfModule* loaded() { return state().module; }
const std::string& why_absent() { return state().why; }
// Replaces module and reason together, so they always belong to the same attempt; a pointer
// obtained earlier is not updated.
void reload(const char* choice) { state() = load_module(choice); }

void open_and_tell(QWidget* parent, const std::string& path) {
    auto* m = loaded();
    if (!m) return;
    std::string note = m->open_pdf(path);
    if (!note.empty())
        QMessageBox::information(parent, core::APP_NAME, QString::fromStdString(note));
}

void produce_and_open(QWidget* parent, const std::function<std::string(PdfModule&)>& make) {
    auto* m = loaded();
    if (!m) return;
    std::string path;
    try {
        path = make(*m);
    } catch (const std::exception& e) {
        QMessageBox::critical(parent, core::APP_NAME, QString::fromUtf8(e.what()));
        return;
    }
    open_and_tell(parent, path);
}

}  // namespace pdfs
