// Turns the properties of the console's OLE DB connection string into the connection string
// of an installed ODBC driver: Microsoft's "SQL Server" driver where Windows has it, FreeTDS
// otherwise (Wine, Linux).
#pragma once

#include <string>
#include <vector>

#include "ConnectionString.h"

// {value} with every '}' doubled, so that ; = { } and quotes inside reach the driver whole.
std::wstring QuoteOdbcValue(const std::wstring& value);

// The name to use in Driver=, from the installed drivers; "" when none of them fits.
std::wstring ChooseOdbcDriver(const std::vector<std::wstring>& installedDrivers);
bool IsFreeTdsDriver(const std::wstring& driverName);

// Throws ConnectionStringError when Data Source is missing.
std::wstring BuildOdbcConnectionString(const TConnectionProperties& props, const std::wstring& driverName);
