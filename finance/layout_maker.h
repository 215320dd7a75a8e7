// The layout maker: a bank's or wallet's CSV shown as its first rows, the header row chosen, each
// field of a layout named by its column heading, with the date format, the sign convention and
// the separators; saved in the book by name.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "quorvel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

class LayoutMaker : public QWidget {
    Q_OBJECT
  public:
    // Over `parent`; `saved` gets the name of the layout once it is saved.
    LayoutMaker(QWidget* parent, const QString& path, std::function<void(const std::string&)> saved);
    core::StatementLayout layout() const;  // the layout as the fields say
    void headings();                        // the column choices from the chosen header row
    void sign_changed();                    // shows the fields of the chosen sign convention
    void try_it();                          // the first rows as the layout being made reads them
    void save();

  private:
    QString path_;
    std::function<void(const std::string&)> saved_;
    std::vector<std::vector<std::string>> cells_;  // the file's first rows
    QPointer<QLineEdit> name_, date_format_, in_values_, out_values_, success_, opening_, closing_, period_;
    QPointer<QSpinBox> header_row_;
    QPointer<QComboBox> sign_, thousands_, decimal_;
    std::map<std::string, QPointer<QComboBox>> columns_;  // by field
    QPointer<QTableWidget> raw_, reads_;
    QPointer<QLabel> note_;
};
