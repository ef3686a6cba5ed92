#pragma once
// Reading a number out of bytes wherever they stand (no alignment asked), in the machine's
// own byte order: for hashes, which only need the same bytes to give the same number.

#include <cstdint>
#include <cstring>

namespace tw {

// The eight bytes at `p` as one number.
inline std::uint64_t loadUint64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The four bytes at `p` as one number.
inline std::uint32_t loadUint32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace tw
