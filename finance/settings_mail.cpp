// The settings screen's block of mail templates: the subject and text of the message that
// "✉ Send" opens, one pair per kind of document.
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "settings.h"

using theme::q;

namespace {
const char* const KIND_LABELS[] = {"Invoice", "Quotation", "Credit note", "Customer's statement",
                                   "Any other document"};
}  // namespace

void SettingsScreen::mail_block(QVBoxLayout* body) {
    auto* g = group(body, "  ✉  Messages sent with documents  ", theme::INK, "mail_group");
    auto* v = new QVBoxLayout(g);
    auto* note = theme::label(g,
                              "{document}, {number}, {company}, {customer}, {amount}, {date} and "
                              "{due} are filled in when a message is made.",
                              theme::ui(9), theme::MUT);
    note->setWordWrap(true);
    v->addWidget(note);
    mail_kind_ = new QComboBox(g);
    mail_kind_->setObjectName("mail_kind");
    mail_kind_->setAccessibleName("Message for");
    for (std::size_t i = 0; i < core::MAIL_KINDS.size(); ++i)
        mail_kind_->addItem(KIND_LABELS[i], q(core::MAIL_KINDS[i]));
    v->addWidget(mail_kind_);
    mail_subject_ = new QLineEdit(g);
    mail_subject_->setObjectName("mail_subject");
    mail_subject_->setAccessibleName("Subject");
    mail_subject_->setReadOnly(!may_record());
    v->addWidget(mail_subject_);
    mail_body_ = new QPlainTextEdit(g);
    mail_body_->setObjectName("mail_body");
    mail_body_->setAccessibleName("Text");
    mail_body_->setReadOnly(!may_record());
    mail_body_->setFixedHeight(110);
    mail_body_->setTabChangesFocus(true);  // Tab moves on, as in every other field
    v->addWidget(mail_body_);
    QObject::connect(mail_kind_, &QComboBox::currentIndexChanged, this, [this] { show_mail_template(); });
    show_mail_template();
    if (!may_record()) return;
    auto* row = new QHBoxLayout();
    auto* save = _flat(g, "Save template", [this] { save_mail_template(); }, theme::GREEN);
    save->setObjectName("btn_save_mail");
    row->addWidget(save);
    row->addStretch(1);
    v->addLayout(row);
}

void SettingsScreen::show_mail_template() {
    if (!mail_kind_) return;
    auto t = core::mail_template(mail_kind_->currentData().toString().toStdString());
    mail_subject_->setText(q(t.subject));
    mail_body_->setPlainText(q(t.body));
}

void SettingsScreen::save_mail_template() {
    try {
        core::require_record(role());
        core::save_mail_template(mail_kind_->currentData().toString().toStdString(),
                                 {mail_subject_->text().toStdString(),
                                  mail_body_->toPlainText().toStdString()});
    } catch (const std::exception& e) {
        QMessageBox::warning(owner(), core::APP_NAME, QString::fromUtf8(e.what()));
        return;
    }
    QMessageBox::information(owner(), core::APP_NAME, "Template saved.");
}
