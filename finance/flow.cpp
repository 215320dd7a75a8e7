#include "flow.h"

#include <QWidget>

Flow::Flow(QWidget* parent, int spacing) : QLayout(parent) {
    setSpacing(spacing);
}

Flow::~Flow() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void Flow::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* Flow::takeAt(int i) {
    return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr;
}

void Flow::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    arrange(r, true);
}

QSize Flow::sizeHint() const {
    QSize s;  // all on one line
    for (QLayoutItem* item : items_) {
        QSize h = item->sizeHint();
        s.setWidth(s.width() + h.width() + (s.width() > 0 ? spacing() : 0));
        s.setHeight(std::max(s.height(), h.height()));
    }
    QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize Flow::minimumSize() const {
    QSize s;  // the widest item alone on its line
    for (QLayoutItem* item : items_) s = s.expandedTo(item->sizeHint());
    QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int Flow::arrange(const QRect& r, bool place) const {
    QMargins m = contentsMargins();
    QRect room = r.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = room.x(), y = room.y(), line = 0;
    for (QLayoutItem* item : items_) {
        if (item->widget() && item->widget()->isHidden()) continue;
        QSize h = item->sizeHint();
        if (x > room.x() && x + h.width() > room.right() + 1) {  // on to the next line
            x = room.x();
            y += line + spacing();
            line = 0;
        }
        if (place) item->setGeometry(QRect(QPoint(x, y), h));
        x += h.width() + spacing();
        line = std::max(line, h.height());
    }
    return y + line - r.y() + m.bottom();
}
