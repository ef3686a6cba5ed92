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

// The content hash is made of pieces of this size at fixed offsets (0, 1 MiB, 2 MiB...; the
// last one shorter), each hashed on its own and the pieces' hashes combined in order with the
// total size. So the pieces of one file can be hashed on several threads, or as they are read,
// and give the same value. Not cryptographic: it tells a changed file from an unchanged one.
inline constexpr std::size_t kHashPieceBytes = std::size_t{1} << 20;

// The hash of one piece of at most kHashPieceBytes bytes.
std::uint64_t pieceHash(std::string_view piece);

// The content hash of `total` bytes whose pieces (all of kHashPieceBytes but the last) hash to
// `hashes[0]` .. `hashes[count - 1]`, in order.
std::uint64_t combinePieceHashes(const std::uint64_t* hashes, std::size_t count,
                                 std::uint64_t total);

// The content hash of bytes that arrive in pieces of any size, in order.
class ContentHasher {
public:
    void add(std::string_view bytes);
    std::uint64_t value() const;
    std::uint64_t size() const { return total_; }

private:
    // The hash of the bytes of one piece, fed in parts.
    class PieceHasher {
    public:
        void add(const unsigned char* p, std::size_t size);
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

    PieceHasher piece_;            // the piece being fed
    std::uint64_t firstHash_ = 0;  // the first whole piece's hash
    std::uint64_t combined_ = 0;   // the whole pieces' hashes combined so far
    std::uint64_t pieces_ = 0;     // whole pieces hashed
    std::uint64_t total_ = 0;
};

// The content hash of `bytes` fed whole; a large text is hashed a few pieces at a time on
// threads of their own.
std::uint64_t contentHash(std::string_view bytes);

}  // namespace tw
