// The sign-in screen, signing in and out, and opening or leaving the demo company.
#include <QApplication>
#include <cstdlib>
#include <optional>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app.h"
#include "auto_backup.h"
#include "centred.h"
#include "flat.h"
#include "shared_book.h"
#include "tool_windows.h"

using theme::q;

namespace {

// Shared by `show_signin` and `sign_in_password`, so a failed attempt without any user repeats the
// same advice instead of blaming the password.
const char* const NO_ADMIN = "No administrator yet: choose a password first.";

// Room for about 26 characters: an average width of 8 pixels gives 26 * 8 + 12 = 220.
QLineEdit* signin_entry(QWidget* parent, const QString& name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFont(theme::ui(12));
    e->setMinimumWidth(QFontMetrics(e->font()).averageCharWidth() * 26 + 12);
    return e;
}

// The grid is set up without spacing, so these margins keep the label away from its entry.
QLabel* grid_label(QWidget* parent, const QString& text) {
    auto* l = theme::label(parent, text, QApplication::font(), theme::INK);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setContentsMargins(6, 6, 6, 6);
    return l;
}

void add_centred(QVBoxLayout* lay, QWidget* w, int above, int below = 0) {
    if (above) lay->addSpacing(above);
    lay->addWidget(w, 0, Qt::AlignHCenter);
    if (below) lay->addSpacing(below);
}

}  // namespace

void App::show_signin() {
    tool_windows::close_others(this);
    auto* frame = new CentredFrame(nullptr, 0.42);
    frame->setObjectName("signin_screen");
    frame->setAutoFillBackground(true);
    frame->setStyleSheet(QString("#signin_screen { background: %1; }").arg(theme::BG));
    auto* box = new QWidget(frame);
    box->setObjectName("signin_box");
    auto* lay = new QVBoxLayout(box);
    lay->setSpacing(0);
    lay->setContentsMargins(0, 0, 0, 0);

    add_centred(lay, theme::label(box, core::APP_NAME, theme::ui(24, true), theme::INK), 0);
    std::string company = core::get_setting("company_name", "");
    auto* sub = theme::label(box, company.empty() ? "Double-entry accounting for SMEs" : q(company),
                             theme::ui(12), theme::MUT);
    sub->setObjectName("signin_company");
    add_centred(lay, sub, 2, 18);

    auto* grid_box = new QWidget(box);
    auto* grid = new QGridLayout(grid_box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto* name = signin_entry(grid_box, "username");
    name->setText("admin");
    auto* pw = signin_entry(grid_box, "password");
    pw->setEchoMode(QLineEdit::Password);
    auto* show_pw = new QCheckBox("Show password", grid_box);
    show_pw->setObjectName("show_password");
    show_pw->setFont(theme::ui(10));
    show_pw->setStyleSheet(QString("color: %1;").arg(theme::INK));
    connect(show_pw, &QCheckBox::toggled, pw,
            [pw](bool on) { pw->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    grid->addWidget(grid_label(grid_box, "Username"), 0, 0);
    grid->addWidget(name, 0, 1);
    grid->addWidget(grid_label(grid_box, "Password"), 1, 0);
    grid->addWidget(pw, 1, 1);
    grid->addWidget(show_pw, 2, 1, Qt::AlignLeft);
    grid->setVerticalSpacing(4);
    lay->addWidget(grid_box, 0, Qt::AlignHCenter);

    auto* msg = theme::label(box, "", theme::ui(10), theme::RED);
    msg->setObjectName("signin_message");
    add_centred(lay, msg, 4);

    auto* sign_in = flat(box, "Sign in", [this] { sign_in_password(); });
    sign_in->setObjectName("signin_button");
    add_centred(lay, sign_in, 10, 10);

    if (core::quick_unlock_user()) {
        auto* pin = flat(
            box, "🔢  Unlock with PIN", [this] { sign_in_pin(); }, theme::DARK, theme::WHITE,
            theme::ui(11, true));
        pin->setObjectName("pin_button");
        add_centred(lay, pin, 0);
    }
    if (core::in_demo()) {
        auto* banner = theme::label(box, "🎭  DEMO COMPANY — your real records are untouched",
                                    theme::ui(10, true), theme::DEMO_BADGE, theme::DEMO_BANNER);
        banner->setObjectName("demo_banner");
        banner->setStyleSheet(banner->styleSheet() + " padding: 6px 10px;");
        add_centred(lay, banner, 12);
        auto* leave = flat(
            box, "⏻  Leave demo (back to my business)", [this] { leave_demo(); }, theme::MUT,
            theme::WHITE, theme::ui(10, true), 10, 6);
        leave->setObjectName("leave_demo");
        add_centred(lay, leave, 6);
    } else {
        auto* demo = flat(
            box, "🎭  Open demo company (sandbox — real data untouched)", [this] { open_demo(); },
            theme::DARK, theme::WHITE, theme::ui(10, true), 10, 6);
        demo->setObjectName("open_demo");
        add_centred(lay, demo, 12);
        const bool shared = core::is_server_book(core::db_path());
        if (shared) {
            auto* where = theme::label(box, "Shared book:  " + q(core::shown_book()), theme::ui(9),
                                       theme::MUT);
            where->setObjectName("signin_book");
            where->setTextInteractionFlags(Qt::TextSelectableByMouse);
            add_centred(lay, where, 10);
        }
        auto* other = flat(
            box, shared ? "Open the book on this computer" : "Open a shared book…",
            [this, shared] { shared ? open_local_book() : open_shared_book(); }, theme::WHITE,
            theme::TEAL, theme::ui(10, true), 10, 5, theme::BG);
        other->setObjectName(shared ? "open_local_book" : "open_shared_book");
        add_centred(lay, other, shared ? 4 : 8);
    }
    if (core::list_users().empty()) {
        // The dialog was closed before a password was chosen: say so, and offer it again.
        msg->setText(NO_ADMIN);
        auto* again = flat(
            box, "🔑  Choose the administrator's password", [this] { ask_first_admin(); },
            theme::GREEN, theme::WHITE, theme::ui(11, true), 12, 6);
        again->setObjectName("choose_admin");
        add_centred(lay, again, 8);
    }
    auto* hint = theme::label(box, "First-time login:  admin", theme::ui(9), theme::MUT);
    hint->setObjectName("signin_hint");
    add_centred(lay, hint, 12);

    connect(name, &QLineEdit::returnPressed, pw, [pw] { pw->setFocus(); });
    // Return presses the button, so an engine failure gets the button's error box too.
    connect(pw, &QLineEdit::returnPressed, sign_in, [sign_in] { sign_in->press(); });
    frame->set_box(box);
    set_root(frame);
    name->setFocus();
    name->selectAll();  // the name typed replaces the one filled in
    if (core::list_users().empty())
        QTimer::singleShot(0, this, [this] { guarded([this] { ask_first_admin(); }); });
}

// Finds the entries by object name in the current root, and does nothing if that is not a sign-in
// screen.
void App::sign_in_password() {
    auto* name = root_->findChild<QLineEdit*>("username");
    auto* pw = root_->findChild<QLineEdit*>("password");
    if (!name || !pw) return;
    // The user name is trimmed, so " admin " signs in as "admin"; the password goes in exactly as
    // typed.
    auto u = core::verify_login(core::trim(theme::s(name->text())), theme::s(pw->text()));
    if (u) {
        start_app(*u);
        return;
    }
    if (auto* msg = root_->findChild<QLabel*>("signin_message"))
        msg->setText(core::list_users().empty() ? NO_ADMIN : "Wrong username or password.");
}

// The PIN alone identifies the user, so the name typed on the screen is not used. Cancelling or
// leaving the PIN empty ends quietly, without a check or a warning.
void App::sign_in_pin() {
    bool ok = false;
    QInputDialog dlg(this);
    dlg.setObjectName("pin_prompt");
    dlg.setWindowTitle(core::APP_NAME);
    dlg.setLabelText("Enter your PIN");
    dlg.setTextEchoMode(QLineEdit::Password);
    QSize size = dlg.sizeHint();  // its layout keeps its own minimum: the width is set instead
    // The dialog is widened when its title needs more room: a hint of 180 with a title room of 260
    // gives 260.
    dlg.resize(std::max(size.width(), theme::title_room()), size.height());
    ok = dlg.exec() == QDialog::Accepted;
    QString pin = dlg.textValue();
    if (!ok || pin.isEmpty()) return;
    if (auto u = core::verify_pin(theme::s(pin))) {
        start_app(*u);
        return;
    }
    theme::box(this, QMessageBox::Warning, "PIN not recognised.");
}

void App::start_app(const core::User& u) {
    session_->start(u);
    geometry::restore(this, u.username, "main_window");  // where this user left it
    core::log_audit(u.username, "Signed in");
    int posted = 0;
    try {
        // Posting writes entries in the user's name: a Viewer leaves it to the next recorder.
        if (core::can_record(u.role)) posted = core::apply_recurring(u.username);
    } catch (const std::exception&) {
        posted = 0;  // a failing template never blocks signing in
    }
    if (posted > 0)
        QTimer::singleShot(600, this, [this, posted] {
            theme::box(
                this, QMessageBox::Information,
                QString("%1 recurring transaction(s) were posted automatically.").arg(posted));
        });
    tool_windows::close_others(this);
    build_shell();
    if (core::get_setting("company_name", "").empty()) {
        // Only over the shell it was meant for: signing out first leaves no content to draw into.
        QPointer<QStackedWidget> shell(nav_.content());
        QTimer::singleShot(150, this, [this, shell] {
            if (shell && shell == nav_.content()) guarded([this] { first_run_setup(); });
        });
    } else
        nav_.go("dashboard");
}

void App::sign_out() {
    keep_geometry();
    core::log_audit(session_->name(), "Signed out");
    backups_->run();
    session_->end();
    show_signin();
}

namespace {
// The demo book's administrator: made with a password nobody knows when the book has no
// user, since the demo is opened without one.
std::optional<core::User> demo_admin() {
    if (core::list_users().empty()) {
        QByteArray secret(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret.data()),
                                              secret.size() / 4);
        core::create_first_admin(secret.toHex().toStdString());
    }
    for (const auto& r : core::list_users())
        if (r.active && core::is_admin(r.role))
            return core::User{r.username, r.full_name, r.role};
    return std::nullopt;
}
}  // namespace

void App::open_demo() {
    // The switch comes first so that the seeding and the search for an administrator work on the
    // demo book and not on the real one.
    core::set_demo(true);
    try {
        core::seed_demo_company();
    } catch (const std::exception&) {
        // the demo opens with whatever was written
    }
    // It holds no real data: no password, its administrator is signed in at once.
    if (auto admin = demo_admin())
        start_app(*admin);
    else
        show_signin();
}

void App::leave_demo() {
    keep_geometry();
    if (session_->user()) core::log_audit(session_->name(), "Signed out");
    session_->end();
    core::set_demo(false);
    show_signin();
}

namespace {
// The book the program started with (QUORVEL_FIN_DB then, or none: the default book file).
const std::optional<std::string>& first_book() {
    static const std::optional<std::string> first = [] {
        const char* v = std::getenv("QUORVEL_FIN_DB");
        return v ? std::optional<std::string>(v) : std::nullopt;
    }();
    return first;
}

void select_book(const std::optional<std::string>& book) {
    if (book) setenv("QUORVEL_FIN_DB", book->c_str(), 1);
    else unsetenv("QUORVEL_FIN_DB");
}
}  // namespace

void App::open_shared_book() {
    shared_book::ask(this, [this](const std::string& address) -> std::string {
        first_book();  // noted before the first change
        const char* now = std::getenv("QUORVEL_FIN_DB");
        const std::optional<std::string> before = now ? std::optional<std::string>(now) : std::nullopt;
        core::close_db();
        select_book(address);
        try {
            core::init_db();
        } catch (const std::exception& e) {
            std::string why = e.what();
            core::close_db();
            select_book(before);  // the book open before stays the open one
            return why;
        }
        show_signin();
        return "";
    });
}

void App::open_local_book() {
    core::close_db();
    select_book(first_book() && !core::is_server_book(*first_book()) ? first_book() : std::nullopt);
    guarded([] { core::init_db(); });
    show_signin();
}