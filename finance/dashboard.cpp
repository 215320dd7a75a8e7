// The dashboard: six figure cards for the year to date and the latest transactions.
#include <QGridLayout>
#include <QTableWidget>
#include <QVBoxLayout>

#include "screen.h"

namespace {

struct Card {
    const char* key;
    const char* label;
    core::Money core::Dashboard::*figure;
    const QString* colour;
};

QWidget* card(QWidget* parent, const Card& c, core::Money value, std::vector<QLabel*>& figures) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString("card_%1").arg(c.key));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QString("#card_%1 { background: %2; border: 1px solid %3; }")
                             .arg(c.key, theme::CARD, theme::CARD_BORDER));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(8 + 12, 10, 8 + 12, 10);
    v->setSpacing(2);
    v->addWidget(theme::label(panel, c.label, theme::ui(11), theme::MUT));
    // A long figure shrinks (or is cut, whole in its tooltip): the cards stay equal and the
    // window keeps its width.
    auto* figure = theme::fit_label(panel, theme::money(value), theme::ui(22, true), *c.colour, 11);
    figures.push_back(figure);
    figure->setObjectName(QString("card_value_%1").arg(c.key));
    v->addWidget(figure);
    return panel;
}

// The order here is the order on screen, three to a row. refresh() counts to a fixed 6, so adding
// or removing an entry means changing that bound too.
const Card CARDS[] = {
    {"cash", "Cash & bank", &core::Dashboard::cash, &theme::TEAL},
    {"income", "Income (YTD)", &core::Dashboard::income, &theme::GREEN},
    {"expense", "Expenses (YTD)", &core::Dashboard::expense, &theme::RED},
    {"profit", "Net profit (YTD)", &core::Dashboard::profit, &theme::DARK},
    {"receivable", "Owed to you", &core::Dashboard::receivable, &theme::TEAL},
    {"payable", "You owe", &core::Dashboard::payable, &theme::RED},
};

// The VAT registration notice, and NSSF due for the last payroll month while it is unpaid.
void notices(QWidget* body, QVBoxLayout* lay) {
    std::string today = core::today();
    QStringList lines;
    core::VatThresholdCheck c = core::vat_threshold_check(today);
    if (c.crossed) lines << theme::q(c.notice);
    core::PayrollDues d = core::payroll_dues(today);
    if (!d.nssf_month.empty() && d.nssf_due >= today)
        lines << QString("NSSF for %1: %2 due by %3.")
                     .arg(theme::q(d.nssf_month), theme::money(d.nssf_amount), theme::q(d.nssf_due));
    if (lines.isEmpty()) return;
    auto* l = theme::label(body, lines.join("\n"), theme::ui(10, true), theme::RED);
    l->setObjectName("dashboard_notices");
    l->setWordWrap(true);
    l->setContentsMargins(30, 4, 30, 0);
    lay->addWidget(l);
}

// Read-only: the header and cards are drawn from the book at every showing.
class DashboardScreen : public Screen {
  public:
    explicit DashboardScreen(Desk& desk) : Screen(desk, "dashboard") {}
    void refresh() override {
        clear();
        _header("📊  " + _company(), QString("Financial position · year to date (from %1)")
                                          .arg(theme::q(core::fy_start())));
        auto* lay = column();
        QWidget* body = this;
        core::Dashboard d = core::dashboard();
        auto* band = new QWidget(body);
        auto* grid = new QGridLayout(band);
        grid->setContentsMargins(24 + 6, 6 + 6, 24 + 6, 6 + 6);
        grid->setSpacing(12);
        std::vector<QLabel*> figures;
        for (int i = 0; i < 6; ++i) {
            grid->addWidget(card(band, CARDS[i], d.*(CARDS[i].figure), figures), i / 3, i % 3);
            grid->setColumnStretch(i % 3, 1);
        }
        theme::fit_together(figures);
        lay->addWidget(band);
        notices(body, lay);

        auto* caption =
            theme::label(body, "Recent transactions", theme::ui(13, true), theme::INK);
        caption->setContentsMargins(30, 14, 0, 2);
        lay->addWidget(caption);
        auto* t = theme::table(
            body,
            {{"Date", 100}, {"Description", 380}, {"Type", 120}, {"Amount", 140, Qt::AlignRight}},
            11, "recent_table");
        for (const auto& [j, amount, contact] : core::recent_journals(40))
            theme::add_row(t,
                           {theme::q(j.entry_date), theme::q(j.memo), theme::q(j.source),
                            theme::money(amount, false)},
                           j.id);
        auto* wrap = new QWidget(body);
        auto* wl = new QVBoxLayout(wrap);
        wl->setContentsMargins(24, 6, 24, 6);
        wl->addWidget(t);
        lay->addWidget(wrap, 1);
    }
};

}  // namespace

QUORVEL_SCREEN("dashboard", DashboardScreen);
