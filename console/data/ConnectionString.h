// The OLE DB connection string of the console's connection: the builder (one form per
// authentication mode) and the parser that TADOConnection reads it back with.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct TConnectionSettings {
    bool WindowsAuth = true;
    std::wstring Server;       // txtServer, as typed
    std::wstring UserName;     // txtUserSQL, SQL Server authentication only
    std::wstring Password;     // txtPassSQL, SQL Server authentication only
    std::wstring Workstation;  // LocalComputerName
};

// A value written so that the parser gives it back whole and it adds no key: double-quoted
// with inner double quotes doubled when it holds ; ' " or a line break, begins with '=',
// or begins or ends with white space (which the parser would otherwise trim); unchanged otherwise.
std::wstring QuoteOleDbValue(const std::wstring& value);

// Four pieces, each followed by CR LF.
std::wstring BuildConnectionString(const TConnectionSettings& settings);

class ConnectionStringError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Key/value pairs of an OLE DB connection string. Keys compare without regard to ASCII
// letter case; a later pair overrides an earlier one with the same key.
class TConnectionProperties {
public:
    static TConnectionProperties Parse(const std::wstring& text);  // throws ConnectionStringError

    bool Has(const std::wstring& key) const;
    std::wstring Value(const std::wstring& key) const;  // "" when absent
    const std::vector<std::pair<std::wstring, std::wstring>>& Items() const { return items_; }

private:
    std::vector<std::pair<std::wstring, std::wstring>> items_;  // key as written, value unquoted
};

bool EqualsNoCase(const std::wstring& a, const std::wstring& b);  // ASCII letters folded
