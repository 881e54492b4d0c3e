// The SQL Server logins the stand-in accepts, given on its command line.
#pragma once

#include <string>
#include <vector>

namespace tdsserver {

struct Account {
    std::u16string name;
    std::u16string password;
    bool sysadmin = false;
};

class Accounts {
public:
    void add(Account a) { accounts_.push_back(std::move(a)); }
    // Login names compare without regard to letter case, as under a case-insensitive server
    // collation; passwords compare exactly. Null when no login matches both.
    const Account* check(const std::u16string& name, const std::u16string& password) const;
    bool empty() const { return accounts_.empty(); }

private:
    std::vector<Account> accounts_;
};

}  // namespace tdsserver
