#include "line_table.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "flat.h"
#include "form.h"
#include "theme.h"

using theme::q;

namespace {

const char* const CATEGORY_LABELS[] = {"Standard", "Zero-rated", "Exempt", "Deemed"};

QLineEdit* entry(QWidget* parent, const QString& name, const QString& placeholder, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(placeholder);
    if (width) e->setFixedWidth(width);
    return e;
}

}  // namespace

LineTable::LineTable(QWidget* parent, const std::string& doctype)
    : QWidget(parent), doctype_(doctype), items_(core::items(true)) {
    setObjectName("line_table");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    body_ = new QWidget(this);
    body_->setObjectName("line_rows");
    auto* rows = new QVBoxLayout(body_);  // the lines from the top, the spare room below
    rows->setContentsMargins(0, 0, 0, 0);
    grid_ = new QGridLayout();
    rows->addLayout(grid_);
    rows->addStretch(1);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(6);
    grid_->setVerticalSpacing(4);
    grid_->setColumnStretch(0, 1);
    int c = 0;
    for (const char* h : {"Item or description", "Qty", "Unit price", "Discount", "VAT", "Amount"})
        grid_->addWidget(theme::label(body_, h, theme::ui(10, true), theme::MUT), 0, c++);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("line_scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body_);
    scroll->setMinimumHeight(110);
    column->addWidget(scroll, 1);
    auto* bar = new QHBoxLayout();
    auto* add = flat(this, "＋ Add line (Insert)", [this] { add_row(); }, theme::TEAL);
    add->setObjectName("line_add");
    add->setAccessibleName("Add line");
    bar->addWidget(add);
    auto* remove = flat(this, "Remove line (Alt+Del)",
                        [this] { remove_row(focused_row() >= 0 ? focused_row() : row_count() - 1); },
                        theme::MUT);
    remove->setObjectName("line_remove");
    remove->setAccessibleName("Remove line");
    bar->addWidget(remove);
    bar->addStretch(1);
    totals_ = theme::label(this, "", theme::ui(11, true), theme::INK);
    totals_->setObjectName("line_totals");
    bar->addWidget(totals_);
    column->addLayout(bar);
    auto* ins = new QShortcut(QKeySequence(Qt::Key_Insert), this);
    ins->setContext(Qt::WidgetWithChildrenShortcut);
    connect(ins, &QShortcut::activated, this, [this] {
        add_row();
        description(row_count() - 1)->setFocus();
    });
    auto* del = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Delete), this);
    del->setContext(Qt::WidgetWithChildrenShortcut);
    connect(del, &QShortcut::activated, this, [this] {
        int r = focused_row();
        if (r >= 0) remove_row(r);
    });
    add_row();
}

void LineTable::add_row() {
    const int n = row_count();
    const QString stem = QString("line_%1_").arg(n);
    Row r;
    r.description = entry(body_, stem + "description", "Item or description", 0);
    QStringList names;
    for (const auto& item : items_) names << q(item.name);
    auto* completer = new QCompleter(names, r.description);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    r.description->setCompleter(completer);
    r.qty = entry(body_, stem + "qty", "1", 64);
    r.price = entry(body_, stem + "price", "0", 110);
    r.discount = entry(body_, stem + "discount", "0 or 10%", 76);
    r.discount->setToolTip("An amount off the line (5000) or a percentage of it (10%)");
    r.category = new QComboBox(body_);
    r.category->setObjectName(stem + "vat");
    for (const char* label : CATEGORY_LABELS) r.category->addItem(label);
    r.amount = theme::label(body_, "", theme::ui(10), theme::INK);
    r.amount->setObjectName(stem + "amount");
    r.amount->setMinimumWidth(100);
    r.amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rows_.push_back(r);
    for (QLineEdit* e : {r.description, r.qty, r.price, r.discount})
        connect(e, &QLineEdit::textChanged, this, [this] { update_totals(); });
    connect(r.category, &QComboBox::currentIndexChanged, this, [this] { update_totals(); });
    connect(completer, qOverload<const QString&>(&QCompleter::activated), this,
            [this, row = r.description] {
                for (int i = 0; i < row_count(); ++i)
                    if (rows_[static_cast<std::size_t>(i)].description == row) item_chosen(i);
            });
    connect(r.description, &QLineEdit::editingFinished, this, [this, row = r.description] {
        for (int i = 0; i < row_count(); ++i)
            if (rows_[static_cast<std::size_t>(i)].description == row) item_chosen(i);
    });
    relayout();
    update_totals();
}

void LineTable::remove_row(int index) {
    if (index < 0 || index >= row_count()) return;
    Row r = rows_[static_cast<std::size_t>(index)];
    rows_.erase(rows_.begin() + index);
    for (QWidget* w : std::initializer_list<QWidget*>{r.description, r.qty, r.price, r.discount,
                                                      r.category, r.amount})
        w->deleteLater();
    if (rows_.empty()) add_row();
    relayout();
    int next = std::min(index, row_count() - 1);
    description(next)->setFocus();
    update_totals();
}

void LineTable::relayout() {
    for (int i = 0; i < row_count(); ++i) {
        const Row& r = rows_[static_cast<std::size_t>(i)];
        const QString stem = QString("line_%1_").arg(i);
        r.description->setObjectName(stem + "description");
        r.qty->setObjectName(stem + "qty");
        r.price->setObjectName(stem + "price");
        r.discount->setObjectName(stem + "discount");
        r.category->setObjectName(stem + "vat");
        r.amount->setObjectName(stem + "amount");
        const QString n = QString("Line %1 ").arg(i + 1);
        r.description->setAccessibleName(n + "item or description");
        r.qty->setAccessibleName(n + "quantity");
        r.price->setAccessibleName(n + "unit price");
        r.discount->setAccessibleName(n + "discount, an amount or a percentage");
        r.category->setAccessibleName(n + "VAT category");
        int c = 0;
        for (QWidget* w : std::initializer_list<QWidget*>{r.description, r.qty, r.price,
                                                          r.discount, r.category, r.amount})
            grid_->addWidget(w, i + 1, c++);
        // Tab runs along a line, then to the next line's first cell
        QWidget::setTabOrder(r.description, r.qty);
        QWidget::setTabOrder(r.qty, r.price);
        QWidget::setTabOrder(r.price, r.discount);
        QWidget::setTabOrder(r.discount, r.category);
        if (i + 1 < row_count())
            QWidget::setTabOrder(r.category, rows_[static_cast<std::size_t>(i) + 1].description);
    }
}

void LineTable::item_chosen(int row) {
    Row& r = rows_[static_cast<std::size_t>(row)];
    const std::string typed = core::trim(theme::s(r.description->text()));
    for (const auto& item : items_)
        if (QString::compare(q(item.name), q(typed), Qt::CaseInsensitive) == 0) {
            r.description->setText(q(item.name));
            if (r.price->text().trimmed().isEmpty()) {
                core::Money price = doctype_ == "Bill" ? item.cost_price : item.selling_price;
                r.price->setText(q(price.exact_text()));
            }
            r.description->setToolTip(q("Stock item · " + core::qty_text(item.qty) + " " +
                                        item.unit + " in stock"));
            return;
        }
    r.description->setToolTip(QString());
}

void LineTable::set_prices_include_vat(bool on) {
    inclusive_ = on;
    update_totals();
}

int LineTable::focused_row() const {
    for (int i = 0; i < row_count(); ++i) {
        const Row& r = rows_[static_cast<std::size_t>(i)];
        for (QWidget* w : std::initializer_list<QWidget*>{r.description, r.qty, r.price,
                                                          r.discount, r.category})
            if (w->hasFocus()) return i;
    }
    return -1;
}

QLineEdit* LineTable::description(int row) const { return rows_.at(static_cast<std::size_t>(row)).description; }
QLineEdit* LineTable::qty(int row) const { return rows_.at(static_cast<std::size_t>(row)).qty; }
QLineEdit* LineTable::price(int row) const { return rows_.at(static_cast<std::size_t>(row)).price; }
QLineEdit* LineTable::discount(int row) const { return rows_.at(static_cast<std::size_t>(row)).discount; }
QComboBox* LineTable::category(int row) const { return rows_.at(static_cast<std::size_t>(row)).category; }
QString LineTable::totals_text() const { return totals_->text(); }

std::vector<core::DocumentLineInput> LineTable::lines(std::string& error) const {
    error.clear();
    std::vector<core::DocumentLineInput> out;
    int n = 0;
    for (const Row& r : rows_) {
        ++n;
        const std::string text = core::trim(theme::s(r.description->text()));
        const bool blank = text.empty() && r.qty->text().trimmed().isEmpty() &&
                           r.price->text().trimmed().isEmpty();
        if (blank) continue;
        core::DocumentLineInput l;
        for (const auto& item : items_)
            if (item.name == text) l.item_id = item.id;
        if (!l.item_id) l.description = text;
        const std::string line = "Line " + std::to_string(n) + ": ";
        auto qty = r.qty->text().trimmed().isEmpty() ? std::optional<double>(1)
                                                     : form::parse_num(theme::s(r.qty->text()));
        if (!qty) return error = line + "the quantity is not a number.", out;
        l.qty = *qty;
        auto price = form::parse_money(theme::s(r.price->text()));
        if (!price) return error = line + "the unit price is not a number.", out;
        l.unit_price = *price;
        if (!core::parse_discount(theme::s(r.discount->text()), l))
            return error = line + "type the discount as an amount or a percentage, e.g. 5000 or 10%.", out;
        l.vat_category = core::VAT_CATEGORIES.at(static_cast<std::size_t>(r.category->currentIndex()));
        out.push_back(l);
    }
    return out;
}

void LineTable::update_totals() {
    std::string error;
    core::DocumentInput in;
    in.doc_date = core::today();
    in.prices_include_vat = inclusive_;
    in.lines = lines(error);
    for (Row& r : rows_) r.amount->clear();
    if (!error.empty()) {
        totals_->setText(q(error));
        totals_->setStyleSheet(QString("color: %1;").arg(theme::RED));
        return;
    }
    if (in.lines.empty()) {
        totals_->setText("No lines yet");
        totals_->setStyleSheet(QString("color: %1;").arg(theme::MUT));
        return;
    }
    try {
        // worked as a quotation's: the accounts are the dialog's to check when it saves
        core::DocumentTotals t = core::document_totals(in, "Quote");
        // the worked lines follow the typed ones, blank rows left out
        std::size_t k = 0;
        for (Row& r : rows_) {
            bool blank = r.description->text().trimmed().isEmpty() && r.qty->text().trimmed().isEmpty() &&
                         r.price->text().trimmed().isEmpty();
            if (blank || k >= t.lines.size()) continue;
            r.amount->setText(q((inclusive_ ? t.lines[k].gross : t.lines[k].net).grouped()));
            ++k;
        }
        totals_->setText(q("Net " + t.net.grouped() + " · VAT " + t.vat.grouped() + " · Total " +
                           t.total.grouped()));
        totals_->setStyleSheet(QString("color: %1;").arg(theme::INK));
    } catch (const core::Error& e) {
        totals_->setText(q(e.what()));
        totals_->setStyleSheet(QString("color: %1;").arg(theme::RED));
    }
    if (on_change) on_change();
}
