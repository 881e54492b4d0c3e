// Faults that tests ask for through the switchboard procedures in master.
#pragma once

#include <string>
#include <vector>

#include "Collation.h"
#include "SqlError.h"

namespace sqlstandin {

struct PlannedFailure {
    std::u16string pattern;  // LIKE pattern over a statement's text
    SqlError error;
    int remaining = 1;
    int spid = 0;  // 0: any session
};

class Switchboard {
public:
    void failNext(PlannedFailure f) { failures_.push_back(std::move(f)); }
    void clear() { failures_.clear(); }
    // The planned error for this statement, if one matches; consumes one of its count.
    bool take(const std::u16string& statementText, int spid, const Collation& collation, SqlError& error);
    size_t pending() const { return failures_.size(); }

private:
    std::vector<PlannedFailure> failures_;
};

}  // namespace sqlstandin
