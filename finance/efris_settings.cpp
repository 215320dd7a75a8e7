// The EFRIS screen's settings: the mode ("Through an integrator" or "Directly with URA"), the
// seller's TIN and device number both modes share, the integrator's API address and token, and
// for the direct mode URA's server address, the seller's e-mail URA requires, the commodity
// category of lines whose item names none, and the key and certificate file issued at
// registration (its password asked once, when the file is chosen; neither is kept in the book).
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "efris.h"

using theme::q;

namespace {

const int DIRECT_COLUMNS[] = {7, 8, 9};  // URA invoice id, credit note, URA's last message

QLineEdit* setting_entry(QWidget* parent, const std::string& text, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFont(theme::ui(10));
    e->setMinimumWidth(QFontMetrics(e->font()).averageCharWidth() * 16 + 12);
    e->setText(q(text));
    return e;
}

// URA's two addresses by name; any other https address may be typed.
QComboBox* server_box(QWidget* parent, const std::string& current) {
    auto* box = new QComboBox(parent);
    box->setObjectName("efris_server");
    box->setAccessibleName("URA's server address");
    box->setEditable(true);
    box->setFont(theme::ui(10));
    box->addItem("URA's test service", q(core::EFRIS_URA_TEST));
    box->addItem("URA's production service", q(core::EFRIS_URA_PRODUCTION));
    int known = box->findData(q(current));
    if (known >= 0) {
        box->setCurrentIndex(known);
    } else {
        box->setEditText(q(current));
    }
    return box;
}

// The address the box holds: a named service's, else what was typed.
std::string server_of(const QComboBox* box) {
    int i = box->findText(box->currentText());
    return theme::s(i >= 0 ? box->itemData(i).toString() : box->currentText());
}

}  // namespace

void EfrisScreen::settings_panel() {
    auto c = core::efris_config();
    auto d = core::efris_direct_config();
    auto* box = new QGroupBox("  EFRIS settings  ", this);
    box->setObjectName("efris_settings");
    box->setFont(theme::ui(10, true));
    box->setStyleSheet(QString("QGroupBox#efris_settings { background: %1; color: %2; }")
                           .arg(theme::WHITE, theme::INK));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(12, 14, 12, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    auto label = [](QWidget* parent, const char* text) {
        return theme::label(parent, text, theme::ui(10), theme::INK);
    };

    // the two modes
    auto* modes = new QWidget(box);
    auto* mh = new QHBoxLayout(modes);
    mh->setContentsMargins(0, 0, 0, 0);
    integrator_ = new QRadioButton("Through an integrator", modes);
    integrator_->setObjectName("efris_mode_integrator");
    direct_ = new QRadioButton("Directly with URA (system-to-system)", modes);
    direct_->setObjectName("efris_mode_direct");
    for (QRadioButton* r : {integrator_.data(), direct_.data()}) {
        r->setFont(theme::ui(10));
        mh->addWidget(r);
    }
    mh->addStretch(1);
    auto* group = new QButtonGroup(modes);
    group->addButton(integrator_);
    group->addButton(direct_);
    (d.mode == "direct" ? direct_ : integrator_)->setChecked(true);
    QObject::connect(direct_, &QRadioButton::toggled, this, [this] { show_mode(); });
    grid->addWidget(modes, 0, 0, 1, 4);

    tin_ = setting_entry(box, c.tin, "efris_tin");
    device_ = setting_entry(box, c.device_no, "efris_device");
    grid->addWidget(label(box, "Seller TIN"), 1, 0);
    grid->addWidget(tin_, 1, 1);
    grid->addWidget(label(box, "EFRIS device no."), 1, 2);
    grid->addWidget(device_, 1, 3);

    // the integrator's API
    integrator_row_ = new QWidget(box);
    auto* ig = new QGridLayout(integrator_row_);
    ig->setContentsMargins(0, 0, 0, 0);
    ig->setHorizontalSpacing(10);
    url_ = setting_entry(integrator_row_, c.api_url, "efris_url");
    // The saved token is never put back into the entry: it only says whether there is one.
    token_ = setting_entry(integrator_row_, "", "efris_token");
    token_->setEchoMode(QLineEdit::Password);
    ig->addWidget(label(integrator_row_, "Integration API URL (optional)"), 0, 0);
    ig->addWidget(url_, 0, 1);
    ig->addWidget(label(integrator_row_, "API token (optional)"), 0, 2);
    ig->addWidget(token_, 0, 3);
    token_state_ = theme::label(integrator_row_, "", theme::ui(9), theme::MUT);
    token_state_->setObjectName("efris_token_state");
    token_state_->setWordWrap(true);
    ig->addWidget(token_state_, 1, 2, 1, 2);
    ig->setColumnStretch(1, 1);
    ig->setColumnStretch(3, 1);
    grid->addWidget(integrator_row_, 2, 0, 1, 4);

    // URA's server and the registration's key
    direct_row_ = new QWidget(box);
    auto* dg = new QGridLayout(direct_row_);
    dg->setContentsMargins(0, 0, 0, 0);
    dg->setHorizontalSpacing(10);
    server_ = server_box(direct_row_, d.server_url);
    dg->addWidget(label(direct_row_, "URA's server"), 0, 0);
    dg->addWidget(server_, 0, 1);
    dg->addWidget(label(direct_row_, "Key and certificate"), 0, 2);
    key_state_ = theme::label(direct_row_, "", theme::ui(9), theme::MUT);
    key_state_->setObjectName("efris_key_state");
    key_state_->setWordWrap(true);
    dg->addWidget(key_state_, 0, 3);
    email_ = setting_entry(direct_row_, d.email, "efris_email");
    category_ = setting_entry(direct_row_, d.goods_category, "efris_goods_category");
    category_->setPlaceholderText("for items without one");
    dg->addWidget(label(direct_row_, "Seller's e-mail"), 1, 0);
    dg->addWidget(email_, 1, 1);
    dg->addWidget(label(direct_row_, "URA commodity category"), 1, 2);
    dg->addWidget(category_, 1, 3);
    dg->setColumnStretch(1, 1);
    dg->setColumnStretch(3, 1);
    grid->addWidget(direct_row_, 3, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* actions = new QWidget(box);
    auto* ah = new QHBoxLayout(actions);
    ah->setContentsMargins(0, 4, 0, 0);
    ah->addStretch(1);
    if (may_record()) {
        auto button = [&](const char* text, const char* name, void (EfrisScreen::*act)(), const QString& colour) {
            auto* b = _flat(actions, text, [this, act] { (this->*act)(); }, colour, theme::WHITE,
                            theme::ui(10, true), 10, 5);
            b->setObjectName(name);
            ah->addWidget(b);
            return b;
        };
        choose_key_ = button("Choose key file…", "btn_efris_key", &EfrisScreen::_choose_key, theme::DARK);
        remove_key_ = button("Remove key", "btn_remove_key", &EfrisScreen::_remove_key, theme::MUT);
        remove_token_ = button("Remove token", "btn_remove_token", &EfrisScreen::_remove_token, theme::MUT);
        button("Save", "btn_efris_save", &EfrisScreen::_efris_save, theme::TEAL);
    } else {
        for (QLineEdit* e : {tin_.data(), device_.data(), url_.data(), token_.data(), email_.data(), category_.data()})
            e->setReadOnly(true);
        server_->setEnabled(false);
        integrator_->setEnabled(false);
        direct_->setEnabled(false);
    }
    grid->addWidget(actions, 4, 0, 1, 4);
    auto* wrap = new QWidget(this);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(24, 4, 24, 10);
    wl->addWidget(box);
    column()->addWidget(wrap);
}

bool EfrisScreen::direct_chosen() const { return direct_ && direct_->isChecked(); }

void EfrisScreen::show_mode() {
    const bool direct = direct_chosen();
    if (integrator_row_) integrator_row_->setVisible(!direct);
    if (direct_row_) direct_row_->setVisible(direct);
    // what the table and the bar offer follow the saved mode, not an unsaved choice
    const bool saved_direct = core::efris_mode() == "direct";
    if (table_)
        for (int c : DIRECT_COLUMNS) table_->setColumnHidden(c, !saved_direct);
    if (export_) export_->setVisible(!saved_direct);
    if (auto* b = qobject_cast<FlatButton*>(submit_.data()))
        b->setText(saved_direct ? "⬆ Send to URA" : "⬆ Submit via API");
    if (choose_key_) choose_key_->setVisible(direct);
    if (remove_key_) remove_key_->setVisible(direct && core::efris_direct_config().key_saved);
    if (remove_token_) remove_token_->setVisible(!direct && core::efris_token_saved());
}

void EfrisScreen::show_token_state() {
    if (!token_state_) return;
    bool saved = core::efris_token_saved();
    QString text = saved ? "A token is saved. Leave the entry empty to keep it."
                         : "No token is saved.";
    if (!core::tokens_remembered())
        text += " No credential store answers: a token lasts only until the program closes.";
    token_state_->setText(text);
    token_->setPlaceholderText(saved ? "•••••• (saved)" : "");
    if (remove_token_) remove_token_->setVisible(saved && !direct_chosen());
}

void EfrisScreen::show_key_state() {
    if (!key_state_) return;
    auto d = core::efris_direct_config();
    key_state_->setText(d.key_saved ? q(d.key_subject + " · expires " + d.key_expires.substr(0, 10))
                                    : QString("No key is saved: choose the file URA issued at registration."));
    if (remove_key_) remove_key_->setVisible(d.key_saved && direct_chosen());
}

void EfrisScreen::_efris_save() {
    core::require_record(role());
    std::string token = core::trim(theme::s(token_->text()));
    const bool direct = direct_chosen();
    try {
        // the address of the mode chosen is checked before anything is written
        if (direct) {
            core::set_efris_direct(server_of(server_), theme::s(device_->text()), theme::s(tin_->text()),
                                   theme::s(email_->text()), theme::s(category_->text()));
        } else {
            core::set_efris_config(theme::s(tin_->text()), theme::s(device_->text()),
                                   theme::s(url_->text()),
                                   token.empty() ? std::nullopt : std::optional<std::string>(token));
        }
        core::set_efris_mode(direct ? "direct" : "integrator");
    } catch (const core::Error& e) {
        QMessageBox::warning(owner(), core::APP_NAME, QString::fromUtf8(e.what()));
        return;
    }
    token_->clear();
    refresh();
    QString text = "EFRIS settings saved.";
    if (!direct && !token.empty() && !core::tokens_remembered())
        text += "\nNo credential store answers: the token lasts only until the program closes.";
    QMessageBox::information(owner(), core::APP_NAME, text);
}

void EfrisScreen::_remove_token() {
    core::require_record(role());
    if (QMessageBox::question(owner(), core::APP_NAME, "Remove the saved API token?",
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    core::set_efris_config(std::nullopt, std::nullopt, std::nullopt, std::string());
    token_->clear();
    show_token_state();
}

void EfrisScreen::_choose_key() {
    core::require_record(role());
    QString file = QFileDialog::getOpenFileName(owner(), "Key and certificate issued by URA", QString(),
                                                "Keys (*.p12 *.pfx *.pem *.key);;All files (*)", nullptr,
                                                QFileDialog::DontUseNativeDialog);
    if (file.isEmpty()) return;
    QInputDialog ask(owner());
    ask.setObjectName("efris_key_password");
    ask.setWindowTitle(core::APP_NAME);
    ask.setLabelText("The password of " + QFileInfo(file).fileName());
    ask.setTextEchoMode(QLineEdit::Password);
    if (ask.exec() != QDialog::Accepted) return;
    core::EfrisKeyInfo info;
    try {
        info = core::efris_import_key(theme::s(file), theme::s(ask.textValue()));
    } catch (const core::Error& e) {
        QMessageBox::warning(owner(), core::APP_NAME, QString::fromUtf8(e.what()));
        return;
    }
    show_key_state();
    QString text = q("Key saved: " + info.subject + ", expires " + info.expires.substr(0, 10) + ".");
    if (!info.remembered)
        text += "\nNo credential store answers: the key lasts only until the program closes.";
    QMessageBox::information(owner(), core::APP_NAME, text);
}

void EfrisScreen::_remove_key() {
    core::require_record(role());
    if (QMessageBox::question(owner(), core::APP_NAME, "Remove the saved key and certificate?",
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    core::efris_remove_key();
    show_key_state();
}
