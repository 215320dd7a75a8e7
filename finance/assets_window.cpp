#include "assets_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "screen.h"
#include "sort_table.h"
#include "tool_windows.h"

using theme::q;

AssetsWindow::AssetsWindow(Screen& screen) : QWidget(&screen, Qt::Window), screen_(screen) {
    tool_windows::setup(this, "assets_window", "Fixed assets", {680, 430});
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    v->addWidget(theme::label(this, "Fixed assets & depreciation", theme::ui(13, true), theme::INK));
    table_ = theme::table(this,
                          {{"Asset", 170},
                           {"Acquired", 90},
                           {"Cost", 110, Qt::AlignRight},
                           {"Life (yrs)", 70, Qt::AlignRight},
                           {"Depreciated", 110, Qt::AlignRight},
                           {"Book value", 110, Qt::AlignRight}},
                          10, "assets_table");
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    v->addWidget(table_, 1);
    if (screen.may_record()) {
        auto* bar = new QHBoxLayout();
        bar->setSpacing(6);
        auto* add = screen._flat(
            this, "＋ Add asset", [this] { _dlg_add_asset(); }, theme::GREEN, theme::WHITE,
            theme::ui(10, true), 10, 6);
        add->setObjectName("btn_add_asset");
        auto* run = screen._flat(
            this, "▶ Run monthly depreciation", [this] { _run_depreciation(); }, theme::TEAL,
            theme::WHITE, theme::ui(10, true), 10, 6);
        run->setObjectName("btn_run_depreciation");
        bar->addWidget(add);
        bar->addWidget(run);
        bar->addStretch(1);
        v->addLayout(bar);
    }
    refill();
}

void AssetsWindow::refill() {
    if (!table_) return;
    sorted::clear(table_);
    for (const auto& a : core::assets_list(false)) {
        core::Money cost = a.cost, dep = a.accum_dep, book = (cost - dep).cents();
        double life = a.life_years;
        sorted::add_row(table_,
                        {q(a.name), q(a.acquired), {theme::money(cost, false), cost},
                         {QString::number(life, 'g', 15), life}, {theme::money(dep, false), dep},
                         {theme::money(book, false), book}},
                        a.id);
    }
    sorted::enable(table_);
}

void AssetsWindow::_dlg_add_asset() {
    std::vector<Field> fields = {
        {"name", "Asset name", FieldKind::text, std::string()},
        {"acquired", "Date acquired", FieldKind::date, std::string()},
        {"cost", "Cost", FieldKind::money, std::string()},
        {"life", "Useful life (years)", FieldKind::num, std::string("5")},
        {"salvage", "Salvage value", FieldKind::money, std::string("0")},
    };
    Session& session = screen_.session();
    QPointer<AssetsWindow> self(this);
    screen_._form("Add fixed asset", fields, [&session, self](const FormValues& v) {
        core::require_record(session.role());
        if (v.text("name").empty() || !(v.money("cost") > 0))
            return std::string("Enter name and cost.");
        core::add_asset(v.text("name"), v.text("acquired"), v.money("cost"), v.num("life"),
                        v.money("salvage"));
        if (self) self->refill();
        return std::string();
    });
}

void AssetsWindow::_run_depreciation() {
    if (QMessageBox::question(this, core::APP_NAME, "Post this month's depreciation for all assets?",
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QString message;
    try {
        message = run_now();
    } catch (const std::exception& e) {
        refill();  // assets posted before the error keep their journals
        QMessageBox::critical(this, core::APP_NAME, QString::fromUtf8(e.what()));
        return;
    }
    QMessageBox::information(this, core::APP_NAME, message);
}

QString AssetsWindow::run_now() {
    core::require_record(screen_.role());
    // The first seven characters of the date are its year and month: 2024-03-15 gives 2024-03.
    auto run = core::run_depreciation(core::today().substr(0, 7), screen_.user());
    refill();
    if (run.count > 0)
        return QString("Depreciation posted for %1 asset(s): %2.")
            .arg(run.count)
            .arg(theme::money(run.total, true));
    // A count of zero is an ordinary outcome and not an error, so it gets a message of its own.
    return "Nothing to post (already run this month or fully depreciated).";
}
