#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kit {

// The outcome of a kit operation that can fail (parsing, I/O, network): a value, or an error text
// that says what went wrong in words fit for a log line.
template <typename T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    static Result failure(std::string error) { return Result(Error{std::move(error)}); }

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const std::string& error() const { return std::get<1>(state_).text; }

private:
    struct Error {
        std::string text;
    };
    explicit Result(Error error) : state_(std::move(error)) {}

    std::variant<T, Error> state_;
};

// For operations that give nothing back but can fail.
struct Done {};
using Status = Result<Done>;

}  // namespace kit
