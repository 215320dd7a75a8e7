#include "statement_window.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <map>

#include "background.h"
#include "layout_maker.h"
#include "reconcile_window.h"
#include "screen.h"
#include "tool_windows.h"
#include "transactions.h"

using theme::q;

namespace statements {

QString choose_file(QWidget* parent, const QString& title) {
    return QFileDialog::getOpenFileName(parent, title, QString(),
                                        "Statements (*.csv *.CSV *.xlsx *.XLSX *.gz *.txt);;All files (*)",
                                        nullptr, QFileDialog::DontUseNativeDialog);
}

}  // namespace statements

namespace {

QString amount_text(const std::optional<core::Money>& m) { return m ? q(m->grouped()) : QString(); }
QString charge_text(core::Money m) { return m.is_zero() ? QString() : q(m.grouped()); }

// The account of that code in `ids` (the combo's order), else the first.
void pick(QComboBox* box, const std::vector<core::Id>& ids, const std::string& code) {
    auto a = core::account_by_code(code);
    for (std::size_t i = 0; a && i < ids.size(); ++i)
        if (ids[i] == a->id) box->setCurrentIndex(static_cast<int>(i));
}

QComboBox* accounts_box(QWidget* parent, const char* name, const std::vector<std::string>& types, bool cash,
                        std::vector<core::Id>& ids) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setMinimumContentsLength(22);
    for (const auto& a : core::accounts(true, types)) {
        if (cash && !a.is_cash) continue;
        box->addItem(q(a.code + "  " + a.name));
        ids.push_back(a.id);
    }
    return box;
}

std::optional<core::Id> chosen(const QComboBox* box, const std::vector<core::Id>& ids) {
    int i = box ? box->currentIndex() : -1;
    if (i < 0 || i >= static_cast<int>(ids.size())) return std::nullopt;
    return ids[static_cast<std::size_t>(i)];
}

}  // namespace

StatementWindow::StatementWindow(QWidget* parent, Screen& screen, const QString& path, Purpose purpose,
                                 std::optional<core::Id> account, std::function<void(const QString&)> done)
    : QWidget(parent, Qt::Window), screen_(screen), path_(path), purpose_(purpose), account_(account),
      done_(std::move(done)) {
    tool_windows::setup(this, "statement_window",
                        purpose == Purpose::post ? "Import a statement" : "Reconcile with a statement",
                        {940, 500});
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(6);
    auto* file = theme::fit_label(this, "Statement: " + QFileInfo(path).fileName(), theme::ui(12, true),
                                  theme::INK, 9);
    file->setObjectName("stmt_file");
    v->addWidget(file);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    auto label = [&](const QString& text, int row, int col) {
        grid->addWidget(theme::label(this, text, theme::ui(10), theme::MUT), row, col);
    };
    label("Layout", 0, 0);
    layout_choice_ = new QComboBox(this);
    layout_choice_->setObjectName("stmt_layout");
    layout_choice_->setMinimumContentsLength(26);
    grid->addWidget(layout_choice_, 0, 1);
    auto* maker = screen.may_record()
                      ? screen._flat(this, "＋ New layout…", [this] { make_layout(); }, theme::MUT, theme::WHITE,
                                     theme::ui(10, true), 10, 5)
                      : nullptr;
    if (maker) {
        maker->setObjectName("stmt_new_layout");
        grid->addWidget(maker, 0, 2, Qt::AlignLeft);
    }
    if (purpose == Purpose::post) {
        label("Paid through", 1, 0);
        cash_ = accounts_box(this, "stmt_account", {}, true, cash_ids_);
        // a wallet's statement most often: the mobile-money account when the chart has one
        for (int i = 0; i < cash_->count(); ++i)
            if (cash_->itemText(i).contains("mobile", Qt::CaseInsensitive)) {
                cash_->setCurrentIndex(i);
                break;
            }
        grid->addWidget(cash_, 1, 1);
        label("Money in, by default, to", 2, 0);
        income_ = accounts_box(this, "stmt_income", {"Income"}, false, income_ids_);
        pick(income_, income_ids_, "4200");
        grid->addWidget(income_, 2, 1);
        label("Money out, by default, to", 3, 0);
        expense_ = accounts_box(this, "stmt_expense", {"Expense"}, false, expense_ids_);
        pick(expense_, expense_ids_, "5900");
        grid->addWidget(expense_, 3, 1);
    }
    grid->setColumnStretch(3, 1);
    v->addLayout(grid);

    note_ = theme::label(this, "", theme::ui(10), theme::MUT);
    note_->setObjectName("stmt_note");
    note_->setWordWrap(true);
    v->addWidget(note_);
    preview_ = theme::table(this,
                            {{"Row", 40, Qt::AlignRight},
                             {"Date", 150},
                             {"Description", 200, Qt::AlignLeft, true},
                             {"Counterparty", 120},
                             {"Amount", 90, Qt::AlignRight},
                             {"Fee", 60, Qt::AlignRight},
                             {"Tax", 50, Qt::AlignRight},
                             {"Balance", 90, Qt::AlignRight},
                             {"Status", 125}},
                            10, "stmt_preview");
    v->addWidget(preview_, 1);

    if (screen.may_record()) {
        auto* bar = new QHBoxLayout();
        import_ = screen._flat(
            this, purpose == Purpose::post ? "⬆ Post the statement" : "⬆ Match against the book",
            [this] { import(); }, theme::TEAL, theme::WHITE, theme::ui(11, true), 12, 6);
        import_->setObjectName("stmt_import");
        bar->addWidget(import_);
        if (purpose == Purpose::post) {
            match_ = screen._flat(this, "🔗 Invoices paid…", [this] { match_invoices(); }, theme::GREEN,
                                  theme::WHITE, theme::ui(11, true), 12, 6);
            match_->setObjectName("stmt_match");
            bar->addWidget(match_);
        }
        bar->addStretch(1);
        v->addLayout(bar);
    } else {
        v->addWidget(viewer_line(this, screen.role()));
    }
    refill();
    connect(layout_choice_, &QComboBox::currentIndexChanged, this, [this] { show_preview(); });
}

std::string StatementWindow::layout() const {
    int i = layout_choice_ ? layout_choice_->currentIndex() : -1;
    if (i < 0 || i >= static_cast<int>(layout_names_.size())) return "";
    return layout_names_[static_cast<std::size_t>(i)];
}

void StatementWindow::choose_layout(const std::string& name) {
    for (std::size_t i = 0; i < layout_names_.size(); ++i)
        if (layout_names_[i] == name) layout_choice_->setCurrentIndex(static_cast<int>(i));
}

void StatementWindow::refill() {
    const std::string keep = layout();
    {
        QSignalBlocker quiet(layout_choice_);
        layout_choice_->clear();
        layout_names_.clear();
        layout_choice_->addItem("Recognised from the headers");
        layout_names_.push_back("");
        for (const auto& l : core::statement_layouts()) {
            if (purpose_ == Purpose::post && l.name == "quorvel") continue;  // the history import's
            layout_choice_->addItem(q(l.name) + (l.builtin ? "  (built in)" : "  (this book)"));
            layout_names_.push_back(l.name);
        }
        choose_layout(keep);
    }
    show_preview();
}

void StatementWindow::show_preview() {
    if (!preview_) return;
    preview_->setRowCount(0);
    usable_ = false;
    QString note;
    try {
        core::Statement st = core::preview_statement(theme::s(path_), layout(), 10);
        if (purpose_ == Purpose::post && st.layout == "quorvel") {
            note = "This is the program's own transactions file: import it with “Import history (CSV)”.";
        } else {
            usable_ = true;
            note = layout().empty() ? "Recognised as " + q(st.layout) + ". " : QString();
            note += st.rows.empty() ? "The statement has no rows." : "The first rows as the layout reads them:";
        }
        for (const auto& r : st.rows) {
            QString status = r.problem.empty() ? (r.success ? q(r.status.empty() ? "posted" : r.status)
                                                            : q(r.status) + " · not posted")
                                               : q(r.problem);
            theme::add_row(preview_, {QString::number(r.row), q(r.date + (r.time.empty() ? "" : " " + r.time)),
                                      q(r.description), q(r.name.empty() ? r.phone : r.name),
                                      amount_text(r.amount), charge_text(r.fee), charge_text(r.tax),
                                      amount_text(r.balance), status});
        }
    } catch (const std::exception& e) {
        note = QString::fromUtf8(e.what());
    }
    note_->setText(note);
    note_->setStyleSheet(QString("color: %1;").arg(usable_ ? theme::MUT : theme::RED));
    if (import_) import_->setEnabled(usable_);
    if (match_) match_->setEnabled(usable_);
}

LayoutMaker* StatementWindow::maker() const {
    return maker_;
}

void StatementWindow::make_layout() {
    if (maker_) {
        maker_->raise();
        maker_->activateWindow();
        return;
    }
    maker_ = new LayoutMaker(this, path_, [this](const std::string& name) {
        refill();
        choose_layout(name);
    });
    tool_windows::show(maker_, screen_.user());
}

void StatementWindow::match_invoices() {
    auto cash = chosen(cash_, cash_ids_);
    if (!usable_ || !cash) return;
    const std::string file = theme::s(path_), lay = layout();
    std::vector<core::PaymentMatch> proposed;
    try {
        proposed = core::propose_payment_matches(file, lay, *cash);
    } catch (const std::exception& e) {
        theme::box(this, QMessageBox::Critical, QString::fromUtf8(e.what()));
        return;
    }
    if (proposed.empty()) {
        theme::box(this, QMessageBox::Information, "No incoming row matches an open invoice.");
        return;
    }
    QWidget* w = tool_windows::make(this, "match_window", "Invoices paid by this statement", {960, 380});
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(12, 10, 12, 10);
    auto* intro = theme::label(w,
                               "Each row pays the invoice beside it by the payer's phone number or name "
                               "and the amount. Untick any that is not; nothing is recorded until you confirm.",
                               theme::ui(10), theme::MUT);
    intro->setWordWrap(true);
    v->addWidget(intro);
    auto* t = theme::table(w,
                           {{"Row", 44, Qt::AlignRight},
                            {"Date", 95},
                            {"Payer", 150},
                            {"Amount", 100, Qt::AlignRight},
                            {"Invoice", 90},
                            {"Contact", 150},
                            {"By", 235, Qt::AlignLeft, true}},
                           8, "match_table");
    for (const auto& m : proposed) {
        theme::add_row(t, {QString::number(m.row), q(m.date), q(m.party), q(m.amount.grouped()), q(m.number),
                           q(m.contact), q(m.reason)});
        QTableWidgetItem* first = t->item(t->rowCount() - 1, 0);
        first->setFlags(first->flags() | Qt::ItemIsUserCheckable);
        first->setCheckState(Qt::Checked);
    }
    v->addWidget(t, 1);
    auto* confirm = screen_._flat(
        w, "✓ Record the ticked payments",
        [this, w, t, proposed, cash = *cash] {
            std::vector<core::PaymentMatch> ticked;
            for (int r = 0; r < t->rowCount(); ++r)
                if (t->item(r, 0)->checkState() == Qt::Checked) ticked.push_back(proposed[static_cast<std::size_t>(r)]);
            int n = 0;
            try {
                core::require_record(screen_.role());
                n = core::confirm_payment_matches(ticked, cash, screen_.user());
            } catch (const std::exception& e) {
                theme::box(w, QMessageBox::Critical, QString::fromUtf8(e.what()));
                return;
            }
            w->close();
            theme::box(this, QMessageBox::Information,
                       QString("Recorded %1 invoice payment(s); posting the statement leaves those rows out.").arg(n));
            show_preview();
        },
        theme::GREEN, theme::WHITE, theme::ui(11, true), 12, 6);
    confirm->setObjectName("match_confirm");
    v->addWidget(confirm, 0, Qt::AlignLeft);
    tool_windows::show(w, screen_.user());
}

void StatementWindow::import() {
    if (!usable_) return;
    const std::string file = theme::s(path_), lay = layout(), who = screen_.user();
    QString message;
    try {
        core::require_record(screen_.role());
        if (purpose_ == Purpose::post) {
            auto cash = chosen(cash_, cash_ids_), in = chosen(income_, income_ids_),
                 out = chosen(expense_, expense_ids_);
            if (!cash || !in || !out) {
                theme::box(this, QMessageBox::Warning, "Choose the account the statement belongs to.");
                return;
            }
            auto report = background::run<core::ImportReport>(
                this, {"Posting the statement…", true}, [=](const background::Stop& stop) {
                    return core::import_statement_transactions(file, lay, *cash, *in, *out, who,
                                                               [&stop](int done) {
                                                                   stop.progress(done / 1000.0);
                                                                   stop.check();
                                                               });
                });
            if (!report) {
                theme::box(this, QMessageBox::Information, "The import was cancelled; nothing was posted.");
                return;
            }
            message = txns::import_message(*report);
        } else {
            std::map<core::Id, core::BankLine> open;
            for (const auto& l : core::unreconciled_lines(*account_)) open.emplace(l.line_id, l);
            const core::Id acc = *account_;
            auto result = background::run<core::StatementImport>(
                this, {"Matching the statement…"},
                [=](const background::Stop&) { return core::reconcile_statement(acc, file, lay); });
            if (!result) return;
            std::vector<core::BankLine> ticked;
            for (core::Id line : result->matched_lines)
                if (open.count(line)) ticked.push_back(open.at(line));
            message = recon::import_message(*result, ticked);
        }
    } catch (const std::exception& e) {
        theme::box(this, QMessageBox::Critical, QString::fromUtf8(e.what()));
        return;
    }
    auto done = done_;
    close();
    if (done) done(message);
}
