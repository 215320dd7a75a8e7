// The first-run setup of the business details, and choosing the first administrator's password.
#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app.h"
#include "flat.h"
#include "keys.h"
#include "tool_windows.h"

using theme::q;
using theme::s;

namespace {

// The dialog belongs to `owner` and deletes itself once closed, so a caller must not keep a bare
// pointer to it beyond that. `name` is both the object name and the selector of the style sheet,
// which keeps the white background off the child widgets.
QDialog* white_dialog(QWidget* owner, const QString& name, const QString& title) {
    auto* dlg = new QDialog(owner);
    dlg->setObjectName(name);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle(title);
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->setStyleSheet(QString("QDialog#%1 { background: %2; }").arg(name, theme::WHITE));
    return dlg;
}

// The minimum width is measured from the font: with an average character of 8 pixels, 28
// characters give 28 * 8 + 12 = 236 pixels. It is a lower bound, so a stretching grid column can
// still widen the entry.
QLineEdit* wide_entry(QWidget* parent, const QString& name, int chars) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFont(theme::ui(12));
    e->setMinimumWidth(QFontMetrics(e->font()).averageCharWidth() * chars + 12);
    return e;
}

// Left edge of a dialog of `width` centred over the window, never left of the screen.
int centred_left(const QWidget& main, int width) {
    // A window at x 100, 1200 wide, puts a 500 wide dialog at 100 + 350 = 450. A window narrower
    // than the dialog gives an offset of 0, so both share their left edge.
    int x = main.x() + std::max(0, (main.width() - width) / 2);
    return std::max(0, x);
}

}  // namespace

// `key` names the setting the entry is stored under and also ends the entry's object name; `label`
// is the text beside it.
struct SetupField {
    const char* key;
    const char* label;
};

void App::first_run_setup() {
    auto* dlg = white_dialog(this, "setup_dialog", "Welcome — set up your business");
    dlg->resize(500, 430);  // the six fields and the button, with room for a message
    dlg->setMinimumSize(460, 400);
    tool_windows::fit_screen(dlg, this);  // a 600-pixel screen shows it whole
    dlg->move(centred_left(*this, 500), y() + 50);
    auto* lay = new QVBoxLayout(dlg);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(0);
    lay->addWidget(
        theme::label(dlg, "Welcome to Quorvel Finance Manager", theme::ui(15, true), theme::INK));
    lay->addSpacing(2);
    lay->addWidget(
        theme::label(dlg, "A few details to set up your accounts.", theme::ui(10), theme::MUT));
    lay->addSpacing(12);

    static const SetupField fields[] = {{"company_name", "Business name *"},
                                        {"currency", "Currency"},
                                        {"fy_start", "Financial year starts"},
                                        {"tin", "TIN (optional)"},
                                        {"phone", "Phone"},
                                        {"address", "Address"}};
    auto* grid = new QGridLayout();
    grid->setVerticalSpacing(6);
    grid->setHorizontalSpacing(12);
    grid->setColumnStretch(1, 1);
    std::vector<std::pair<std::string, QLineEdit*>> entries;
    int r = 0;
    for (const auto& f : fields) {
        grid->addWidget(theme::label(dlg, f.label, QApplication::font(), theme::INK), r, 0,
                        Qt::AlignLeft);
        auto* e = wide_entry(dlg, QString("setup_%1").arg(f.key), 28);
        grid->addWidget(e, r++, 1);
        entries.emplace_back(f.key, e);
    }
    entries[1].second->setText("UGX");
    entries[2].second->setText(q(core::fy_start()));
    lay->addLayout(grid);
    lay->addStretch(1);
    auto* msg = theme::label(dlg, "", theme::ui(10), theme::RED);
    msg->setObjectName("setup_message");
    lay->addWidget(msg);
    lay->addSpacing(6);
    auto* start = flat(
        dlg, "✓  Start using Quorvel",
        [this, dlg, entries, msg] {
            if (!session_
                     ->may_record()) {  // a Viewer changes nothing, the business details included
                msg->setText(core::VIEWER_REFUSAL);
                return;
            }
            if (core::trim(s(entries[0].second->text())).empty()) {
                msg->setText("Please enter a business name.");
                return;
            }
            try {
                // the engine checks the six and stores them together or not at all
                core::BusinessSettings details = core::business_settings();
                for (const auto& [key, e] : entries) core::business_setting(details, key) = s(e->text());
                core::save_business_settings(details);
            } catch (const std::exception& e) {
                msg->setText(QString::fromUtf8(e.what()));
                return;
            }
            dlg->close();
            nav_.go("dashboard");
        },
        theme::GREEN);
    start->setObjectName("setup_start");
    lay->addWidget(start, 0, Qt::AlignHCenter);
    keys::bind(dlg, [start] { start->press(); }, [dlg] { dlg->close(); });
    dlg->show();
    entries[0].second->setFocus();
}

void App::ask_first_admin() {
    if (!core::list_users().empty() || findChild<QDialog*>("first_admin_dialog")) return;
    auto* dlg = white_dialog(this, "first_admin_dialog", core::APP_NAME);
    dlg->move(centred_left(*this, 460), y() + 80);
    auto* lay = new QVBoxLayout(dlg);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(0);
    lay->addWidget(
        theme::label(dlg, "Choose the administrator's password", theme::ui(15, true), theme::INK));
    lay->addSpacing(2);
    lay->addWidget(theme::label(dlg, "The administrator signs in as \"admin\" with this password.",
                                theme::ui(10), theme::MUT));
    lay->addSpacing(12);
    auto* grid = new QGridLayout();
    grid->setVerticalSpacing(6);
    grid->setHorizontalSpacing(12);
    auto* pw1 = wide_entry(dlg, "admin_pw1", 26);
    auto* pw2 = wide_entry(dlg, "admin_pw2", 26);
    pw1->setEchoMode(QLineEdit::Password);
    pw2->setEchoMode(QLineEdit::Password);
    grid->addWidget(theme::label(dlg, "Password", theme::ui(11), theme::INK), 0, 0);
    grid->addWidget(pw1, 0, 1);
    grid->addWidget(theme::label(dlg, "Password again", theme::ui(11), theme::INK), 1, 0);
    grid->addWidget(pw2, 1, 1);
    lay->addLayout(grid);
    lay->addSpacing(8);
    auto* msg = theme::label(dlg, "", theme::ui(10), theme::RED);
    msg->setObjectName("admin_message");
    lay->addWidget(msg);
    lay->addSpacing(6);
    auto* save = flat(
        dlg, "✓  Save password",
        [dlg, pw1, pw2, msg] {
            if (pw1->text().isEmpty()) {
                msg->setText("Choose a password for the administrator.");
                return;
            }
            if (pw1->text() != pw2->text()) {
                msg->setText("The two passwords differ.");
                return;
            }
            try {
                core::create_first_admin(s(pw1->text()));
            } catch (const std::exception& e) {
                msg->setText(QString::fromUtf8(e.what()));
                return;
            }
            dlg->close();
        },
        theme::GREEN);
    save->setObjectName("admin_save");
    lay->addWidget(save, 0, Qt::AlignHCenter);
    keys::bind(dlg, [save] { save->press(); }, [dlg] { dlg->close(); });
    // Closed without a password: the sign-in screen says so and offers the dialog again;
    // saved: it is drawn again without that.
    QPointer<QWidget> signin(root_);
    connect(dlg, &QObject::destroyed, root_, [this, signin] {
        if (!signin || signin != root_) return;
        if (!core::list_users().empty())
            show_signin();
        else if (auto* again = signin->findChild<QWidget*>("choose_admin"))
            again->setFocus();
    });
    dlg->show();
    pw1->setFocus();
}
