#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <memory>

#ifdef _WIN32
#include <shellscalingapi.h>
#endif

#include "app.h"
#include "auto_backup.h"

namespace {
// Closing the main window ends the program at once, even with an entry view still open,
// after the book's automatic local copy of the day.
class QuitOnClose : public QObject {
  public:
    explicit QuitOnClose(App* app) : QObject(app), app_(app) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Close) {
            app_->keep_geometry();
            if (app_->session().user()) app_->session().backups()->run();
            QApplication::quit();
        }
        return false;
    }

  private:
    App* app_;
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
    // A small laptop screen gets a window that fits it, title bar and borders included.
    if (QScreen* screen = app->screen())
        app->resize(app->size().boundedTo(screen->availableGeometry().size() - QSize(16, 48)));
#ifdef _WIN32
    app->showMaximized();
#else
    app->show();
#endif
    return qt.exec();
}
