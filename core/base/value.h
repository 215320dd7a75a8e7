// Book values: the small types every engine operation hands around.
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

// Bytes that are not text (a file's content): a BLOB in a book file, BYTEA on a server.
struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
};

// One book value: null, integer, real, text, an amount of money (stored as its integer units)
// or bytes.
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
    Value(Bytes v) : v_(std::move(v)) {}
    template <class T>
    Value(const std::optional<T>& o) {
        if (o) *this = Value(*o);
    }

    bool is_null() const { return v_.index() == 0; }
    bool is_int() const { return v_.index() == 1; }
    bool is_real() const { return v_.index() == 2; }
    bool is_text() const { return v_.index() == 3; }
    bool is_money() const { return v_.index() == 4; }
    bool is_bytes() const { return v_.index() == 5; }
    bool is_number() const { return is_int() || is_real() || is_money(); }

    // Null reads as 0; text is read as a number when it is one, else 0; money as its amount
    // in currency units (whole units for as_int).
    std::int64_t as_int() const;
    double as_double() const;
    // Money as stored: an integer is a count of units, a real (an old book's column) the
    // amount to the nearest unit, text its decimal amount; null and other text read as 0.
    Money as_money() const;
    // Null reads as ""; numbers in their shortest decimal form ("5", "0.1"); money exactly
    // ("1234.005"); bytes as they are.
    std::string as_text() const;
    std::optional<std::int64_t> opt_int() const;
    std::optional<double> opt_double() const;
    std::optional<std::string> opt_text() const;

    const auto& raw() const { return v_; }
    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, std::int64_t, double, std::string, Money, Bytes> v_;
};

using Params = std::vector<Value>;

// Shortest decimal text that reads back as the same double ("5", "0.1", "1e+20").
std::string shortest(double v);

}  // namespace core
