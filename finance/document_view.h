// One document as it stands, in a window of its own: its header, its lines, the totals with
// what is paid, credited and still owed, its credit or debit notes, and its attached files.
#pragma once

#include <string>

#include "quorvel.h"

class QWidget;

namespace document_view {
// Opens the window of document `id` over `owner`; false when there is no such document.
bool open(QWidget* owner, core::Id id, const std::string& user, bool may_record);
}  // namespace document_view
