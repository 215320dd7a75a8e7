#include <QApplication>

#ifdef _WIN32
#include <shellscalingapi.h>
#endif

#include "app.h"

int main(int argc, char** argv) {
#ifdef _WIN32
    SetProcessDpiAwareness(PROCESS_SYSTEM_DPI_AWARE);  // a failure is ignored
#endif
    QApplication qt(argc, argv);
    App app;
#ifdef _WIN32
    app.showMaximized();
#else
    app.show();
#endif
    return qt.exec();
}
