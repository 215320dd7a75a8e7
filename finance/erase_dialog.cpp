#include "erase_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "desk.h"
#include "flat.h"
#include "navigator.h"
#include "session.h"
#include "tool_windows.h"

using theme::q;

EraseDialog::EraseDialog(Desk& desk) : QDialog(desk.window), desk_(desk) {
    setObjectName("erase_dialog");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Erase recorded data");
    setWindowModality(Qt::ApplicationModal);
    setStyleSheet(QString("QDialog#erase_dialog { background: %1; }").arg(theme::WHITE));
    setMinimumSize(480, 330);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 16, 20, 14);
    v->setSpacing(8);
    v->addWidget(theme::label(this, "⚠  Erase recorded data", theme::ui(15, true), theme::RED));
    auto* book = theme::label(this, "Book: " + q(core::book_label()), theme::ui(10, true), theme::INK);
    book->setObjectName("erase_book");
    v->addWidget(book);
    auto* text = theme::label(this,
                              "This clears ALL transactions, invoices, payroll runs, stock "
                              "movements and the EFRIS queue. A timestamped safety backup is "
                              "saved first.\n\nKept either way: settings, users, chart of "
                              "accounts, taxes.",
                              theme::ui(10), theme::INK);
    text->setWordWrap(true);
    text->setFixedWidth(440);  // a known width, so the wrapped lines get their height
    v->addWidget(text);
    keep_ = new QRadioButton("Keep my lists (customers, items, staff, assets) — clear activity only", this);
    keep_->setObjectName("erase_keep");
    keep_->setChecked(true);
    auto* blank = new QRadioButton("Blank slate — also delete customers, items, staff and assets", this);
    blank->setObjectName("erase_blank");
    for (auto* r : {keep_, blank}) {
        r->setFont(theme::ui(10));
        v->addWidget(r);
    }
    auto* row = new QHBoxLayout();
    row->addWidget(theme::label(this, "Type  ERASE  to confirm:", theme::ui(10, true), theme::INK));
    word_ = new QLineEdit(this);
    word_->setObjectName("erase_word");
    word_->setFont(theme::ui(11));
    word_->setFixedWidth(QFontMetrics(word_->font()).averageCharWidth() * 16 + 12);
    row->addWidget(word_);
    row->addStretch(1);
    v->addLayout(row);
    message_ = theme::label(this, "", theme::ui(9), theme::RED);
    message_->setObjectName("erase_message");
    message_->setWordWrap(true);
    v->addWidget(message_);
    v->addStretch(1);
    auto* buttons = new QHBoxLayout();
    auto* go = flat(
        this, "🗑  Erase now", [this] { erase_now(); }, theme::RED, theme::WHITE,
        theme::ui(11, true));
    go->setObjectName("erase_now");
    auto* cancel = flat(
        this, "Cancel", [this] { close(); }, theme::MUT);
    cancel->setObjectName("erase_cancel");
    buttons->addWidget(go);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    v->addLayout(buttons);
    resize(480, std::max(330, sizeHint().height()));
}

// Case and surrounding spaces do not matter: " erase " passes, while "erased" or an empty entry
// does not.
bool EraseDialog::confirmed(const QString& typed) {
    return typed.trimmed().toUpper() == "ERASE";
}

void EraseDialog::erase_now() {
    if (!confirmed(word_->text())) {
        message_->setText("Please type ERASE to confirm.");
        return;
    }
    std::string copy;
    try {
        core::require_admin(desk_.session->role());
        copy = core::erase_data(keep_->isChecked(), desk_.session->name());
    } catch (const std::exception& e) {
        // Nothing was erased when the safety copy failed; the dialog stays open.
        message_->setText(QString("Nothing was erased: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    Desk& desk = desk_;
    close();
    tool_windows::close_others(desk.window);
    QMessageBox::information(
        desk.window, core::APP_NAME,
        QString("Recorded data erased — you can now go live.\n\nSafety backup saved at:\n%1")
            .arg(q(copy)));
    desk.nav->go("dashboard");
}
