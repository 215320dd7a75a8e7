// One result row of the store, readable by column name and by position: the engine's own
// (core/store.h); front ends see records (records.h), never a row.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"

namespace core {

class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const std::vector<std::string>> cols, std::vector<Value> vals)
        : cols_(std::move(cols)), vals_(std::move(vals)) {}

    const Value& operator[](std::string_view col) const;
    const Value& operator[](std::size_t i) const { return vals_.at(i); }
    bool has(std::string_view col) const;
    std::size_t size() const { return vals_.size(); }
    const std::vector<std::string>& columns() const;
    const std::vector<Value>& values() const { return vals_; }

    // Shorthands for the common reads.
    std::int64_t i(std::string_view col) const { return (*this)[col].as_int(); }
    double d(std::string_view col) const { return (*this)[col].as_double(); }
    Money m(std::string_view col) const { return (*this)[col].as_money(); }
    std::string s(std::string_view col) const { return (*this)[col].as_text(); }

    bool operator==(const Row& o) const { return columns() == o.columns() && vals_ == o.vals_; }

private:
    std::shared_ptr<const std::vector<std::string>> cols_;
    std::vector<Value> vals_;
};

using Rows = std::vector<Row>;

}  // namespace core
