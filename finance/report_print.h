// The reports screen's printing, through the PDF module when it is present. Every call
// shows its own error box; nothing happens without a module.
#pragma once

#include <string>
#include <vector>

#include "reports.h"

class QWidget;

namespace report_print {

bool available();  // the PDF module is loaded: only then are print buttons built
void statement(QWidget* parent, reports_ui::Statement kind, const reports_ui::Period& period);
void aged_debtors(QWidget* parent, const std::string& as_at,
                  const std::vector<std::vector<std::string>>& rows);
void credit_readiness(QWidget* parent, const reports_ui::Period& period);

}  // namespace report_print
