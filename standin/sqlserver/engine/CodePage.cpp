#include "CodePage.h"

namespace sqlstandin {

std::string encodeCodePage(int, const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

std::u16string decodeCodePage(int, const std::string& bytes) {
    std::u16string out;
    for (unsigned char b : bytes) out.push_back(b < 0x80 ? char16_t(b) : u'?');
    return out;
}

bool codePageHas(int, char16_t c) { return c < 0x80; }

} // namespace sqlstandin
