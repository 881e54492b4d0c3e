// Runs node/probe.js (the tedious driver) and reads the JSON it prints.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace standintest {

struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    double n = 0;
    std::string s;
    std::vector<Json> items;
    std::map<std::string, Json> fields;

    const Json& operator[](const std::string& key) const;
    const Json& operator[](size_t i) const;
    bool has(const std::string& key) const { return fields.count(key) > 0; }
    size_t size() const { return kind == Array ? items.size() : fields.size(); }
    long long integer() const { return static_cast<long long>(n); }
};

bool parseJson(const std::string& text, Json& out);

struct TediousRun {
    bool available = false;  // false: tedious could not be installed (no registry)
    std::string skipReason;
    int exitCode = -1;
    std::string output;
    Json result;
};

// `config` is the JSON object probe.js takes (without the port, which is added).
TediousRun runTedious(int port, const std::string& configWithoutPort);

std::string jsonString(const std::string& s);

}  // namespace standintest
