#include "keys.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

#include "flat.h"

namespace keys {
namespace {

// Plain Return that an entry or a list let through moves on to the next field, past the
// buttons that only help fill a field (a date's calendar button: PASSED_BY_RETURN).
class ReturnMovesOn : public QObject {
  public:
    explicit ReturnMovesOn(QWidget* window) : QObject(window), window_(window) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        bool plain = (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (!plain || (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter)) return false;
        QWidget* f = QApplication::focusWidget();
        if (!f || !window_->isAncestorOf(f)) return false;
        if (!qobject_cast<QLineEdit*>(f) && !qobject_cast<QComboBox*>(f)) return false;
        QWidget* next = f->nextInFocusChain();
        while (next && next != f && (!takes_tab(next) || next->property(PASSED_BY_RETURN).toBool()))
            next = next->nextInFocusChain();
        if (next && next != f) next->setFocus(Qt::TabFocusReason);
        return true;
    }

  private:
    bool takes_tab(QWidget* w) const {
        return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
               window_->isAncestorOf(w);
    }
    QWidget* window_;
};

// Tab into an entry: no selection, the cursor at the end (after the entry's own focus handling).
class TabKeepsText : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::FocusIn) return false;
        auto reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) return false;
        if (auto* line = qobject_cast<QLineEdit*>(obj)) {
            QPointer<QLineEdit> p(line);
            // The filter runs before QLineEdit handles the focus and selects its text, so the
            // cursor move waits for the event loop; by then the focus may have moved elsewhere.
            QTimer::singleShot(0, line, [p] {
                if (p && p->hasFocus()) p->end(false);
            });
        }
        return false;
    }
};

// Escape while a popup is open (a drop-down list, a completer's list, a menu) belongs to the
// popup: it closes the popup only, never the dialog under it.
class EscapeClosesPopup : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::ShortcutOverride) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Escape || !QApplication::activePopupWidget()) return false;
        k->accept();  // no shortcut: the key goes to the popup, which closes
        return true;
    }
};

}  // namespace

void bind(QWidget* window, std::function<void()> save, std::function<void()> cancel) {
    window->setProperty("keys_bound", true);  // a second Escape binding would silence both
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    esc->setContext(Qt::WindowShortcut);
    QPointer<QWidget> w(window);
    QObject::connect(esc, &QShortcut::activated, window, [w, cancel] {
        if (cancel)
            guarded(cancel);
        else if (w)
            w->close();
    });
    if (save)
        for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* s = new QShortcut(QKeySequence(Qt::CTRL | key), window);
            s->setContext(Qt::WindowShortcut);
            QObject::connect(s, &QShortcut::activated, window, [save] { guarded(save); });
        }
    window->installEventFilter(new ReturnMovesOn(window));
}

void install() {
    static bool done = false;
    if (done) return;
    done = true;
    qApp->installEventFilter(new TabKeepsText(qApp));
    qApp->installEventFilter(new EscapeClosesPopup(qApp));
}

}  // namespace keys
