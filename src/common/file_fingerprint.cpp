/*
 * Hashes a byte stream in 32-byte stripes and compares file fingerprints by the result. Bytes
 * given to add() fold into four running lanes, and a remainder shorter than a stripe waits in
 * pending_ for the next call. value() joins the lanes, the total length and that remainder into
 * one number. It works on copies, so more bytes may be added afterwards.
 */
#include "common/file_fingerprint.h"

#include <cstring>

namespace tw {

namespace {

constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kP3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kP4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kP5 = 0x27D4EB2F165667C5ULL;

// r must stay within 1 to 63, since a shift by 64 is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

// memcpy because p may be unaligned; the word takes the machine's byte order, and so does the
// hash.
std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint32_t load32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint64_t round(std::uint64_t lane, std::uint64_t word) {
    return rotl(lane + word * kP2, 31) * kP1;
}

std::uint64_t merge(std::uint64_t h, std::uint64_t lane) {
    return (h ^ round(0, lane)) * kP1 + kP4;
}

}  // namespace

bool sameContent(const FileFingerprint& a, const FileFingerprint& b) {
    if (a.exists != b.exists) {
        return false;
    }
    // Two missing files match whatever their size and hash fields hold.
    return !a.exists || (a.size == b.size && a.hash == b.hash);
}

void ContentHasher::stripe(const unsigned char* p) {
    for (int i = 0; i < 4; ++i) {
        lanes_[i] = round(lanes_[i], load64(p + 8 * i));
    }
}

void ContentHasher::add(std::string_view bytes) {
    if (bytes.empty()) {
        return;  // an empty view may have no data pointer at all, which memcpy must not get
    }
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    total_ += left;
    if (pendingSize_ > 0) {
        // With 20 bytes pending and 50 arriving, 12 complete the stripe, the loop below takes 32
        // and 6 are kept.
        const std::size_t take = left < kStripe - pendingSize_ ? left : kStripe - pendingSize_;
        std::memcpy(pending_ + pendingSize_, p, take);
        pendingSize_ += take;
        p += take;
        left -= take;
        if (pendingSize_ < kStripe) {
            return;
        }
        stripe(pending_);
        pendingSize_ = 0;
    }
    for (; left >= kStripe; p += kStripe, left -= kStripe) {
        stripe(p);
    }
    std::memcpy(pending_, p, left);
    pendingSize_ = left;
}

std::uint64_t ContentHasher::value() const {
    std::uint64_t h;
    // Below 32 bytes no stripe has run, so the lanes still hold their starting values.
    if (total_ >= kStripe) {
        h = rotl(lanes_[0], 1) + rotl(lanes_[1], 7) + rotl(lanes_[2], 12) + rotl(lanes_[3], 18);
        for (const std::uint64_t lane : lanes_) {
            h = merge(h, lane);
        }
    } else {
        h = lanes_[2] + kP5;
    }
    h += total_;
    const unsigned char* p = pending_;
    std::size_t left = pendingSize_;
    // A remainder of 15 bytes goes in as one 8-byte word, one 4-byte word and three single bytes.
    for (; left >= 8; p += 8, left -= 8) {
        h = rotl(h ^ round(0, load64(p)), 27) * kP1 + kP4;
    }
    if (left >= 4) {
        h = rotl(h ^ (std::uint64_t{load32(p)} * kP1), 23) * kP2 + kP3;
        p += 4;
        left -= 4;
    }
    for (; left > 0; ++p, --left) {
        h = rotl(h ^ (*p * kP5), 11) * kP1;
    }
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
}

std::uint64_t contentHash(std::string_view bytes) {
    ContentHasher hasher;
    hasher.add(bytes);
    return hasher.value();
}

}  // namespace tw
