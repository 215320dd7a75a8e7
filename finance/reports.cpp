#include "reports.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cctype>
#include <chrono>

#include "flow.h"
#include "report_print.h"
#include "tool_windows.h"

using theme::q;
using reports_ui::Statement;

namespace reports_ui {

// Makes a file name from a report title: spaces become underscores, and control characters and
// those with a meaning in paths are dropped. "Budget vs Actual 2024" gives
// Budget_vs_Actual_2024.csv, and an account code of 10/20 in a ledger title becomes 1020 instead
// of naming a folder.
QString csv_file_name(const std::string& title) {
    QString name;
    for (QChar c : q(title)) {
        if (c == ' ')
            name += '_';
        else if (c.unicode() < 32 || QString("/\\:*?\"<>|").contains(c))
            continue;
        else
            name += c;
    }
    while (name.startsWith('.')) name.remove(0, 1);  // never a hidden or relative name
    // A title made up of dropped characters or dots is empty by now and would give a bare ".csv".
    if (name.isEmpty()) name = "Report";
    return name + ".csv";
}

namespace {

// Checks the shape first, so the std::stoi calls below see nothing but digits and cannot throw.
// The calendar check then refuses dates such as 2024-02-30, which have the right shape but do not
// exist.
bool real_date(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (i != 4 && i != 7 && !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    std::chrono::year_month_day d{std::chrono::year(std::stoi(s.substr(0, 4))),
                                  std::chrono::month(static_cast<unsigned>(std::stoi(s.substr(5, 2)))),
                                  std::chrono::day(static_cast<unsigned>(std::stoi(s.substr(8, 2))))};
    return d.ok();
}

}  // namespace

// Returns the text to show, or nothing when the period can be used. An empty date is accepted on
// either side.
std::optional<QString> period_problem(const std::string& from, const std::string& to) {
    for (const auto& d : {from, to})
        if (!d.empty() && !real_date(d))
            return QString("The date must be written YYYY-MM-DD: %1").arg(q(d));
    // Comparing the strings gives the order of the dates because both are known by now to be
    // zero-padded YYYY-MM-DD. The same day on both sides is accepted.
    if (!from.empty() && !to.empty() && from > to)
        return QString("From (%1) is after To (%2): nothing to show.").arg(q(from), q(to));
    return std::nullopt;
}

std::string trend_last_month(const std::string& to) {
    // The first seven characters are the month: 2024-03-31 gives 2024-03. An empty To stands for
    // the current month.
    return (to.empty() ? core::today() : to).substr(0, 7);
}

}  // namespace reports_ui

ReportsScreen::ReportsScreen(Desk& desk) : Screen(desk, "reports") {
    _header("📈  Financial Reports", "Bankable statements for funders, lenders and management.");
    bar();
    auto* wrap = new QWidget(this);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(24, 8, 24, 8);
    auto* area = new QFrame(wrap);
    area->setObjectName("report_area");
    area->setStyleSheet(
        QString("#report_area { background: %1; border: 1px solid %2; }").arg(theme::WHITE, theme::CARD_BORDER));
    auto* al = new QVBoxLayout(area);
    al->setContentsMargins(0, 0, 0, 0);
    al->setSpacing(0);
    area_ = area;
    wl->addWidget(area);
    column()->addWidget(wrap, 1);
}

void ReportsScreen::bar() {
    auto* bar = new QWidget(this);
    bar->setObjectName("reports_bar");
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(24, 6, 24, 2);
    h->setSpacing(6);
    // the period, From over To, beside two rows of report buttons (all nine in one row would
    // widen the window)
    auto* dates = new QGridLayout();
    dates->setHorizontalSpacing(4);
    dates->setVerticalSpacing(2);
    auto entry = [&](const char* name, const std::string& text, int row, const char* caption) {
        dates->addWidget(theme::label(bar, caption, theme::ui(10, true), theme::INK), row, 0);
        auto* e = new QLineEdit(q(text), bar);
        e->setObjectName(name);
        e->setFixedWidth(e->fontMetrics().horizontalAdvance('0') * 12 + 14);
        dates->addWidget(e, row, 1);
        dates->addWidget(_cal_btn(bar, e), row, 2);
        return e;
    };
    from_ = entry("rep_from", core::fy_start(), 0, "From");
    to_ = entry("rep_to", core::today(), 1, "To");
    h->addLayout(dates);
    h->addSpacing(10);
    struct Button {
        const char* name;
        const char* text;
        void (ReportsScreen::*draw)();
    };
    static const Button buttons[] = {
        {"rep_pl", "Income Statement", &ReportsScreen::_rep_pl},
        {"rep_bs", "Balance Sheet", &ReportsScreen::_rep_bs},
        {"rep_cf", "Cash Flow", &ReportsScreen::_rep_cf},
        {"rep_tb", "Trial Balance", &ReportsScreen::_rep_tb},
        {"rep_gl", "General Ledger", &ReportsScreen::_rep_gl},
        {"rep_budget", "Budget vs Actual", &ReportsScreen::_rep_budget},
        {"rep_aged", "Aged Debtors", &ReportsScreen::_rep_aged},
        {"rep_aged_creditors", "Aged Creditors", &ReportsScreen::_rep_aged_creditors},
        {"rep_statement", "Customer statement", &ReportsScreen::_rep_statement},
        {"rep_ratios", "📊 Ratios", &ReportsScreen::_rep_ratios},
        {"rep_trends", "📉 Trends", &ReportsScreen::_rep_trends},
    };
    auto* box = new QWidget(bar);  // the buttons wrap onto as many rows as the width needs
    auto* flow = new Flow(box, 2);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const Button& button : buttons) {
        auto view = button.draw;
        auto* b = _flat(
            box, button.text, [this, view] { (this->*view)(); }, theme::TEAL, theme::WHITE,
            theme::ui(10, true), 6, 7);  // two rows, not three, beside the period at 1024
        b->setObjectName(button.name);
        flow->addWidget(b);
    }
    h->addWidget(box, 1);
    column()->addWidget(bar);
}

// Draws again what was shown last. draw() sets both members each time, so a ledger recorded
// earlier does not win over a view opened after it; before the first report, the income statement
// is drawn.
void ReportsScreen::refresh() {
    if (last_ledger_)
        show_ledger(*last_ledger_);
    else if (last_view_)
        (this->*last_view_)();
    else
        _rep_pl();
}

void ReportsScreen::clear_area() {
    export_.reset();
    printed_.reset();
    kind_ = Statement::none;
    if (!area_) return;
    auto* lay = area_->layout();
    while (QLayoutItem* item = lay->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();  // a press inside the report may be what redraws it
        }
        delete item;
    }
}

// Clears the area and builds an empty page: company and title at the top, a scrolling body, and
// the buttons below. The caller adds its rows to the returned body layout; the title and the
// buttons stay in view while it scrolls.
QVBoxLayout* ReportsScreen::frame(const QString& title, Statement kind, bool csv) {
    clear_area();
    kind_ = kind;
    auto* lay = static_cast<QVBoxLayout*>(area_->layout());
    auto* top = new QWidget(area_);
    top->setObjectName("report_top");
    auto* tl = new QVBoxLayout(top);
    tl->setContentsMargins(16, 12, 16, 0);
    tl->setSpacing(0);
    auto* company = theme::label(top, _company(), theme::ui(14, true), theme::INK);
    company->setObjectName("report_company");
    tl->addWidget(company);
    auto* t = theme::label(top, title, theme::ui(12, true), theme::TEAL);
    t->setObjectName("report_title");
    tl->addWidget(t);
    lay->addWidget(top);

    auto* scroll = new QScrollArea(area_);
    scroll->setObjectName("report_scroll");
    // Lets the body follow the width of the area, which the right-aligned values and the stretches
    // in the views depend on.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QString("QScrollArea { background: %1; }").arg(theme::WHITE));
    auto* body = new QWidget();
    body->setObjectName("report_body");
    body->setStyleSheet(QString("#report_body { background: %1; }").arg(theme::WHITE));
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(16, 8, 16, 8);
    bl->setSpacing(0);
    scroll->setWidget(body);
    lay->addWidget(scroll, 1);

    auto* bottom = new QWidget(area_);
    auto* h = new QHBoxLayout(bottom);
    h->setContentsMargins(16, 0, 16, 8);
    h->setSpacing(6);
    h->addStretch(1);
    if (report_print::available()) {
        auto* p = _flat(bottom, "🖨 Print / PDF", [this] { _print(); }, theme::TEAL, theme::WHITE,
                        theme::ui(10, true), 10, 6);
        p->setObjectName("rep_print");
        h->addWidget(p);
    }
    if (csv) {
        auto* e = _flat(bottom, "⬇ Export CSV", [this] { _export_csv(); }, theme::DARK, theme::WHITE,
                        theme::ui(10, true), 10, 6);
        e->setObjectName("rep_export");
        h->addWidget(e);
    }
    lay->addWidget(bottom);
    return bl;
}

// Shows a message in place of a report. It goes through frame(), so the earlier report and its
// export are gone, and it asks for no export button because there is no table.
void ReportsScreen::say(const QString& title, const QString& message, const QString& colour) {
    auto* body = frame(title, Statement::none, false);
    auto* l = theme::label(area_, message, theme::ui(11, true), colour);
    l->setObjectName("report_message");
    l->setWordWrap(true);
    body->addWidget(l);
    body->addStretch(1);
}

std::optional<reports_ui::Period> ReportsScreen::read_period(const QString& title) {
    reports_ui::Period p{core::trim(theme::s(from_->text())), core::trim(theme::s(to_->text()))};
    if (auto problem = reports_ui::period_problem(p.from, p.to)) {
        say(title, *problem, theme::RED);
        return std::nullopt;
    }
    // Stored just when both dates have passed, so a refused entry leaves the previous period as it
    // was.
    period_ = p;
    return p;
}

// A view that fails part-way says why in the report area instead of leaving half a report.
void ReportsScreen::draw(void (ReportsScreen::*which)(), std::optional<core::Id> ledger,
                         const std::function<void()>& view) {
    // Recorded before the view runs, so refresh() tries a view again even if it failed the first
    // time.
    last_view_ = which;  // what refresh() draws again
    last_ledger_ = ledger;
    try {
        view();
    } catch (const std::exception& e) {
        // say() builds a fresh page, which clears the rows already drawn before the exception.
        say("Report", QString::fromUtf8(e.what()), theme::RED);
    }
}

// ---- export and print

void ReportsScreen::_export_csv() {
    if (!export_) return;
    QString path = QFileDialog::getSaveFileName(
        owner(), "Export CSV", reports_ui::csv_file_name(export_->title), "CSV (*.csv)", nullptr,
        QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return;
    if (!path.endsWith(".csv", Qt::CaseInsensitive)) path += ".csv";
    export_to(path);
}

void ReportsScreen::export_to(const QString& path) {
    if (!export_) return;
    try {
        core::export_csv(theme::s(path), export_->headings, export_->rows);
    } catch (const std::exception& e) {
        QMessageBox::critical(owner(), core::APP_NAME, QString::fromUtf8(e.what()));
        return;
    }
    QMessageBox::information(owner(), core::APP_NAME, "Saved:\n" + path);
}

void ReportsScreen::_print() {
    if (!printed_) return;
    report_print::report(owner(), printed_->name, printed_->request);  // the period drawn
}

// ---- the choosers of the general ledger's account and the statement's customer

void ReportsScreen::choose(const Chooser& c) {
    if (chooser_) chooser_->close();
    // a window of this screen: it closes with it, so "Show" never draws into a screen gone
    QWidget* w = tool_windows::make(this, q(c.name + "_chooser"), q(c.title), {300, 120});
    auto* v = new QVBoxLayout(w);
    v->addWidget(theme::label(w, q(c.prompt), theme::ui(12, true), theme::INK));
    auto* combo = new QComboBox(w);
    combo->setObjectName(q(c.name + "_" + c.field));
    combo->setMinimumContentsLength(34);
    for (const auto& [text, id] : c.choices) combo->addItem(q(text));
    v->addWidget(combo);
    QPointer<QWidget> self(w);
    auto* show = _flat(w, "Show", [self, combo, c] {
        int i = combo->currentIndex();
        if (self) self->close();
        if (i >= 0 && i < static_cast<int>(c.choices.size())) c.show(c.choices[static_cast<std::size_t>(i)].second);
    }, theme::TEAL, theme::WHITE, theme::ui(10, true), 10, 6);
    show->setObjectName(q(c.name + "_show"));
    v->addWidget(show, 0, Qt::AlignLeft);
    chooser_ = w;
    tool_windows::show(w, user());
}

void ReportsScreen::_rep_gl() {
    Chooser c{"gl", "General Ledger", "Choose an account", "account", {}, [this](core::Id id) { show_ledger(id); }};
    for (const auto& a : core::accounts(false)) c.choices.emplace_back(a.code + "  " + a.name, a.id);
    choose(c);
}

void ReportsScreen::_rep_statement() {
    Chooser c{"statement", "Customer statement", "Choose a customer", "customer", {},
              [this](core::Id id) { show_statement(id); }};
    for (const auto& x : core::contacts("Customer", false)) c.choices.emplace_back(x.name, x.id);
    if (c.choices.empty()) {
        QMessageBox::information(owner(), core::APP_NAME, "Add a customer first.");
        return;
    }
    choose(c);
}

// The name here is the same one that the constructor passes to Screen.
QUORVEL_SCREEN("reports", ReportsScreen);
