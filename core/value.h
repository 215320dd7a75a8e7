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

namespace core {

// An engine refusal: what() is the message shown to the user.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A database error: what() is the database's own message, code() its extended result code
// (0 when the error did not come from the database itself).
struct DbError : Error {
    explicit DbError(const std::string& message, int code = 0) : Error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_ = 0;
};

// One SQLite value: null, integer, real or text.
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
    template <class T>
    Value(const std::optional<T>& o) {
        if (o) *this = Value(*o);
    }

    bool is_null() const { return v_.index() == 0; }
    bool is_int() const { return v_.index() == 1; }
    bool is_real() const { return v_.index() == 2; }
    bool is_text() const { return v_.index() == 3; }
    bool is_number() const { return is_int() || is_real(); }

    // Null reads as 0; text is read as a number when it is one, else 0.
    std::int64_t as_int() const;
    double as_double() const;
    // Null reads as ""; numbers in their shortest decimal form ("5", "0.1").
    std::string as_text() const;
    std::optional<std::int64_t> opt_int() const;
    std::optional<double> opt_double() const;
    std::optional<std::string> opt_text() const;

    const auto& raw() const { return v_; }
    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, std::int64_t, double, std::string> v_;
};

using Params = std::vector<Value>;

// Shortest decimal text that reads back as the same double ("5", "0.1", "1e+20").
std::string shortest(double v);

}  // namespace core
