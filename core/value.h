// Book values and rows: the small types every engine operation hands around.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/money.h"

namespace core {

// A database error: what() is the database's own message, code() its extended result code
// (0 when the error did not come from the database itself).
struct DbError : Error {
    explicit DbError(const std::string& message, int code = 0) : Error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_ = 0;
};

// One book value: null, integer, real, text or an amount of money (stored as its integer units).
class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : v_(static_cast<std::int64_t>(v)) {}
    Value(long v) : v_(static_cast<std::int64_t>(v)) {}
    Value(long long v) : v_(static_cast<std::int64_t>(v)) {}
    Value(unsigned v) : v_(static_cast<std::int64_t>(v)) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(Money v) : v_(v) {}
    template <class T>
    Value(const std::optional<T>& o) {
        if (o) *this = Value(*o);
    }

    bool is_null() const { return v_.index() == 0; }
    bool is_int() const { return v_.index() == 1; }
    bool is_real() const { return v_.index() == 2; }
    bool is_text() const { return v_.index() == 3; }
    bool is_money() const { return v_.index() == 4; }
    bool is_number() const { return is_int() || is_real() || is_money(); }

    // Null reads as 0; text is read as a number when it is one, else 0; money as its amount
    // in currency units (whole units for as_int).
    std::int64_t as_int() const;
    double as_double() const;
    // Money as stored: an integer is a count of units, a real (an old book's column) the
    // amount to the nearest unit, text its decimal amount; null and other text read as 0.
    Money as_money() const;
    // Null reads as ""; numbers in their shortest decimal form ("5", "0.1"); money exactly
    // ("1234.005").
    std::string as_text() const;
    std::optional<std::int64_t> opt_int() const;
    std::optional<double> opt_double() const;
    std::optional<std::string> opt_text() const;

    const auto& raw() const { return v_; }
    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, std::int64_t, double, std::string, Money> v_;
};

using Params = std::vector<Value>;

// One result row, readable by column name and by position.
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
    void set(std::string_view col, Value v);  // replaces that column's value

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

// Shortest decimal text that reads back as the same double ("5", "0.1", "1e+20").
std::string shortest(double v);

}  // namespace core
