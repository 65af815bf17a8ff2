// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Error classes of the component layer. Every error the program raises is an
// Exception carrying a message; the application's error display shows it.

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    // The message exactly as raised; it may hold any byte, NUL included.
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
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
