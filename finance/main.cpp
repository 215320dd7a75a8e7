#include <QApplication>
#include <QMessageBox>
#include <memory>

#ifdef _WIN32
#include <shellscalingapi.h>
#endif

#include "app.h"

namespace {
// Closing the main window ends the program at once, even with an entry view still open.
class QuitOnClose : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Close) QApplication::quit();
        return false;
    }
};
}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    SetProcessDpiAwareness(PROCESS_SYSTEM_DPI_AWARE);  // a failure is ignored
#endif
    QApplication qt(argc, argv);
    std::unique_ptr<App> app;
    try {
        app = std::make_unique<App>();
    } catch (const std::exception& e) {  // the book cannot be opened or initialised
        QMessageBox::critical(nullptr, core::APP_NAME, QString::fromUtf8(e.what()));
        return 1;
    }
    app->installEventFilter(new QuitOnClose(app.get()));
#ifdef _WIN32
    app->showMaximized();
#else
    app->show();
#endif
    return qt.exec();
}
