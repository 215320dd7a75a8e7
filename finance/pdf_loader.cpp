#include "pdf_loader.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <exception>
#include <set>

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

std::string not_opened(const std::string& path) {
    return "No program could open the PDF. The PDF is saved at " + path + ".";
}

void open_and_tell(QWidget* parent, const std::string& path) {
    if (!loaded()) return;
    QFileInfo info(QString::fromStdString(path));
    if (!info.isFile()) {
        QMessageBox::information(
            parent, core::APP_NAME,
            QString::fromStdString("The PDF " + path + " is not there any more."));
        return;
    }
    // The viewer is started here rather than by a detached launch, whose success only means
    // the launcher ran: its exit status says whether a viewer took the file. Nothing waits
    // for it, so the window stays live; a viewer still open when the program ends is left
    // running (the process object is kept, never destroyed while it runs).
    static std::set<QProcess*> running;
    auto* viewer = new QProcess();
    running.insert(viewer);
    QPointer<QWidget> owner = parent;
    auto tell = [viewer, owner, path] {
        if (!running.erase(viewer)) return;  // told once: an error can follow the finish
        viewer->deleteLater();
        QMessageBox::information(owner ? owner.data() : QApplication::activeWindow(),
                                 core::APP_NAME, QString::fromStdString(not_opened(path)));
    };
    QObject::connect(viewer, &QProcess::finished, viewer,
                     [viewer, tell](int code, QProcess::ExitStatus status) {
                         if (code != 0 || status != QProcess::NormalExit) return tell();
                         if (running.erase(viewer)) viewer->deleteLater();
                     });
    QObject::connect(viewer, &QProcess::errorOccurred, viewer, [tell](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) tell();
    });
    viewer->setStandardInputFile(QProcess::nullDevice());
    viewer->setStandardOutputFile(QProcess::nullDevice());
    viewer->setStandardErrorFile(QProcess::nullDevice());
    viewer->start(VIEWER, {info.absoluteFilePath()});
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
