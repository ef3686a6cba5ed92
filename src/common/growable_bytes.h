#pragma once
// Bytes added at the end of storage that is not zeroed first, unlike a std::string's: room
// is claimed with extend() and written by its caller, so the pages of a large text are first
// touched where it is written (by the threads that fill it) rather than by a zeroing pass.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace tw {

class GrowableBytes {
public:
    GrowableBytes() = default;
    GrowableBytes(GrowableBytes&& other) noexcept
        : bytes_(std::move(other.bytes_)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    GrowableBytes& operator=(GrowableBytes&& other) noexcept {
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    std::string_view view() const { return {bytes_.get(), size_}; }

    // Room for at least `bytes` bytes in all (the bytes held move once when it grows).
    void reserve(std::size_t bytes) {
        if (bytes > capacity_) {
            moveTo(bytes);
        }
    }
    // `count` more bytes at the end, unset until the caller writes them; gives where they are.
    char* extend(std::size_t count) {
        if (count > capacity_ - size_) {
            moveTo(std::max(size_ + count, capacity_ + capacity_ / 2));
        }
        char* at = bytes_.get() + size_;
        size_ += count;
        return at;
    }
    void append(std::string_view bytes) {
        if (!bytes.empty()) {
            std::memcpy(extend(bytes.size()), bytes.data(), bytes.size());
        }
    }
    // No bytes held; the storage stays for reuse.
    void clear() { size_ = 0; }
    // Gives back the room beyond what is held (the bytes move once).
    void shrinkToFit() {
        if (capacity_ > size_) {
            moveTo(size_);
        }
    }

private:
    void moveTo(std::size_t capacity) {
        auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) {
            std::memcpy(bytes.get(), bytes_.get(), size_);
        }
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace tw
