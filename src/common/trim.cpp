#include "common/trim.h"

namespace tw {

std::string_view trimChars(std::string_view text, std::string_view set) {
    // The sets are one to three characters: a plain loop beats a library call per byte.
    auto inSet = [set](char c) {
        for (const char s : set) {
            if (s == c) {
                return true;
            }
        }
        return false;
    };
    size_t first = 0;
    size_t last = text.size();
    while (first < last && inSet(text[first])) {
        ++first;
    }
    while (last > first && inSet(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

void trimInPlace(std::string& text, std::string_view set) {
    const std::string_view kept = trimChars(text, set);
    const size_t first = static_cast<size_t>(kept.data() - text.data());
    text.erase(first + kept.size());
    text.erase(0, first);
}

}  // namespace tw
