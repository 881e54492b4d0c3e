// The component layer's exception classes.
#pragma once
#include <exception>
#include <string>

// The framework's exception class: carries a message that the standard error box shows.
class Exception : public std::exception {
public:
    explicit Exception(std::wstring message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return "Exception"; }
    std::wstring Message;
};

// A silent exception: ends the running event handler without any message (the framework's Abort).
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "EAbort"; }
};

// Thrown when a window or another system object cannot be created.
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] inline void Abort() { throw EAbort(); }
