#include "form.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "date_picker.h"
#include "flat.h"
#include "keys.h"

using theme::q;
using theme::s;

// ---- values

std::string FormValues::text(const std::string& key) const {
    // A missing key and a value of another type both read as empty, so callers need no check of
    // their own. num() and id() follow the same rule with 0 and nothing.
    auto it = values.find(key);
    if (it == values.end()) return {};
    if (auto* t = std::get_if<std::string>(&it->second)) return *t;
    return {};
}

double FormValues::num(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return 0;
    if (auto* d = std::get_if<double>(&it->second)) return *d;
    return 0;
}

core::Money FormValues::money(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return {};
    if (auto* m = std::get_if<core::Money>(&it->second)) return *m;
    return {};
}

// A list without a selection also ends up as nothing, because collect() stores monostate for it.
core::OptId FormValues::id(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    if (auto* i = std::get_if<core::Id>(&it->second)) return *i;
    return std::nullopt;
}

// ---- field rules

namespace form {

std::optional<double> parse_num(const std::string& text) {
    // Commas are dropped wherever they stand, so "1,250.50" reads as 1250.5, and "12,50" reads as
    // 1250, not as twelve and a half.
    std::string plain;
    for (char c : text)
        if (c != ',') plain += c;
    std::string t = core::trim(plain);
    if (t.empty()) return 0.0;
    // Two signs in a row, as in "+-5", are refused here before the general number reader sees
    // them.
    if (t.size() > 1 && (t[0] == '+' || t[0] == '-') && (t[1] == '+' || t[1] == '-'))
        return std::nullopt;
    return core::parse_number(t);
}

std::optional<core::Money> parse_money(const std::string& text) {
    if (core::trim(text).empty()) return core::Money();
    return core::parse_amount(text);
}

QString not_a_number(const Field& f) {
    QString label = q(f.label);
    // The label counts as well as the key, so "Amount (before VAT)" gets the money example under
    // any key.
    if (f.key == "amount" || label.startsWith("Amount"))
        return "Type the amount as a number, e.g. 50000.";
    return QString("Type \u201C%1\u201D as a number, e.g. 1.5.").arg(label);
}

AccChoices with_none(AccChoices choices, const std::string& none) {
    choices.ids.insert(choices.ids.begin(), 0);
    choices.labels.insert(choices.labels.begin(), none);
    return choices;
}

core::OptId chosen_account(const FormValues& v, const std::string& key) {
    core::OptId id = v.id(key);
    if (id && *id == 0) return std::nullopt;
    return id;
}

double read_num(const std::string& text) {
    return parse_num(text).value_or(0.0);
}

std::string initial_text(const FieldOption& option) {
    if (auto* t = std::get_if<std::string>(&option)) return *t;
    if (auto* d = std::get_if<double>(&option); d && *d != 0)
        return s(QString::number(*d, 'g', 15));
    if (auto* m = std::get_if<core::Money>(&option); m && !m->is_zero()) return m->exact_text();
    return {};
}

// With duplicate texts the first match wins. A plain list of texts holds no current one, so it
// starts at 0 as well.
int combo_start(const FieldOption& option) {
    if (auto* pair = std::get_if<ComboChoice>(&option))
        for (std::size_t i = 0; i < pair->first.size(); ++i)
            if (pair->first[i] == pair->second) return static_cast<int>(i);
    return 0;
}

}  // namespace form

// ---- the dialog

namespace {

QLineEdit* entry(QWidget* parent, int chars) {
    auto* e = new QLineEdit(parent);
    e->setFont(theme::ui(12));
    e->setMinimumWidth(QFontMetrics(e->font()).averageCharWidth() * chars + 12);
    return e;
}

QComboBox* choice_list(QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setFont(theme::ui(11));
    c->setEditable(false);
    c->setMinimumWidth(QFontMetrics(c->font()).averageCharWidth() * 32 + 24);
    c->setMinimumHeight(QFontMetrics(theme::ui(12)).height() + 12);  // as tall as the entries
    return c;
}

std::vector<std::string> combo_texts(const FieldOption& option) {
    if (auto* list = std::get_if<std::vector<std::string>>(&option)) return *list;
    if (auto* pair = std::get_if<ComboChoice>(&option)) return pair->first;
    return {};
}

// Opens the picker when the entry is clicked into; typing still edits it.
class ClickOpensPicker : public QObject {
  public:
    ClickOpensPicker(QWidget* owner, QLineEdit* e) : QObject(e), owner_(owner), entry_(e) {}
    bool eventFilter(QObject*, QEvent* ev) override {
        if (ev->type() == QEvent::MouseButtonPress) picker::open(owner_, entry_);
        return false;
    }

  private:
    QWidget* owner_;
    QLineEdit* entry_;
};

// The form's fields: as tall as they are, up to what the screen leaves beside the heading and
// the buttons; beyond that they scroll (never sideways).
class FieldsArea : public QScrollArea {
  public:
    FieldsArea(QWidget* parent, QWidget* body) : QScrollArea(parent) {
        setObjectName("form_scroll");
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);  // the fields take the focus, not the area
        setWidget(body);
    }
    QSize sizeHint() const override {
        QSize s = widget()->sizeHint();
        int room = screen() ? screen()->availableGeometry().height() - 220 : s.height();
        if (s.height() <= room) return s;
        return {s.width() + verticalScrollBar()->sizeHint().width(), std::max(room, 120)};
    }
    QSize minimumSizeHint() const override {
        return {widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width(),
                std::min(widget()->minimumSizeHint().height(), 120)};
    }
};

}  // namespace

FormDialog::FormDialog(QWidget* owner, const QString& title, std::vector<Field> fields,
                       OnSave on_save, std::function<void()> saved)
    : QDialog(owner),
      owner_(owner),
      fields_(std::move(fields)),
      on_save_(std::move(on_save)),
      saved_(std::move(saved)) {
    setObjectName("form_dialog");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    setStyleSheet(QString("QDialog#form_dialog { background: %1; }").arg(theme::WHITE));
    auto* column = new QVBoxLayout(this);
    column_ = column;
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(8);
    auto* heading = theme::label(this, title, theme::ui(15, true), theme::INK);
    heading->setObjectName("form_heading");
    column->addWidget(heading);
    // The fields scroll when there are more than a small screen shows.
    auto* body = new QWidget(this);
    body->setObjectName("form_fields");
    body->setStyleSheet(QString("#form_fields { background: %1; }").arg(theme::WHITE));
    auto* fields_grid = new QGridLayout(body);
    fields_grid->setContentsMargins(0, 0, 0, 0);
    fields_grid->setHorizontalSpacing(16);
    fields_grid->setVerticalSpacing(8);
    fields_grid->setColumnStretch(1, 1);
    int r = 0;
    for (const Field& f : fields_) {
        fields_grid->addWidget(theme::label(body, q(f.label), theme::ui(11), theme::INK), r, 0,
                               Qt::AlignLeft);
        fields_grid->addWidget(make_widget(f), r++, 1);
    }
    column->addWidget(new FieldsArea(this, body), 1);
    error_ = theme::label(this, "", theme::ui(10), theme::RED);
    error_->setObjectName("form_error");
    error_->setWordWrap(true);
    column->addWidget(error_);
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    r = 0;
    // Save comes first in Tab order: after the last field, Return moves on to it.
    auto* save_btn = flat(
        this, "Save", [this] { save(); }, theme::GREEN);
    save_btn->setObjectName("form_save");
    save_ = save_btn;
    auto* cancel = flat(
        this, "Cancel", [this] { close(); }, theme::MUT);
    cancel->setObjectName("form_cancel");
    grid->addWidget(cancel, r, 0, Qt::AlignLeft);
    grid->addWidget(save_btn, r, 1, Qt::AlignRight);
    grid->setRowMinimumHeight(r, 44);
    keys::bind(this, [this] { save(); }, [this] { close(); });
    first_to_type()->setFocus();
    // Qt gives a new window at most two thirds of the screen (400 pixels of a 600 one), which
    // cut the fields of a small form; it gets what it asks, up to the screen less a title bar.
    QSize want = sizeHint();
    if (QScreen* s = owner ? owner->screen() : screen())
        want = want.boundedTo(s->availableGeometry().size() - QSize(0, 40));
    resize(want);
}

void FormDialog::add_section(QWidget* section) {
    section->setParent(this);
    column_->insertWidget(column_->indexOf(error_), section, 1);
    QWidget* last = section;
    for (QWidget* w : section->findChildren<QWidget*>())
        if (w->focusPolicy() & Qt::TabFocus) last = w;
    // the section's entries come after the fields, before Save
    QWidget::setTabOrder(last, save_);
    QSize want = sizeHint().expandedTo(QSize(860, 620));
    if (QScreen* s = owner_ ? owner_->screen() : screen())
        want = want.boundedTo(s->availableGeometry().size() - QSize(0, 40));
    resize(want);
}

void FormDialog::set_save_text(const QString& text) {
    save_->setText(text);
}

QWidget* FormDialog::first_to_type() const {
    for (const Field& f : fields_)
        if (auto* e = qobject_cast<QLineEdit*>(widgets_.at(f.key)); e && e->text().isEmpty())
            return e;
    for (const Field& f : fields_)
        if (f.kind != FieldKind::note) return widgets_.at(f.key);
    return findChild<QWidget*>("form_save");
}

QWidget* FormDialog::make_widget(const Field& f) {
    QString name = q("field_" + f.key);
    if (f.kind == FieldKind::note) {
        auto* l = theme::label(this, q(form::initial_text(f.option)), theme::ui(11, true),
                               theme::INK);
        l->setObjectName(name);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        widgets_[f.key] = l;
        return l;
    }
    if (f.kind == FieldKind::account || f.kind == FieldKind::contact || f.kind == FieldKind::combo) {
        auto* c = choice_list(this);
        c->setObjectName(name);
        c->setAccessibleName(q(f.label));
        auto& ids = ids_[f.key];
        if (f.kind == FieldKind::account) {
            if (auto* ch = std::get_if<AccChoices>(&f.option))
                for (std::size_t i = 0; i < ch->labels.size() && i < ch->ids.size(); ++i) {
                    c->addItem(q(ch->labels[i]));
                    ids.push_back(ch->ids[i]);
                }
            if (c->count() > 0) c->setCurrentIndex(std::clamp(f.start, 0, c->count() - 1));
        } else if (f.kind == FieldKind::contact) {
            c->addItem("(none)");
            for (const auto& row : core::contacts()) {
                c->addItem(q(row.name));
                ids.push_back(row.id);
            }
        } else {
            for (const auto& t : combo_texts(f.option)) c->addItem(q(t));
            c->setCurrentIndex(form::combo_start(f.option));
        }
        widgets_[f.key] = c;
        return c;
    }
    bool is_date = f.kind == FieldKind::date;
    auto* e = entry(this, is_date ? 27 : 34);
    e->setObjectName(name);
    e->setAccessibleName(q(f.label));
    std::string start = form::initial_text(f.option);
    if (is_date && start.empty()) start = core::today();
    e->setText(q(start));
    if (f.masked) e->setEchoMode(QLineEdit::Password);
    widgets_[f.key] = e;
    if (!is_date) return e;
    auto* box = new QWidget(this);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    e->setParent(box);
    e->installEventFilter(new ClickOpensPicker(owner_, e));
    auto* cal = flat(
        box, "📅", [this, e] { picker::open(owner_, e); }, theme::TEAL, theme::WHITE,
        theme::ui(11, true), 8, 2);
    cal->setObjectName(q("cal_" + f.key));
    cal->setAccessibleName("Pick a date");
    cal->setProperty(keys::PASSED_BY_RETURN, true);  // Tab reaches it; Return moves on past it
    cal->setToolTip("Pick a date");
    e->setAccessibleName(q(f.label));
    h->addWidget(e, 1);
    h->addWidget(cal);
    return box;
}

FormValues FormDialog::collect() const {
    FormValues out;
    for (const Field& f : fields_) {
        QWidget* w = widgets_.at(f.key);
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            int i = c->currentIndex();
            const auto& ids = ids_.at(f.key);
            if (f.kind == FieldKind::account) {
                if (i >= 0 && i < static_cast<int>(ids.size()))
                    out.values[f.key] = ids[i];
                else
                    out.values[f.key] = std::monostate{};
            } else if (f.kind == FieldKind::contact) {
                if (i >= 1 && i - 1 < static_cast<int>(ids.size()))
                    out.values[f.key] = ids[i - 1];
                else
                    out.values[f.key] = std::monostate{};
            } else {
                out.values[f.key] = core::trim(s(c->currentText()));
            }
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (f.kind == FieldKind::num)
                out.values[f.key] = form::read_num(s(e->text()));
            else if (f.kind == FieldKind::money)
                out.values[f.key] = form::parse_money(s(e->text())).value_or(core::Money());
            else
                out.values[f.key] = core::trim(s(e->text()));
        }
    }
    return out;
}

void FormDialog::save() {
    for (const Field& f : fields_)  // "50k" is no amount: say how to write one
        if (auto* e = qobject_cast<QLineEdit*>(widgets_.at(f.key));
            e && ((f.kind == FieldKind::num && !form::parse_num(s(e->text()))) ||
                  (f.kind == FieldKind::money && !form::parse_money(s(e->text()))))) {
            error_->setText(form::not_a_number(f));
            e->setFocus();
            return;
        }
    std::string err;
    try {
        err = on_save_ ? on_save_(collect()) : std::string();
    } catch (const std::exception& e) {
        err = e.what();
    }
    if (!err.empty()) {
        error_->setText(q(err));
        return;
    }
    auto saved = saved_;  // the dialog may be gone once closed
    close();
    if (saved) saved();
}

namespace form {
FormDialog* open(QWidget* owner, const QString& title, std::vector<Field> fields, OnSave on_save,
                 std::function<void()> saved) {
    auto* dlg =
        new FormDialog(owner, title, std::move(fields), std::move(on_save), std::move(saved));
    dlg->show();
    return dlg;
}

AccChoices acc_choices(const std::vector<std::string>& types, bool cash_only) {
    AccChoices out;
    for (const auto& row : core::accounts(true, types)) {
        if (cash_only && !row.is_cash) continue;
        out.labels.push_back(row.code + "  " + row.name);
        out.ids.push_back(row.id);
    }
    return out;
}
}  // namespace form
