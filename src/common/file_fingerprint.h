#pragma once
// What a file held when the program last read or wrote it: whether it was there, its size, its
// modification time to the nanosecond and a hash of its bytes. Two fingerprints name the same
// content when the hash (with the size) agrees, whatever the times say.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tw {

struct FileFingerprint {
    bool exists = false;
    std::uint64_t size = 0;
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;
    std::uint64_t hash = 0;
};

// True when both files are missing, or both are there with the same size and hash.
bool sameContent(const FileFingerprint& a, const FileFingerprint& b);

// A 64-bit hash of bytes that arrive in pieces; the pieces' sizes do not change the result.
// Not cryptographic: it tells a changed file from an unchanged one.
class ContentHasher {
public:
    void add(std::string_view bytes);
    std::uint64_t value() const;
    std::uint64_t size() const { return total_; }

private:
    static constexpr std::size_t kStripe = 32;
    void stripe(const unsigned char* p);

    std::uint64_t lanes_[4] = {0x60ea27eeadc0b5d6ULL, 0xc2b2ae3d27d4eb4fULL, 0x0ULL,
                               0x61c8864e7a143579ULL};
    unsigned char pending_[kStripe] = {};
    std::size_t pendingSize_ = 0;
    std::uint64_t total_ = 0;
};

// The hash ContentHasher gives for `bytes` fed whole.
std::uint64_t contentHash(std::string_view bytes);

}  // namespace tw
