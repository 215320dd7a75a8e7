#include "a11y.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace a11y {
namespace {

// What the keyboard reaches: entries, lists, tables, buttons, tabs, scrolling areas.
bool is_control(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) || qobject_cast<const QAbstractButton*>(w);
}

// The label on the widget's left in its parent's grid or form row, or just before it in a row.
QString label_beside(const QWidget* w) {
    const QWidget* field = w;
    // a date entry sits in a box with its calendar button: the box has the label
    if (auto* p = w->parentWidget(); p && p->layout() && !p->layout()->inherits("QGridLayout") &&
                                     !p->layout()->inherits("QFormLayout") && !p->isWindow())
        if (p->parentWidget() && p->parentWidget()->layout() &&
            (p->parentWidget()->layout()->inherits("QGridLayout") ||
             p->parentWidget()->layout()->inherits("QFormLayout")))
            field = p;
    QWidget* parent = field->parentWidget();
    if (!parent || !parent->layout()) return {};
    QLayout* lay = parent->layout();
    if (auto* form = qobject_cast<QFormLayout*>(lay))
        if (auto* l = qobject_cast<QLabel*>(form->labelForField(const_cast<QWidget*>(field))))
            return l->text();
    if (auto* grid = qobject_cast<QGridLayout*>(lay)) {
        int at = grid->indexOf(const_cast<QWidget*>(field));
        if (at < 0) return {};
        int row, col, rs, cs;
        grid->getItemPosition(at, &row, &col, &rs, &cs);
        for (int c = col - 1; c >= 0; --c)
            if (auto* item = grid->itemAtPosition(row, c))
                if (auto* l = qobject_cast<QLabel*>(item->widget())) return l->text();
        return {};
    }
    // a row of a box layout: the nearest label before it
    QString found;
    for (int i = 0; i < lay->count(); ++i) {
        QWidget* other = lay->itemAt(i)->widget();
        if (other == field) return found;
        if (auto* l = qobject_cast<QLabel*>(other)) found = l->text();
    }
    return {};
}

QString words(QString s) {
    s.replace('_', ' ');
    return s.trimmed();
}

class NamesControls : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::Show || !obj->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(obj);
        if (w->accessibleName().isEmpty()) {
            QString name = name_for(w);
            if (!name.isEmpty()) w->setAccessibleName(name);
        }
        return false;
    }
};

}  // namespace

QString name_for(const QWidget* w) {
    if (!is_control(w)) return {};
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        QString text = b->text().trimmed();
        bool has_word = false;
        for (QChar c : text) has_word = has_word || c.isLetterOrNumber();
        if (has_word) return text;  // a button of a sign only ("📅") is named below
    }
    QString name = label_beside(w).trimmed();
    if (name.endsWith(':')) name.chop(1);
    if (name.isEmpty())
        if (auto* e = qobject_cast<const QLineEdit*>(w)) name = e->placeholderText();
    if (name.isEmpty()) name = w->toolTip();
    if (name.isEmpty()) name = words(w->objectName());
    return name;
}

void install() {
    static bool done = false;
    if (done) return;
    done = true;
    qApp->installEventFilter(new NamesControls(qApp));
}

}  // namespace a11y
