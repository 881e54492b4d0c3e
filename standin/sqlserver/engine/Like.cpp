#include "Like.h"

#include <vector>

namespace sqlstandin {

namespace {

struct Element {
    enum Kind { Any, One, Literal, Set } kind = Literal;
    char16_t c = 0;
    bool negated = false;
    std::u16string ranges;  // pairs: lo, hi
};

std::vector<Element> compile(const std::u16string& p, const Collation& col, char16_t escape) {
    std::vector<Element> out;
    for (size_t i = 0; i < p.size(); ++i) {
        Element e;
        char16_t c = p[i];
        if (escape && c == escape && i + 1 < p.size()) {
            e.c = col.fold(p[++i]);
        } else if (c == u'%') {
            if (!out.empty() && out.back().kind == Element::Any) continue;
            e.kind = Element::Any;
        } else if (c == u'_') {
            e.kind = Element::One;
        } else if (c == u'[') {
            size_t close = p.find(u']', i + 2 <= p.size() ? i + 2 : p.size());
            if (close == std::u16string::npos) {
                e.c = col.fold(c);  // an unclosed bracket matches itself
            } else {
                e.kind = Element::Set;
                size_t k = i + 1;
                if (p[k] == u'^') {
                    e.negated = true;
                    ++k;
                }
                for (; k < close; ++k) {
                    char16_t lo = col.fold(p[k]), hi = lo;
                    if (k + 2 < close && p[k + 1] == u'-') {
                        hi = col.fold(p[k + 2]);
                        k += 2;
                    }
                    e.ranges.push_back(lo);
                    e.ranges.push_back(hi);
                }
                i = close;
            }
        } else {
            e.c = col.fold(c);
        }
        out.push_back(std::move(e));
    }
    return out;
}

bool matchesOne(const Element& e, char16_t c) {
    switch (e.kind) {
        case Element::One:
            return true;
        case Element::Literal:
            return e.c == c;
        case Element::Set: {
            bool in = false;
            for (size_t k = 0; k + 1 < e.ranges.size(); k += 2)
                if (c >= e.ranges[k] && c <= e.ranges[k + 1]) in = true;
            return in != e.negated;
        }
        case Element::Any:
            return true;
    }
    return false;
}

}  // namespace

namespace {

bool matchFolded(const std::u16string& t, const std::vector<Element>& p) {
    // Greedy match with backtracking to the last %: linear in practice, O(n*m) at worst.
    size_t ti = 0, pi = 0, starP = std::u16string::npos, starT = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi].kind == Element::Any) {
            starP = pi++;
            starT = ti;
        } else if (pi < p.size() && matchesOne(p[pi], t[ti])) {
            ++pi;
            ++ti;
        } else if (starP != std::u16string::npos) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi].kind == Element::Any) ++pi;
    return pi == p.size();
}

}  // namespace

bool likeMatch(const std::u16string& text, const std::u16string& pattern, const Collation& col,
               char16_t escape) {
    std::vector<Element> p = compile(pattern, col, escape);
    std::u16string t(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i) t[i] = col.fold(text[i]);
    if (matchFolded(t, p)) return true;
    // Every character of the pattern counts, but trailing blanks of the matched text do not.
    size_t n = t.size();
    while (n > 0 && t[n - 1] == u' ') --n;
    return n < t.size() && matchFolded(t.substr(0, n), p);
}

}  // namespace sqlstandin
