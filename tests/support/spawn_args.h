#pragma once
// The argument and environment lists that posix_spawn and exec take, made from strings.

#include <string>
#include <vector>

namespace tw::test {

// Pointers to the characters of each of `strings`, then a null pointer. They stay valid while
// `strings` lives unchanged.
inline std::vector<char*> cStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (std::string& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

}  // namespace tw::test
