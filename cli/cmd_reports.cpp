// Reports: every statement of the engine as text, CSV or JSON.
#include <iostream>

#include "app.h"
#include "table.h"

namespace cli {

void add_report_commands(CLI::App&) {}

}  // namespace cli
