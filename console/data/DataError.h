// Errors of the console's data layer.
#pragma once

#include <stdexcept>
#include <string>

// A failure reported by the ODBC driver or the server. The driver's text is kept for
// debugging in a test only: the console never shows or logs it.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const std::string& providerText) : std::runtime_error(providerText) {}
};
