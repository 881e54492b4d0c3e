#include "EngineState.h"

namespace sqlstandin {

void EngineState::endSession(int spid) {
    auto it = sessions.find(spid);
    if (it == sessions.end()) return;
    it->second->closed = true;
    catalog.dropTemporary(spid, 0, true);
    sessions.erase(it);
    wake.notify_all();
}

void EngineState::restart() {
    std::vector<int> spids;
    for (const auto& [spid, s] : sessions) spids.push_back(spid);
    for (int spid : spids) {
        endSession(spid);
        if (control) control->disconnect(spid);
    }
    catalog.emptyTempdb();
}

}  // namespace sqlstandin
