// The reports screen's printing, through the PDF module when it is present: any report by
// its engine name, written on the worker thread with a progress dialog and Cancel, then
// opened. Errors show in an error box; nothing happens without a module.
#pragma once

#include <string>

#include "quorvel.h"

class QWidget;

namespace report_print {

bool available();  // the PDF module is loaded: only then are print buttons built
// The path written, or "" when stopped, failed (said in a box) or without a module.
std::string write(QWidget* parent, const std::string& name, const core::ReportRequest& request);
// write(), then the file opened in the viewer.
void report(QWidget* parent, const std::string& name, const core::ReportRequest& request);

}  // namespace report_print
