#include "Switchboard.h"

#include "Like.h"

namespace sqlstandin {

bool Switchboard::take(const std::u16string& statementText, int spid, const Collation& collation,
                       SqlError& error) {
    for (size_t i = 0; i < failures_.size(); ++i) {
        PlannedFailure& f = failures_[i];
        if (f.spid != 0 && f.spid != spid) continue;
        if (!likeMatch(statementText, f.pattern, collation)) continue;
        error = f.error;
        if (--f.remaining <= 0) failures_.erase(failures_.begin() + long(i));
        return true;
    }
    return false;
}

}  // namespace sqlstandin
