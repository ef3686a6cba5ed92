/*
 * Computes a 64-bit content hash that comes out the same whether bytes arrive in small parts,
 * whole, or as pieces hashed on several threads. Bytes go through 32-byte stripes into a piece
 * hash, and piece hashes are chained in order and finished with the total size. ContentHasher does
 * this as a stream, while contentHash splits large input and joins the results through
 * combinePieceHashes. The two routes must stay in step, including their special cases for no piece
 * and a single piece, or equal files would compare as different.
 */
#include "common/file_fingerprint.h"

#include <cstring>
#include <vector>

#include "common/parallel.h"
#include "common/unaligned.h"

namespace tw {

namespace {

constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kP3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kP4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kP5 = 0x27D4EB2F165667C5ULL;

constexpr std::uint64_t rotl(std::uint64_t x, int r) {
    // r must lie in 1..63, since 0 would shift by 64, which is undefined.
    return (x << r) | (x >> (64 - r));
}

std::uint64_t round(std::uint64_t lane, std::uint64_t word) {
    return rotl(lane + word * kP2, 31) * kP1;
}

std::uint64_t merge(std::uint64_t h, std::uint64_t lane) {
    return (h ^ round(0, lane)) * kP1 + kP4;
}

std::uint64_t avalanche(std::uint64_t h) {
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
}

// Folds the next whole piece's hash into the pieces' hashes so far (0 before the first).
std::uint64_t combine(std::uint64_t h, std::uint64_t piece) {
    // The rotation and multiplication make the result depend on order, so swapped pieces give
    // another hash.
    return rotl(h ^ round(0, piece), 27) * kP1 + kP4;
}

// Bytes below which hashing on several threads gains nothing.
constexpr std::size_t kParallelHashBytes = std::size_t{4} << 20;

}  // namespace

bool sameContent(const FileFingerprint& a, const FileFingerprint& b) {
    if (a.exists != b.exists) {
        return false;
    }
    // A missing file never equals an empty one; for two missing files, size and hash are ignored.
    return !a.exists || (a.size == b.size && a.hash == b.hash);
}

void ContentHasher::PieceHasher::stripe(const unsigned char* p) {
    for (int i = 0; i < 4; ++i) {
        lanes_[i] = round(lanes_[i], loadUint64(p + 8 * i));
    }
}

void ContentHasher::PieceHasher::add(const unsigned char* p, std::size_t left) {
    if (left == 0) {
        return;  // an empty view may have no data pointer at all, which memcpy must not get
    }
    total_ += left;
    // Completes a stripe left partial by the previous call. With 20 bytes pending and 50 arriving,
    // 12 complete it, 32 go straight through and 6 stay pending.
    if (pendingSize_ > 0) {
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

std::uint64_t ContentHasher::PieceHasher::value() const {
    std::uint64_t h;
    // Works on copies, so more bytes may be added afterwards. Below 32 bytes no stripe has run, so
    // the lanes still hold their starting values and only the pending bytes count.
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
    // The tail is taken in shrinking steps: 15 pending bytes become one 8-byte word, one 4-byte
    // word and three single bytes.
    for (; left >= 8; p += 8, left -= 8) {
        h = rotl(h ^ round(0, loadUint64(p)), 27) * kP1 + kP4;
    }
    if (left >= 4) {
        h = rotl(h ^ (std::uint64_t{loadUint32(p)} * kP1), 23) * kP2 + kP3;
        p += 4;
        left -= 4;
    }
    for (; left > 0; ++p, --left) {
        h = rotl(h ^ (*p * kP5), 11) * kP1;
    }
    return avalanche(h);
}

std::uint64_t pieceHash(std::string_view piece) {
    ContentHasher hasher;
    hasher.add(piece);
    return hasher.value();
}

std::uint64_t combinePieceHashes(const std::uint64_t* hashes, std::size_t count,
                                 std::uint64_t total) {
    if (count == 0) {
        return pieceHash({});
    }
    if (count == 1) {
        return hashes[0];  // a file of one piece has that piece's hash
    }
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < count; ++i) {
        h = combine(h, hashes[i]);
    }
    return avalanche(h + total);
}

void ContentHasher::add(std::string_view bytes) {
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    total_ += left;
    while (left > 0) {
        // Never zero, because a filled piece is replaced at once below.
        const std::size_t room = kHashPieceBytes - static_cast<std::size_t>(piece_.size());
        const std::size_t take = left < room ? left : room;
        piece_.add(p, take);
        p += take;
        left -= take;
        if (piece_.size() == kHashPieceBytes) {
            const std::uint64_t hash = piece_.value();
            if (pieces_ == 0) {
                firstHash_ = hash;
            }
            combined_ = combine(combined_, hash);
            ++pieces_;
            piece_ = PieceHasher();
        }
    }
}

std::uint64_t ContentHasher::value() const {
    if (pieces_ == 0) {
        return piece_.value();
    }
    // Exactly 1 MiB leaves one whole piece and an empty current one; its plain hash is returned,
    // as combinePieceHashes does for a count of 1.
    if (pieces_ == 1 && piece_.size() == 0) {
        return firstHash_;
    }
    const std::uint64_t h = piece_.size() > 0 ? combine(combined_, piece_.value()) : combined_;
    return avalanche(h + total_);
}

std::uint64_t contentHash(std::string_view bytes) {
    if (bytes.size() <= kParallelHashBytes) {
        ContentHasher hasher;
        hasher.add(bytes);
        return hasher.value();
    }
    // Rounds up, so 4 MiB and one byte make 5 pieces.
    const std::size_t count = (bytes.size() + kHashPieceBytes - 1) / kHashPieceBytes;
    std::vector<std::uint64_t> hashes(count);
    const std::size_t threads = threadsFor(count, kParallelHashBytes / kHashPieceBytes, 8);
    runInParallel(threads, [&](std::size_t t) {
        // The ranges adjoin without overlap, so each thread fills its own slots without a lock: 10
        // pieces on 4 threads split at 2, 5 and 7.
        for (std::size_t i = count * t / threads; i < count * (t + 1) / threads; ++i) {
            hashes[i] = pieceHash(bytes.substr(i * kHashPieceBytes, kHashPieceBytes));
        }
    });
    return combinePieceHashes(hashes.data(), count, bytes.size());
}

}  // namespace tw
