#include "Engine.h"

#include <map>
#include <mutex>

#include "Collation.h"

namespace sqlstandin {

class EngineState {
public:
    EngineOptions options;
    ServerControl* control = nullptr;
    Collation collation;
    mutable std::mutex mutex;
    std::map<int, LoginInfo> sessions;
    int nextSpid = 51;
};

Engine::Engine(EngineOptions options, ServerControl* control) : state_(new EngineState) {
    state_->options = std::move(options);
    state_->control = control;
    state_->collation.select(state_->options.collation);
}

Engine::~Engine() = default;

bool Engine::databaseExists(const std::u16string& name, std::u16string* canonicalName) const {
    if (canonicalName) *canonicalName = name;
    return true;
}

int Engine::openSession(const LoginInfo& login) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    int spid = state_->nextSpid++;
    state_->sessions[spid] = login;
    return spid;
}

void Engine::closeSession(int spid) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->sessions.erase(spid);
}

std::u16string Engine::currentDatabase(int spid) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto it = state_->sessions.find(spid);
    return it == state_->sessions.end() ? std::u16string() : it->second.database;
}

Outcome Engine::executeBatch(int, const std::u16string&) {
    Outcome out;
    out.events.emplace_back();
    return out;
}

Outcome Engine::executeWithParams(int spid, const std::u16string& statement, const std::u16string&,
                                  const std::vector<Param>&) {
    return executeBatch(spid, statement);
}

std::vector<Column> Engine::describe(int, const std::u16string&, const std::u16string&) { return {}; }

void Engine::restart() {}

std::array<uint8_t, 5> Engine::collationBytes() const { return state_->collation.bytes(); }

int Engine::codePage() const { return state_->collation.codePage(); }

std::u16string Engine::serverName() const { return u"SQLSTANDIN"; }

} // namespace sqlstandin
