// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Error classes of the component layer. Every error the program raises is an
// Exception carrying a message; the application's error display shows it.

#include <cstddef>
#include <exception>
#include <string>

// Where a message quotes text from outside the program (what the user
// typed), in bytes: the display keeps it apart from the program's own words.
struct TQuote {
    std::size_t offset = 0;
    std::size_t length = 0;
};

class Exception : public std::exception {
public:
    explicit Exception(std::string message, TQuote quote = {}) : message_(std::move(message)), quote_(quote) {}

    // The message exactly as raised; it may hold any byte, NUL included.
    const std::string& Message() const noexcept { return message_; }
    const TQuote& Quote() const noexcept { return quote_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
    TQuote quote_;
};

// Raised to leave a handler silently: the error display drops it.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

// Raised when a text does not convert to a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
