// The shared form dialog: fields built from descriptions, one save callback.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quorvel.h"

class QLabel;
class QLineEdit;
class QComboBox;
class FlatButton;

// The ids of the accounts (or other records) offered and their labels ("1000  Cash on Hand").
struct AccChoices {
    std::vector<core::Id> ids;
    std::vector<std::string> labels;
};
using ComboChoice = std::pair<std::vector<std::string>, std::string>;  // (texts, current)

// What a field kind needs: a default text or number, account choices, combo texts.
using FieldOption = std::variant<std::monostate, std::string, double, AccChoices,
                                 std::vector<std::string>, ComboChoice, core::Money>;

// The widget of a field and what it hands over: see FormDialog. A note shows its text
// (the option) beside its label, to read only; it hands nothing over.
enum class FieldKind { text, num, money, date, account, contact, combo, note };

struct Field {
    std::string key;
    std::string label;
    FieldKind kind = FieldKind::text;
    FieldOption option;
    bool masked = false;  // a text field that shows "•" for each character
    int start = 0;        // an account field: the row selected first (the last when beyond)
};

// The values handed to the save callback, by field key.
using FieldValue = std::variant<std::monostate, std::string, double, core::Id, core::Money>;
class FormValues {
  public:
    std::map<std::string, FieldValue> values;
    std::string text(const std::string& key) const;
    double num(const std::string& key) const;
    core::Money money(const std::string& key) const;  // a money field's amount (0 when absent)
    core::OptId id(const std::string& key) const;
    bool has(const std::string& key) const { return values.count(key) > 0; }
};

// Returns an error text, empty on success; a thrown error's message counts as one.
using OnSave = std::function<std::string(const FormValues&)>;

namespace form {
// The "num" rule: commas removed, a finite decimal number, anything else 0.
double read_num(const std::string& text);
// The same reading; nothing for a text that is not a number (empty reads as 0).
std::optional<double> parse_num(const std::string& text);
// A money field's text as the engine reads an amount (core::parse_amount); empty reads as 0.
std::optional<core::Money> parse_money(const std::string& text);
// The error line for a number field holding something else.
QString not_a_number(const Field& f);
// The active accounts of those types ("Income", "Expense"...; all when none), cash and bank
// accounts only when asked, as field choices.
AccChoices acc_choices(const std::vector<std::string>& types = {}, bool cash_only = false);
// The same choices after a first one, "(none)" or the words given, that hands over no account.
AccChoices with_none(AccChoices choices, const std::string& none = "(none)");
// An account field's choice: nothing for none (with_none's first choice).
core::OptId chosen_account(const FormValues& v, const std::string& key);
// The initial text of a "text"/"num"/"date" entry for its option.
std::string initial_text(const FieldOption& option);
// Index to start a combo on: the current text when listed, else the first.
int combo_start(const FieldOption& option);
}  // namespace form

class FormDialog;
namespace form {
// A form dialog shown (not waited for); see FormDialog.
FormDialog* open(QWidget* owner, const QString& title, std::vector<Field> fields, OnSave on_save,
                 std::function<void()> saved = {});
}  // namespace form

class FormDialog : public QDialog {
    Q_OBJECT
  public:
    // Owned by the main window `owner`; `saved` runs once the dialog closed after a save.
    FormDialog(QWidget* owner, const QString& title, std::vector<Field> fields, OnSave on_save,
               std::function<void()> saved = {});
    FormValues collect() const;
    void save();

    // Adds `section` (reparented) below the fields, above the error line, and sizes the
    // dialog again: a table of lines under a document's fields.
    void add_section(QWidget* section);

    // The label of the button that runs the save callback ("Save" unless a form computes
    // rather than records, e.g. "Calculate").
    void set_save_text(const QString& text);

    // The field the focus starts in: the first entry still empty (the amount of the money
    // dialogs, not the date that holds today), else the first field.
    QWidget* first_to_type() const;

  private:
    QWidget* make_widget(const Field& f);
    QWidget* owner_;
    std::vector<Field> fields_;
    OnSave on_save_;
    std::function<void()> saved_;
    std::map<std::string, QWidget*> widgets_;
    std::map<std::string, std::vector<core::Id>> ids_;  // account/contact ids by list index
    QLabel* error_ = nullptr;
    FlatButton* save_ = nullptr;
    class QVBoxLayout* column_ = nullptr;
};
