// The shell after signing in: the sidebar with its navigation and the content area.
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app.h"
#include "flat.h"
#include "screen.h"

namespace {
// The right margin is fixed at 12 and the bottom one at 0; a caller needing other values sets the
// margins again afterwards, as the version line does.
QLabel* side_label(QWidget* parent, const QString& text, const QFont& font, const QString& fg,
                   int left, int above) {
    auto* l = theme::label(parent, text, font, fg);
    l->setContentsMargins(left, above, 12, 0);
    return l;
}
}  // namespace

void App::build_shell() {
    auto* root = new QWidget();
    root->setObjectName("shell");
    auto* h = new QHBoxLayout(root);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);

    auto* side = new QWidget(root);
    side->setObjectName("sidebar");
    side->setFixedWidth(248);
    side->setAttribute(Qt::WA_StyledBackground);
    side->setStyleSheet(QString("#sidebar { background: %1; }").arg(theme::DARK));
    auto* v = new QVBoxLayout(side);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(side_label(side, "  Quorvel", theme::ui(16, true), theme::WHITE, 12, 16));
    v->addWidget(side_label(side, "  Finance Manager", theme::ui(10), theme::BRAND2, 12, 0));
    if (core::in_demo()) {
        auto* badge = theme::label(side, " 🎭 DEMO — sandbox data ", theme::ui(9, true),
                                   theme::WHITE, theme::DEMO_BADGE);
        badge->setObjectName("demo_badge");
        badge->setAlignment(Qt::AlignCenter);
        v->addSpacing(6);
        auto* wrap = new QHBoxLayout();
        wrap->setContentsMargins(8, 0, 8, 0);
        wrap->addWidget(badge);
        v->addLayout(wrap);
    }
    v->addSpacing(10);
    // The entries scroll in a window too short for them; the foot stays in view.
    auto* list = new QWidget(side);
    list->setObjectName("nav_list");
    list->setStyleSheet(QString("#nav_list { background: %1; }").arg(theme::DARK));
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(0);
    std::map<std::string, FlatButton*> nav;
    for (const auto& e : nav_entries()) {
        std::string key = e.key;
        if (e.admin_only && !session_->is_admin()) continue;
        auto text = QString("   %1  %2").arg(QString::fromUtf8(e.icon), QString::fromUtf8(e.label));
        auto* entry = flat(
            list, text, [this, key] { nav_.go(key); }, theme::DARK, theme::NAV_TEXT, theme::ui(12),
            8, 5, theme::TEAL);
        entry->setObjectName(QString("nav_%1").arg(e.key));
        entry->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        lv->addSpacing(1);
        lv->addWidget(entry);
        lv->addSpacing(1);
        nav[key] = entry;
    }
    lv->addStretch(1);
    auto* scroll = new QScrollArea(side);
    scroll->setObjectName("nav_scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    v->addWidget(scroll, 1);
    auto* who = side_label(
        side, QString("   👤 %1 · %2").arg(theme::q(session_->name()), theme::q(session_->role())),
        theme::ui(9), theme::BRAND2, 0, 6);
    who->setObjectName("user_line");
    v->addWidget(who);
    auto* out = flat(
        side, "   ⎋  Sign out", [this] { sign_out(); }, theme::DARK, theme::NAV_TEXT, theme::ui(11),
        8, 8, QString());
    out->setObjectName("signout");
    out->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    v->addWidget(out);
    auto* version =
        side_label(side, QString("v%1 · double-entry accounting").arg(core::APP_VERSION),
                   theme::ui(8), theme::VERSION_TEXT, 12, 4);
    version->setContentsMargins(12, 4, 12, 10);
    v->addWidget(version);
    h->addWidget(side);

    auto* right = new QWidget(root);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(0);
    if (core::in_demo()) {  // opened without a password: the banner says whose session it is
        auto* strip = new QWidget(right);
        strip->setObjectName("demo_strip");
        strip->setAttribute(Qt::WA_StyledBackground);
        strip->setStyleSheet(QString("#demo_strip { background: %1; }").arg(theme::DEMO_BANNER));
        auto* sh = new QHBoxLayout(strip);
        sh->setContentsMargins(24, 6, 24, 6);
        auto* text = theme::label(strip, "🎭  DEMO COMPANY — sandbox data, signed in without a password",
                                  theme::ui(10, true), theme::DEMO_BADGE);
        text->setObjectName("demo_shell_banner");
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        text->setMinimumWidth(0);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        sh->addWidget(text, 1);
        auto* leave = flat(
            strip, "⏻  Leave demo (back to my business)", [this] { leave_demo(); }, theme::MUT,
            theme::WHITE, theme::ui(10, true), 10, 6);
        leave->setObjectName("leave_demo");
        sh->addWidget(leave);
        rv->addWidget(strip);
    }
    auto* area = new QStackedWidget(right);
    area->setObjectName("content");
    area->setAttribute(Qt::WA_StyledBackground);
    area->setStyleSheet(QString("#content { background: %1; }").arg(theme::BG));
    rv->addWidget(area, 1);
    h->addWidget(right, 1);
    set_root(root);
    nav_.attach(area, nav);
}
