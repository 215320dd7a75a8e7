#include "theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QStyleFactory>
#include <QTableWidget>

#include "quorvel.h"

namespace theme {

namespace {
QString family_or(const QString& wanted, QFontDatabase::SystemFont fallback) {
    if (QFontDatabase::families().contains(wanted)) return wanted;
    return QFontDatabase::systemFont(fallback).family();
}
QString sans_family() {
    static const QString family = [] {
        for (const QString& f : {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"),
                                 QStringLiteral("DejaVu Sans")})
            if (QFontDatabase::families().contains(f)) return f;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}
}  // namespace

QFont ui(int points, bool bold) {
    QFont f(sans_family(), points, bold ? QFont::Bold : QFont::Normal);
    // Emoji come from the colour emoji font, full-width signs (＋ －) from the fallback font.
    f.setFamilies(
        {sans_family(), QStringLiteral("Noto Color Emoji"), QStringLiteral("Droid Sans Fallback")});
    return f;
}

QFont mono(int points) {
    QFont f(family_or("Consolas", QFontDatabase::FixedFont), points);
    f.setStyleHint(QFont::Monospace);
    return f;
}

void apply_style() {
    if (auto* style = QStyleFactory::create("Fusion")) QApplication::setStyle(style);
    QApplication::setFont(ui(10));
    qApp->setStyleSheet(
        QString("QTableWidget { background: white; border: 1px solid %1; gridline-color: #edf1f2; }"
                "QTableWidget::item:selected { background: %2; color: white; }"
                "QHeaderView::section { background: #e9eef0; color: %3; border: none;"
                " border-right: 1px solid #dde4e6; padding: 4px; }"
                // Drop-down lists keep the Fusion frame and arrow; their text sits 4 pixels in.
                "QLineEdit { padding: 4px; background: white; border: 1px solid #c9d3d6;"
                " lineedit-password-character: 8226; }")  // masked entries show "•"
            .arg(CARD_BORDER, TEAL, INK));
}

QTableWidget* table(QWidget* parent, const std::vector<Column>& columns, int rows_high,
                    const QString& object_name) {
    auto* t = new QTableWidget(0, static_cast<int>(columns.size()), parent);
    t->setObjectName(object_name);
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(26);
    t->setFont(ui(11));
    t->horizontalHeader()->setFont(ui(10, true));
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setShowGrid(false);
    t->setFocusPolicy(Qt::NoFocus);  // no focus frame on the first cell
    t->setWordWrap(false);
    QStringList headings;
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        headings << columns[c].heading;
        t->setColumnWidth(c, columns[c].width);
    }
    t->setHorizontalHeaderLabels(headings);
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        t->horizontalHeaderItem(c)->setTextAlignment(columns[c].align | Qt::AlignVCenter);
    t->horizontalHeader()->setStretchLastSection(false);
    t->setProperty("aligns", [&] {
        QVariantList a;
        for (const auto& col : columns) a << static_cast<int>(col.align);
        return a;
    }());
    t->setMinimumHeight(28 + 26 * rows_high);
    return t;
}

void add_row(QTableWidget* t, const std::vector<QString>& cells, qint64 key) {
    int r = t->rowCount();
    t->insertRow(r);
    QVariantList aligns = t->property("aligns").toList();
    for (int c = 0; c < static_cast<int>(cells.size()) && c < t->columnCount(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        int a = c < aligns.size() ? aligns[c].toInt() : static_cast<int>(Qt::AlignLeft);
        item->setTextAlignment(Qt::Alignment(a) | Qt::AlignVCenter);
        if (c == 0) item->setData(Qt::UserRole, key);
        t->setItem(r, c, item);
    }
}

qint64 row_key(QTableWidget* t, int row) {
    auto* item = t->item(row, 0);
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

QString money(double v, bool symbol) {
    return q(core::money(core::Value(v), symbol));
}

QLabel* label(QWidget* parent, const QString& text, const QFont& font, const QString& fg,
              const QString& bg) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);  // names and memos are shown as typed, never as markup
    l->setFont(font);
    l->setStyleSheet(
        QString("color: %1; background: %2;").arg(fg, bg.isEmpty() ? "transparent" : bg));
    return l;
}

}  // namespace theme
