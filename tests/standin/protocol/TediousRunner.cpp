#include "TediousRunner.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "TsqlRunner.h"

namespace standintest {

namespace {

const Json kNullJson;

struct JsonParser {
    const std::string& t;
    size_t i = 0;
    void ws() {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\n' || t[i] == '\r' || t[i] == '\t')) ++i;
    }
    bool literal(const char* word) {
        size_t n = std::char_traits<char>::length(word);
        if (t.compare(i, n, word) != 0) return false;
        i += n;
        return true;
    }
    static void appendUtf8(std::string& s, uint32_t cp) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | cp >> 6);
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | cp >> 12);
            s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | cp >> 18);
            s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool string(std::string& out) {
        if (t[i] != '"') return false;
        ++i;
        while (i < t.size() && t[i] != '"') {
            char c = t[i++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i >= t.size()) return false;
            char e = t[i++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    if (i + 4 > t.size()) return false;
                    uint32_t cp = std::stoul(t.substr(i, 4), nullptr, 16);
                    i += 4;
                    if (cp >= 0xD800 && cp < 0xDC00 && t.compare(i, 2, "\\u") == 0) {
                        uint32_t lo = std::stoul(t.substr(i + 2, 4), nullptr, 16);
                        i += 6;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    out += e;
            }
        }
        if (i >= t.size()) return false;
        ++i;
        return true;
    }
    bool value(Json& v) {
        ws();
        if (i >= t.size()) return false;
        char c = t[i];
        if (c == '{') {
            v.kind = Json::Object;
            ++i;
            ws();
            if (t[i] == '}') return ++i, true;
            for (;;) {
                ws();
                std::string key;
                if (!string(key)) return false;
                ws();
                if (t[i++] != ':') return false;
                if (!value(v.fields[key])) return false;
                ws();
                if (t[i] == ',') {
                    ++i;
                    continue;
                }
                if (t[i] == '}') return ++i, true;
                return false;
            }
        }
        if (c == '[') {
            v.kind = Json::Array;
            ++i;
            ws();
            if (t[i] == ']') return ++i, true;
            for (;;) {
                v.items.emplace_back();
                if (!value(v.items.back())) return false;
                ws();
                if (t[i] == ',') {
                    ++i;
                    continue;
                }
                if (t[i] == ']') return ++i, true;
                return false;
            }
        }
        if (c == '"') {
            v.kind = Json::String;
            return string(v.s);
        }
        if (literal("true")) return v.kind = Json::Bool, v.b = true, true;
        if (literal("false")) return v.kind = Json::Bool, true;
        if (literal("null")) return true;
        size_t end = i;
        while (end < t.size() && (std::isdigit(static_cast<unsigned char>(t[end])) || t[end] == '-' ||
                                  t[end] == '+' || t[end] == '.' || t[end] == 'e' || t[end] == 'E'))
            ++end;
        if (end == i) return false;
        v.kind = Json::Number;
        v.n = std::strtod(t.substr(i, end - i).c_str(), nullptr);
        i = end;
        return true;
    }
};

std::string nodeFolder() {
    const char* root = std::getenv("SITE_ROOT");
    return std::string(root ? root : ".") + "/tests/standin/protocol/node";
}

// Installs tedious once per test program from the committed lock file.
bool ensureTedious(std::string& reason) {
    static std::once_flag once;
    static bool ok = false;
    static std::string why;
    std::call_once(once, [] {
        struct stat st;
        std::string module = nodeFolder() + "/node_modules/tedious/package.json";
        if (::stat(module.c_str(), &st) == 0) {
            ok = true;
            return;
        }
        TsqlResult r = runCommand("cd " + shellQuote(nodeFolder()) + " && npm ci --no-audit --no-fund", 240);
        ok = r.exitCode == 0 && ::stat(module.c_str(), &st) == 0;
        if (!ok) why = "tedious could not be installed from the npm registry: " + r.output.substr(0, 400);
    });
    reason = why;
    return ok;
}

}  // namespace

const Json& Json::operator[](const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() ? kNullJson : it->second;
}
const Json& Json::operator[](size_t i) const { return i < items.size() ? items[i] : kNullJson; }

bool parseJson(const std::string& text, Json& out) {
    JsonParser p{text};
    return p.value(out);
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

TediousRun runTedious(int port, const std::string& config) {
    TediousRun run;
    if (!ensureTedious(run.skipReason)) return run;
    run.available = true;
    std::string full = "{\"port\":" + std::to_string(port) + "," + config.substr(config.find('{') + 1);
    TsqlResult r = runCommand("cd " + shellQuote(nodeFolder()) + " && node probe.js " + shellQuote(full), 90);
    run.exitCode = r.exitCode;
    run.output = r.output;
    size_t start = r.output.rfind("\n{");
    std::string json = start == std::string::npos ? r.output : r.output.substr(start + 1);
    parseJson(json, run.result);
    return run;
}

}  // namespace standintest
