// A result row: its values read by column name, inside the engine only.
#include "store/row.h"

#include "base/error.h"

namespace core {

namespace {

const std::vector<std::string>& no_columns() {
    static const std::vector<std::string> none;
    return none;
}

}  // namespace

const Value& Row::operator[](std::string_view col) const {
    const auto& cols = columns();
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i] == col) return vals_[i];
    throw Error("No column named " + std::string(col));
}

bool Row::has(std::string_view col) const {
    for (const auto& c : columns())
        if (c == col) return true;
    return false;
}

const std::vector<std::string>& Row::columns() const { return cols_ ? *cols_ : no_columns(); }

}  // namespace core
