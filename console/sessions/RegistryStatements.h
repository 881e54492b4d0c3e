// Every statement the console sends against the session registry ##VESTRAL_ACTIVE_USER and
// its snapshot table SysActiveUser, as text. No value from outside changes a statement's form.
#pragma once

#include <optional>
#include <string>

namespace registry {

std::wstring DropActiveUserSnapshot();
std::wstring SnapshotStatement();  // live rows into SysActiveUser
std::wstring DropActiveUserTable();
std::wstring SnapshotExistsQuery();  // a query: one row when SysActiveUser exists
std::wstring RestoreStatement();     // the registry again from SysActiveUser
// The registry afresh with the console's own row; each value inside its literal with every
// single quote doubled.
std::wstring CreationStatement(const std::wstring& computerName, const std::wstring& userName,
                               const std::wstring& timeText);
std::wstring PurgeStatement();  // rows whose database and process id match no live process

std::wstring ActiveUserTableExistsQuery();  // the Active sessions window's check
std::wstring ActiveUserListQuery();         // the sessions listed, without the console's own row

// "Kill N" for an SPID text that is a whole decimal number once outer blanks are removed;
// nothing for any other text (empty included).
std::optional<std::wstring> KillStatement(const std::wstring& spidText);

// A value for inside an SQL string literal.
std::wstring DoubleSingleQuotes(const std::wstring& value);

// H:MM:SS, the hour without a leading zero.
std::wstring FormatTimeOfDay(int hour, int minute, int second);

}  // namespace registry
