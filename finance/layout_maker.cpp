#include "layout_maker.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <tuple>
#include <algorithm>

#include "flat.h"
#include "theme.h"
#include "tool_windows.h"

using theme::q;

namespace {

// The fields a column is chosen for, as the grid shows them (four to a row).
struct ColumnField {
    const char* key;
    const char* label;
    std::string core::StatementLayout::*column;
};
const ColumnField COLUMN_FIELDS[] = {
    {"date", "Date", &core::StatementLayout::date_col},
    {"time", "Time", &core::StatementLayout::time_col},
    {"description", "Description", &core::StatementLayout::description_col},
    {"id", "Transaction id", &core::StatementLayout::id_col},
    {"name", "Counterparty", &core::StatementLayout::name_col},
    {"phone", "Phone number", &core::StatementLayout::phone_col},
    {"balance", "Running balance", &core::StatementLayout::balance_col},
    {"status", "Status", &core::StatementLayout::status_col},
    {"amount", "Amount", &core::StatementLayout::amount_col},
    {"in", "Money in", &core::StatementLayout::in_col},
    {"out", "Money out", &core::StatementLayout::out_col},
    {"direction", "Direction", &core::StatementLayout::direction_col},
    {"fee", "Fee", &core::StatementLayout::fee_col},
    {"tax", "Tax", &core::StatementLayout::tax_col},
    {"commission", "Commission", &core::StatementLayout::commission_col},
    {"commission_balance", "Commission bal.", &core::StatementLayout::commission_balance_col},
};

// The sign conventions, as the choice lists them.
enum Sign { signed_amount, in_and_out, with_direction };

const char* const DATE_FORMATS[] = {"YYYY-MM-DD", "DD/MM/YYYY", "DD.MM.YYYY", "DD-MM-YYYY", "MM/DD/YYYY",
                                    "DD/MM/YYYY HH:mm", "YYYY-MM-DD HH:mm[:ss]", "DD-MON-YY"};

std::vector<std::string> values_of(const QLineEdit* e) {
    std::vector<std::string> out;
    for (const QString& part : e->text().split(',', Qt::SkipEmptyParts)) {
        QString t = part.trimmed();
        if (!t.isEmpty()) out.push_back(theme::s(t));
    }
    return out;
}

QComboBox* choice(QWidget* parent, const QString& name, const std::vector<QString>& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const auto& i : items) box->addItem(i);
    return box;
}

}  // namespace

LayoutMaker::LayoutMaker(QWidget* parent, const QString& path, std::function<void(const std::string&)> saved)
    : QWidget(parent, Qt::Window), path_(path), saved_(std::move(saved)) {
    tool_windows::setup(this, "layout_maker", "New statement layout", {940, 560});
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(5);
    auto muted = [&](const QString& text) { return theme::label(this, text, theme::ui(10), theme::MUT); };

    auto* top = new QHBoxLayout();
    top->addWidget(muted("Name"));
    name_ = new QLineEdit(this);
    name_->setObjectName("lm_name");
    name_->setPlaceholderText("e.g. stanbic");
    top->addWidget(name_, 1);
    top->addWidget(muted("Header row"));
    header_row_ = new QSpinBox(this);
    header_row_->setObjectName("lm_header_row");
    header_row_->setRange(1, 30);
    top->addWidget(header_row_);
    v->addLayout(top);

    try {
        cells_ = core::statement_preview(theme::s(path), 8);
    } catch (const std::exception& e) {
        v->addWidget(theme::label(this, QString::fromUtf8(e.what()), theme::ui(10), theme::RED));
    }
    std::size_t width = 0;
    for (const auto& r : cells_) width = std::max(width, r.size());
    std::vector<theme::Column> cols{{"Row", 40, Qt::AlignRight}};
    for (std::size_t c = 0; c < width; ++c) cols.push_back({QString("Column %1").arg(c + 1), 110});
    raw_ = theme::table(this, cols, 5, "lm_raw");
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        std::vector<QString> row{QString::number(i + 1)};
        for (const auto& c : cells_[i]) row.push_back(q(c));
        theme::add_row(raw_, row);
    }
    v->addWidget(raw_, 1);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    int at = 0;
    for (const auto& f : COLUMN_FIELDS) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString("lm_col_") + f.key);
        box->setMinimumContentsLength(12);
        columns_[f.key] = box;
        grid->addWidget(muted(f.label), at / 4, (at % 4) * 2);
        grid->addWidget(box, at / 4, (at % 4) * 2 + 1);
        ++at;
    }
    int row = (at + 3) / 4;
    grid->addWidget(muted("Date format"), row, 0);
    auto* formats = new QComboBox(this);
    formats->setEditable(true);
    for (const char* f : DATE_FORMATS) formats->addItem(f);
    date_format_ = formats->lineEdit();
    date_format_->setObjectName("lm_date_format");
    date_format_->setToolTip("Tokens YYYY YY MM MON DD HH hh mm ss AM; [..] optional; | between alternatives");
    grid->addWidget(formats, row, 1);
    grid->addWidget(muted("Sign"), row, 2);
    sign_ = choice(this, "lm_sign",
                   {"One signed amount (minus is money out)", "Money in and money out columns",
                    "Amount with a direction column"});
    grid->addWidget(sign_, row, 3, 1, 3);
    grid->addWidget(muted("Thousands"), row + 1, 0);
    thousands_ = choice(this, "lm_thousands", {",", ".", "space", "'", "none"});
    grid->addWidget(thousands_, row + 1, 1);
    grid->addWidget(muted("Decimal"), row + 1, 2);
    decimal_ = choice(this, "lm_decimal", {".", ","});
    grid->addWidget(decimal_, row + 1, 3);
    auto edit = [&](const char* name, const QString& hint) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setPlaceholderText(hint);
        return e;
    };
    in_values_ = edit("lm_in_values", "Credit, CR");
    out_values_ = edit("lm_out_values", "Debit, DR");
    success_ = edit("lm_success", "Success, Completed");
    grid->addWidget(muted("Money in values"), row + 2, 0);
    grid->addWidget(in_values_, row + 2, 1);
    grid->addWidget(muted("Money out values"), row + 2, 2);
    grid->addWidget(out_values_, row + 2, 3);
    grid->addWidget(muted("Success values"), row + 2, 4);
    grid->addWidget(success_, row + 2, 5);
    // the lines above the header that give the balances and the period, led by these texts
    opening_ = edit("lm_opening", "e.g. Opening Balance");
    closing_ = edit("lm_closing", "e.g. Closing Balance");
    period_ = edit("lm_period", "e.g. Statement Period");
    for (auto [label, e, at, col] : {std::tuple{"Opening line", opening_.data(), row + 1, 4},
                                     {"Closing line", closing_.data(), row + 1, 6},
                                     {"Period line", period_.data(), row + 2, 6}}) {
        e->setToolTip("The text that leads a line above the header; empty: none looked for");
        grid->addWidget(muted(label), at, col);
        grid->addWidget(e, at, col + 1);
    }
    for (int c = 1; c < 8; c += 2) grid->setColumnStretch(c, 1);
    v->addLayout(grid);

    reads_ = theme::table(this,
                          {{"Row", 40, Qt::AlignRight}, {"Date", 120}, {"Description", 260, Qt::AlignLeft, true},
                           {"Amount", 100, Qt::AlignRight}, {"Balance", 100, Qt::AlignRight}, {"Reads as", 200}},
                          3, "lm_reads");
    v->addWidget(reads_);
    note_ = muted("Choose the header row and name the columns, then try the layout on the file.");
    note_->setObjectName("lm_note");
    note_->setWordWrap(true);
    v->addWidget(note_);

    auto* bar = new QHBoxLayout();
    auto* try_button = flat(this, "Try it", [this] { try_it(); }, theme::MUT, theme::WHITE,
                            theme::ui(10, true), 10, 5, theme::DARK);
    try_button->setObjectName("lm_try");
    auto* save_button = flat(this, "Save layout", [this] { save(); }, theme::TEAL, theme::WHITE,
                             theme::ui(10, true), 10, 5, theme::DARK);
    save_button->setObjectName("lm_save");
    bar->addWidget(try_button);
    bar->addWidget(save_button);
    bar->addStretch(1);
    v->addLayout(bar);

    connect(header_row_, &QSpinBox::valueChanged, this, [this] { headings(); });
    connect(sign_, &QComboBox::currentIndexChanged, this, [this] { sign_changed(); });
    headings();
    sign_changed();
}

void LayoutMaker::headings() {
    const std::size_t at = static_cast<std::size_t>(header_row_->value() - 1);
    QStringList names{QString()};
    if (at < cells_.size())
        for (const auto& c : cells_[at])
            if (!core::trim(c).empty()) names << q(core::trim(c));
    for (auto& [key, box] : columns_) {
        QString keep = box->currentText();
        QSignalBlocker quiet(box);
        box->clear();
        box->addItems(names);
        int i = box->findText(keep);
        box->setCurrentIndex(i < 0 ? 0 : i);
    }
}

void LayoutMaker::sign_changed() {
    const int sign = sign_->currentIndex();
    for (const auto& [key, on] : {std::pair{"amount", sign != in_and_out}, {"in", sign == in_and_out},
                                  {"out", sign == in_and_out}, {"direction", sign == with_direction}})
        columns_.at(key)->setEnabled(on);
    in_values_->setEnabled(sign == with_direction);
    out_values_->setEnabled(sign == with_direction);
}

core::StatementLayout LayoutMaker::layout() const {
    core::StatementLayout l;
    l.name = theme::s(name_->text().trimmed());
    const int sign = sign_->currentIndex();
    for (const auto& f : COLUMN_FIELDS) {
        const QComboBox* box = columns_.at(f.key);
        if (box->isEnabled()) l.*(f.column) = theme::s(box->currentText());
    }
    l.date_format = theme::s(date_format_->text().trimmed());
    if (sign == with_direction) {
        l.in_values = values_of(in_values_);
        l.out_values = values_of(out_values_);
    }
    l.success_values = values_of(success_);
    l.opening_label = theme::s(opening_->text().trimmed());
    l.closing_label = theme::s(closing_->text().trimmed());
    l.period_label = theme::s(period_->text().trimmed());
    const QString t = thousands_->currentText();
    l.thousands = t == "none" ? "" : t == "space" ? " " : theme::s(t);
    l.decimal = theme::s(decimal_->currentText());
    l.skip_rows = header_row_->value() - 1;
    return l;
}

void LayoutMaker::try_it() {
    reads_->setRowCount(0);
    try {
        core::Statement st = core::preview_statement(theme::s(path_), layout(), 3);
        for (const auto& r : st.rows)
            theme::add_row(reads_, {QString::number(r.row), q(r.date + (r.time.empty() ? "" : " " + r.time)),
                                    q(r.description), r.amount ? q(r.amount->grouped()) : QString(),
                                    r.balance ? q(r.balance->grouped()) : QString(),
                                    r.problem.empty() ? QString("✓") : q(r.problem)});
        note_->setText(st.rows.empty() ? "The file has no rows under that header." : "The first rows as this layout reads them.");
        note_->setStyleSheet(QString("color: %1;").arg(theme::MUT));
    } catch (const std::exception& e) {
        note_->setText(QString::fromUtf8(e.what()));
        note_->setStyleSheet(QString("color: %1;").arg(theme::RED));
    }
}

void LayoutMaker::save() {
    core::StatementLayout l = layout();
    try {
        core::save_statement_layout(l);
    } catch (const std::exception& e) {
        theme::box(this, QMessageBox::Warning, QString::fromUtf8(e.what()));
        return;
    }
    auto saved = saved_;
    close();
    if (saved) saved(l.name);
}
