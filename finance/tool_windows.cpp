#include "tool_windows.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QScreen>
#include <QSettings>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include "flat.h"
#include "keys.h"
#include "theme.h"

namespace geometry {
namespace {
QString key(const std::string& user, const QString& name) {
    // A user name may hold "/" or "=": encoded, it stays one key.
    QString who = QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(user)));
    return QString("windows/%1/%2").arg(who.isEmpty() ? QStringLiteral("-") : who, name);
}
QSettings store() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Quorvel", "Finance Manager");
}
}  // namespace

void save(const QWidget* w, const std::string& user, const QString& name) {
    store().setValue(key(user, name), w->saveGeometry());
}

bool restore(QWidget* w, const std::string& user, const QString& name) {
    QByteArray saved = store().value(key(user, name)).toByteArray();
    return !saved.isEmpty() && w->restoreGeometry(saved);
}
}  // namespace geometry

namespace tool_windows {
namespace {
// Keeps the window's size and position for its user when it closes.
class KeepsGeometry : public QObject {
  public:
    KeepsGeometry(QWidget* w, std::string user) : QObject(w), window_(w), user_(std::move(user)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Close) geometry::save(window_, user_, window_->objectName());
        return false;
    }

  private:
    QWidget* window_;
    std::string user_;
};
}  // namespace

void close_others(const QWidget* main) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != main && w->isVisible() && w->isWindow()) w->close();
}

void setup(QWidget* w, const QString& name, const QString& title, QSize size) {
    w->setObjectName(name);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setWindowTitle(title);
    w->setStyleSheet(QString("#%1 { background: %2; }").arg(name, theme::WHITE));
    w->resize(size);
}

void fit_screen(QWidget* w, const QWidget* main) {
    QScreen* screen = main ? main->screen() : w->screen();
    if (!screen) return;
    QSize frame = main ? main->frameGeometry().size() - main->size() : QSize(0, 0);
    QSize room = screen->availableGeometry().size() - frame;
    w->setMinimumSize(w->minimumSize().boundedTo(room));
    w->resize(w->size().boundedTo(room));
}

QWidget* make(QWidget* parent, const QString& name, const QString& title, QSize size) {
    auto* w = new QWidget(parent, Qt::Window);
    setup(w, name, title, size);
    return w;
}

void show(QWidget* w, const std::string& user) {
    QWidget* main = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    if (auto* box = qobject_cast<QBoxLayout*>(w->layout())) {
        auto* bar = new QHBoxLayout();
        bar->addStretch(1);
        auto* close = flat(
            w, "Close", [w] { w->close(); }, theme::MUT, theme::WHITE, theme::ui(10, true), 12, 6);
        close->setObjectName(w->objectName() + "_close");
        bar->addWidget(close);
        box->addLayout(bar);
    }
    if (!w->property("keys_bound").toBool()) keys::bind(w, {});
    w->installEventFilter(new KeepsGeometry(w, user));
    if (!geometry::restore(w, user, w->objectName()) && main) {
        w->resize(w->size().expandedTo(w->minimumSizeHint()));  // the size it will show at
        fit_screen(w, main);
        theme::place_over(w, main);
    }
    w->winId();  // its native window exists: it can be tied to the main one
    if (main && main->windowHandle()) w->windowHandle()->setTransientParent(main->windowHandle());
    w->show();
    w->raise();
    w->activateWindow();
}
}  // namespace tool_windows
