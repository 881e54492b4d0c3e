#include "Collation.h"

namespace sqlstandin {

bool Collation::select(const std::string& name) {
    if (name == "Arabic_CI_AS") {
        name_ = name;
        codePage_ = 1256;
        bytes_ = {0x01, 0x04, 0xD0, 0x00, 0x00};
        return true;
    }
    if (name == "SQL_Latin1_General_CP1_CI_AS") {
        name_ = name;
        codePage_ = 1252;
        bytes_ = {0x09, 0x04, 0xD0, 0x00, 0x34};
        return true;
    }
    return false;
}

char16_t Collation::fold(char16_t c) const { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

std::u16string Collation::foldKey(const std::u16string& s) const {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == u' ') --n;
    std::u16string out;
    for (size_t i = 0; i < n; ++i) out.push_back(fold(s[i]));
    return out;
}

int Collation::compare(const std::u16string& a, const std::u16string& b) const {
    std::u16string x = foldKey(a), y = foldKey(b);
    return x < y ? -1 : (x == y ? 0 : 1);
}

} // namespace sqlstandin
