#include "theme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolTip>
#include <cmath>
#include <memory>

#include "quorvel.h"

namespace theme {

namespace {
QString family_or(const QString& wanted, QFontDatabase::SystemFont fallback) {
    if (QFontDatabase::families().contains(wanted)) return wanted;
    return QFontDatabase::systemFont(fallback).family();
}
QString sans_family() {
    // Looked up once, on the first call, and kept: the first of the three families that is
    // installed wins, else the system's general font.
    static const QString family = [] {
        for (const QString& f : {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"),
                                 QStringLiteral("DejaVu Sans")})
            if (QFontDatabase::families().contains(f)) return f;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}
// Shows a cell's whole text as its tooltip when the column cuts it short.
class CutCellTips : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (e->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(e, view, option, index);
        // Works from the display text and answers the tooltip event itself: with a column 100
        // pixels wide the room is 92, so a text of 95 gets a tip and one of 90 clears a tip still
        // open from another cell.
        QString text = index.data(Qt::DisplayRole).toString();
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        int room = option.rect.width() - 8;  // the cell's text margins
        if (!text.isEmpty() && QFontMetrics(o.font).horizontalAdvance(text) > room)
            QToolTip::showText(e->globalPos(), text, view);
        else
            QToolTip::hideText();
        return true;
    }
};

// A table that asks for the rows it was made for but makes do with three, so a short window
// keeps every screen usable; Return opens the current row as a double-click does. In a narrow
// window its left-aligned columns give up width before a figure is cut (see give_room).
class SizedTable : public QTableWidget {
  public:
    SizedTable(int columns, int rows_high, QWidget* parent)
        : QTableWidget(0, columns, parent), rows_high_(rows_high) {}
    QSize sizeHint() const override {
        return {QTableWidget::sizeHint().width(), 28 + 26 * rows_high_};
    }
    QSize minimumSizeHint() const override {
        return {QTableWidget::minimumSizeHint().width(), 28 + 26 * std::min(rows_high_, 3)};
    }
    // Column c may give way from `natural` down to `least` (0, 0: it keeps its width).
    void may_give(int c, int natural, int least) {
        if (static_cast<int>(natural_.size()) <= c) {
            natural_.resize(c + 1, 0);
            least_.resize(c + 1, 0);
        }
        natural_[c] = natural;
        least_[c] = std::min(natural, least);
    }
    // The columns that may give way share what the others leave of the view's width: the
    // widest are narrowed first, to one common width, none below its least.
    void give_room() {
        if (busy_ || natural_.empty()) return;
        busy_ = true;
        QHeaderView* header = horizontalHeader();
        int others = 0;
        std::vector<int> giving;
        for (int c = 0; c < columnCount(); ++c) {
            if (header->isSectionHidden(c)) continue;
            if (header->sectionResizeMode(c) == QHeaderView::Stretch)
                others += header->minimumSectionSize();
            else if (c < static_cast<int>(natural_.size()) && natural_[c] > 0)
                giving.push_back(c);
            else
                others += columnWidth(c);
        }
        int spare = viewport()->width() - others;
        auto used = [&](int level) {
            int sum = 0;
            for (int c : giving) sum += std::max(least_[c], std::min(natural_[c], level));
            return sum;
        };
        int low = 0, high = 0;
        for (int c : giving) high = std::max(high, natural_[c]);
        while (low < high) {  // the widest common width that fits
            int mid = (low + high + 1) / 2;
            if (used(mid) <= spare)
                low = mid;
            else
                high = mid - 1;
        }
        for (int c : giving) setColumnWidth(c, std::max(least_[c], std::min(natural_[c], low)));
        busy_ = false;
    }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
            currentRow() >= 0) {
            emit cellDoubleClicked(currentRow(), std::max(0, currentColumn()));
            return;
        }
        QTableWidget::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        QTableWidget::focusInEvent(e);
        // reached by Tab, the row under the cursor is the chosen one, as a click would make it
        bool keyboard = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
        if (keyboard && rowCount() > 0 && selectionModel()->selectedRows().isEmpty())
            selectRow(std::max(0, currentRow()));
    }
    bool viewportEvent(QEvent* e) override {
        bool done = QTableWidget::viewportEvent(e);
        if (e->type() == QEvent::Resize) give_room();  // the window or a scroll bar came or went
        return done;
    }

  private:
    int rows_high_;
    std::vector<int> natural_, least_;
    bool busy_ = false;
};


// Widens the right-aligned columns of rows first..last to their widest figure. `longest` holds,
// by column, the most characters measured so far: a shorter figure is not measured again (the
// figures' digits are of one width), so long tables fill at their usual speed.
void fit_figures(QTableWidget* t, const QModelIndex& first, const QModelIndex& last,
                 std::vector<int>& longest) {
    QVariantList aligns = t->property("aligns").toList();
    auto* header = t->horizontalHeader();
    for (int c = first.column(); c <= last.column(); ++c) {
        if (c >= aligns.size() || !(aligns[c].toInt() & Qt::AlignRight)) continue;
        if (header->sectionResizeMode(c) != QHeaderView::Interactive) continue;
        if (static_cast<int>(longest.size()) <= c) longest.resize(c + 1, 0);
        int need = 0;
        for (int r = first.row(); r <= last.row(); ++r) {
            QModelIndex i = t->model()->index(r, c);
            QString text = i.data(Qt::DisplayRole).toString();
            if (text.size() < longest[c]) continue;
            longest[c] = static_cast<int>(text.size());
            QVariant font = i.data(Qt::FontRole);
            QFontMetrics fm(font.isValid() ? font.value<QFont>() : t->font());
            need = std::max(need, fm.horizontalAdvance(text));
        }
        if (need + CELL_ROOM > t->columnWidth(c)) t->setColumnWidth(c, need + CELL_ROOM);
    }
    if (auto* sized = dynamic_cast<SizedTable*>(t)) sized->give_room();  // a figure widened
}

class FitLabel;
using FitGroup = std::vector<QPointer<FitLabel>>;

// full_ and font_ hold the text and size as given; what the label itself shows may be smaller and
// cut. The size hints and the fixed height come from these two, so shrinking the type does not
// change the space the label asks for.
class FitLabel : public QLabel {
  public:
    FitLabel(QWidget* parent, const QString& text, const QFont& font, int smallest)
        : QLabel(parent), full_(text), font_(font), smallest_(smallest) {
        setTextFormat(Qt::PlainText);
        setFont(font);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumWidth(0);
        setFixedHeight(QFontMetrics(font).height());
        show_at(best_points());
    }
    QSize sizeHint() const override {
        return {QFontMetrics(font_).horizontalAdvance(full_), QFontMetrics(font_).height()};
    }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font_).height()}; }

    // The group holds QPointers, so a label that is destroyed turns null in it and is passed over.
    // Joining does not fit anything by itself; the next resize does.
    void join(std::shared_ptr<FitGroup> group) {
        group_ = std::move(group);
        group_->push_back(this);
    }

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        if (!group_) return show_at(best_points());
        // If the labels could show 14, 12 and 13 points, all get 12. One label's resize refits the
        // whole group.
        int pt = font_.pointSize();  // the group shares the size its longest text needs
        for (auto& peer : *group_)
            if (peer) pt = std::min(pt, peer->best_points());
        for (auto& peer : *group_)
            if (peer) peer->show_at(pt);
    }

  private:
    int room() const { return width() > 0 ? width() : sizeHint().width(); }
    // Steps down from the font's own size and takes the first that fits; with 14 and a smallest of
    // 9, sizes 14 to 10 are measured and 9 is returned unmeasured, where show_at() may have to cut
    // the text.
    int best_points() const {
        QFont f = font_;
        for (int pt = font_.pointSize(); pt > smallest_; --pt) {
            f.setPointSize(pt);
            if (QFontMetrics(f).horizontalAdvance(full_) <= room()) return pt;
        }
        return smallest_;
    }
    void show_at(int points) {
        QFont f = font_;
        f.setPointSize(points);
        setFont(f);
        QString shown = QFontMetrics(f).elidedText(full_, Qt::ElideRight, room());
        QLabel::setText(shown);
        setToolTip(shown == full_ ? QString() : full_);
    }
    QString full_;
    QFont font_;
    int smallest_;
    std::shared_ptr<FitGroup> group_;
};

}  // namespace

double contrast(const QColor& a, const QColor& b) {
    auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    auto luminance = [&](const QColor& c) {
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

const std::vector<std::pair<QString, QString>>& text_pairs() {
    static const std::vector<std::pair<QString, QString>> pairs = [] {
        std::vector<std::pair<QString, QString>> p;
        // text on the screens, the cards, the dialogs, the table headings and the calendar
        for (const QString& fg : {INK, MUT, RED, GREEN, TEAL, DARK})
            for (const QString& bg : {BG, WHITE, CARD, DAY_CELL, HEADING}) p.emplace_back(fg, bg);
        // button texts, the selected row and day
        for (const QString& bg : {TEAL, GREEN, RED, MUT, DARK, DEMO_BADGE})
            p.emplace_back(WHITE, bg);
        // the sidebar
        for (const QString& fg : {NAV_TEXT, BRAND2, VERSION_TEXT, WHITE}) p.emplace_back(fg, DARK);
        p.emplace_back(NAV_TEXT, TEAL);  // an entry under the pointer
        p.emplace_back(DEMO_BADGE, DEMO_BANNER);
        return p;
    }();
    return pairs;
}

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
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::PlaceholderText, QColor(MUT));  // the style's grey reads too faint
    QApplication::setPalette(palette);
    qApp->setStyleSheet(
        QString("QTableWidget { background: white; border: 1px solid %1; gridline-color: #edf1f2; }"
                "QTableWidget::item:selected { background: %2; color: white; }"
                "QHeaderView::section { background: %4; color: %3; border: none;"
                " border-right: 1px solid #dde4e6; padding: 4px; }"
                // Drop-down lists keep the Fusion frame and arrow; their text sits 4 pixels in.
                "QLineEdit { padding: 4px; background: white; border: 1px solid #c9d3d6;"
                " lineedit-password-character: 8226; }"       // masked entries show "•"
                "QLineEdit:focus { border: 1px solid %2; }")  // where the typing goes
            .arg(CARD_BORDER, TEAL, INK, HEADING));
}

QTableWidget* table(QWidget* parent, const std::vector<Column>& columns, int rows_high,
                    const QString& object_name) {
    auto* t = new SizedTable(static_cast<int>(columns.size()), rows_high, parent);
    t->setObjectName(object_name);
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(26);
    t->setFont(ui(11));
    t->horizontalHeader()->setFont(ui(10, true));
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setShowGrid(false);
    t->setFocusPolicy(Qt::StrongFocus);  // reached by Tab; the arrows move the row
    t->setTabKeyNavigation(false);       // Tab goes on to the next control, not the next cell
    t->setWordWrap(false);
    QStringList headings;
    QFontMetrics heading_font(ui(10, true));
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        headings << columns[c].heading;
        int heading = heading_font.horizontalAdvance(columns[c].heading) + CELL_ROOM;
        t->setColumnWidth(c, std::max(columns[c].width, heading));
    }
    t->setHorizontalHeaderLabels(headings);
    int stretch = -1;
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        if (columns[c].stretch) stretch = c;
    for (int c = 0; c < static_cast<int>(columns.size()) && stretch < 0; ++c)
        if (columns[c].heading == "Description") stretch = c;
    if (stretch < 0)
        for (int c = 0; c < static_cast<int>(columns.size()); ++c)
            if (stretch < 0 || columns[c].width > columns[stretch].width) stretch = c;
    auto* header = t->horizontalHeader();
    header->setMinimumSectionSize(60);
    if (stretch >= 0) header->setSectionResizeMode(stretch, QHeaderView::Stretch);
    t->setItemDelegate(new CutCellTips(t));
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        t->horizontalHeaderItem(c)->setTextAlignment(columns[c].align | Qt::AlignVCenter);
        if (c != stretch && !columns[c].fixed && !(columns[c].align & Qt::AlignRight))
            t->may_give(c, t->columnWidth(c),
                        std::max(header->minimumSectionSize(),
                                 heading_font.horizontalAdvance(columns[c].heading) + CELL_ROOM));
    }
    t->horizontalHeader()->setStretchLastSection(false);
    t->setProperty("aligns", [&] {
        QVariantList a;
        for (const auto& col : columns) a << static_cast<int>(col.align);
        return a;
    }());
    auto longest = std::make_shared<std::vector<int>>();
    QObject::connect(t->model(), &QAbstractItemModel::dataChanged, t,
                     [t, longest](const QModelIndex& first, const QModelIndex& last) {
                         fit_figures(t, first, last, *longest);
                     });
    return t;
}

void add_row(QTableWidget* t, const std::vector<QString>& cells, qint64 key) {
    int r = t->rowCount();
    t->insertRow(r);
    QVariantList aligns = t->property("aligns").toList();
    // Cells beyond the last column are dropped, and a short list leaves the remaining cells
    // without an item. The key goes to column 0 only.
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

QString money(core::Money v, bool symbol) { return q(core::money(v, symbol)); }

QLabel* label(QWidget* parent, const QString& text, const QFont& font, const QString& fg,
              const QString& bg) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);  // names and memos are shown as typed, never as markup
    l->setFont(font);
    l->setStyleSheet(
        QString("color: %1; background: %2;").arg(fg, bg.isEmpty() ? "transparent" : bg));
    return l;
}

QLabel* fit_label(QWidget* parent, const QString& text, const QFont& font, const QString& fg,
                  int smallest_points) {
    auto* l = new FitLabel(parent, text, font, smallest_points);
    // Colours only: a font in the style sheet would override the sizes FitLabel sets.
    l->setStyleSheet(QString("color: %1; background: transparent;").arg(fg));
    return l;
}

// Labels not made by fit_label() are skipped by the cast. The group lives as long as one of its
// labels.
void fit_together(const std::vector<QLabel*>& labels) {
    auto group = std::make_shared<FitGroup>();
    for (QLabel* l : labels)
        if (auto* f = dynamic_cast<FitLabel*>(l)) f->join(group);
}

int title_room() {  // the title's text, the window's icon and its three buttons
    return QFontMetrics(ui(11, true)).horizontalAdvance(core::APP_NAME) + 160;
}

QMessageBox::StandardButton box(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                QMessageBox::StandardButtons buttons) {
    QMessageBox b(icon, core::APP_NAME, text, buttons, parent);
    b.setObjectName("message_box");
    int title = title_room();
    // The spacer is a new bottom row across all columns, as wide as the title bar needs; it widens
    // the box where a short text alone would leave the title cut.
    if (auto* grid = qobject_cast<QGridLayout*>(b.layout()))
        grid->addItem(new QSpacerItem(title, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return static_cast<QMessageBox::StandardButton>(b.exec());
}

// Centres window over main, then keeps it on main's screen. If main's frame adds 16 by 39 pixels,
// an unshown window of 640 by 420 counts as 656 by 459.
void place_over(QWidget* window, const QWidget* main) {
    // Not shown yet, the window has no frame: it will get one like the main window's.
    QSize frame = window->isVisible() ? window->frameGeometry().size()
                                      : window->size() + (main->frameGeometry().size() - main->size());
    QRect r(QPoint(0, 0), frame);
    r.moveCenter(main->frameGeometry().center());
    if (QScreen* screen = main->screen()) {
        QRect room = screen->availableGeometry();
        // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 to 1919 a frame
        // 656 wide starts at 1264 at most. The maximum is applied last, so a window too large for
        // the screen keeps its top left corner visible.
        r.moveLeft(std::max(room.left(), std::min(r.left(), room.right() - r.width() + 1)));
        r.moveTop(std::max(room.top(), std::min(r.top(), room.bottom() - r.height() + 1)));
    }
    window->move(r.topLeft());
}

}  // namespace theme
