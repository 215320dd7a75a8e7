// Opening a shared book: the dialog, the password prompt and the recent books (shared_book.h).
#include "shared_book.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>

#include "flat.h"
#include "keys.h"
#include "quorvel.h"
#include "theme.h"

using theme::q;
using theme::s;

namespace shared_book {

namespace {

constexpr int KEEP = 8;
const char* const RECENT_KEY = "shared_books/recent";

QSettings desktop_settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Quorvel", "Finance Manager");
}

QLineEdit* entry(QWidget* parent, const QString& name, int chars) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFont(theme::ui(11));
    e->setMinimumWidth(QFontMetrics(e->font()).averageCharWidth() * chars + 12);
    return e;
}

}  // namespace

void install_password_prompt(QWidget* owner) {
    core::set_server_password_prompt([owner](const std::string& server) -> std::optional<std::string> {
        QInputDialog dlg(owner);
        dlg.setObjectName("server_password");
        dlg.setWindowTitle(core::APP_NAME);
        dlg.setLabelText(QString("The password for %1").arg(q(server)));
        dlg.setTextEchoMode(QLineEdit::Password);
        QSize size = dlg.sizeHint();
        dlg.resize(std::max(size.width(), theme::title_room()), size.height());
        if (dlg.exec() != QDialog::Accepted) return std::nullopt;
        return s(dlg.textValue());
    });
}

QStringList recent() { return desktop_settings().value(RECENT_KEY).toStringList(); }

void remember(const std::string& address) {
    const core::SharedBookParts p = core::shared_book_parts(address);
    QString shown = q(core::shared_book_address(p.server, p.database, p.user));
    QStringList list = recent();
    list.removeAll(shown);
    list.prepend(shown);
    while (list.size() > KEEP) list.removeLast();
    desktop_settings().setValue(RECENT_KEY, list);
}

void ask(QWidget* owner, const std::function<std::string(const std::string& address)>& open) {
    QDialog dlg(owner);
    dlg.setObjectName("shared_book_dialog");
    dlg.setWindowTitle("Open a shared book");
    dlg.setStyleSheet(QString("QDialog#shared_book_dialog { background: %1; }").arg(theme::WHITE));
    auto* lay = new QVBoxLayout(&dlg);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(0);
    lay->addWidget(theme::label(&dlg, "Open a shared book", theme::ui(14, true), theme::INK));
    lay->addSpacing(2);
    auto* help = theme::label(&dlg,
                              "A book that several computers of the office share, on a PostgreSQL "
                              "server. The password is asked when the server wants one and is not "
                              "kept.",
                              theme::ui(10), theme::MUT);
    help->setWordWrap(true);
    lay->addWidget(help);
    lay->addSpacing(10);

    auto* grid = new QGridLayout();
    grid->setVerticalSpacing(6);
    grid->setHorizontalSpacing(12);
    grid->setColumnStretch(1, 1);
    auto* server = entry(&dlg, "shared_server", 30);
    server->setPlaceholderText("server name, name:port or socket folder");
    auto* database = entry(&dlg, "shared_database", 30);
    auto* user = entry(&dlg, "shared_user", 30);
    user->setPlaceholderText("this computer's user name");
    int row = 0;
    const QStringList books = recent();
    if (!books.isEmpty()) {
        auto* pick = new QComboBox(&dlg);
        pick->setObjectName("shared_recent");
        pick->addItem("—");
        pick->addItems(books);
        QObject::connect(pick, &QComboBox::currentIndexChanged, &dlg, [=](int i) {
            if (i <= 0) return;
            core::SharedBookParts p = core::shared_book_parts(s(pick->itemText(i)));
            server->setText(q(p.server));
            database->setText(q(p.database));
            user->setText(q(p.user));
        });
        grid->addWidget(theme::label(&dlg, "Recent", QApplication::font(), theme::INK), row, 0);
        grid->addWidget(pick, row++, 1);
    }
    for (auto [label, e] : {std::pair{"Server", server}, {"Database", database}, {"User", user}}) {
        grid->addWidget(theme::label(&dlg, label, QApplication::font(), theme::INK), row, 0);
        grid->addWidget(e, row++, 1);
    }
    lay->addLayout(grid);
    auto* msg = theme::label(&dlg, "", theme::ui(10), theme::RED);
    msg->setObjectName("shared_message");
    msg->setWordWrap(true);
    // room for libpq's reason, which takes several lines: the entries never shrink for it
    msg->setMinimumHeight(QFontMetrics(msg->font()).lineSpacing() * 4);
    msg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lay->addSpacing(6);
    lay->addWidget(msg);
    lay->addStretch(1);
    lay->addSpacing(8);
    auto* go = flat(&dlg, "Open", [&] {
        std::string why;
        try {
            std::string address = core::shared_book_address(core::trim(s(server->text())),
                                                            core::trim(s(database->text())),
                                                            core::trim(s(user->text())));
            why = open(address);
            if (why.empty()) remember(address);
        } catch (const std::exception& e) {
            why = e.what();
        }
        if (why.empty()) dlg.accept();
        else msg->setText(QString::fromUtf8(why.c_str()));
    });
    go->setObjectName("shared_open");
    lay->addWidget(go, 0, Qt::AlignRight);
    keys::bind(&dlg, [go] { go->press(); }, [&dlg] { dlg.reject(); });
    dlg.resize(std::max(dlg.sizeHint().width(), 540), dlg.sizeHint().height());
    dlg.setMinimumSize(dlg.size());
    server->setFocus();
    dlg.exec();
}

}  // namespace shared_book
