#pragma once
// A block of bytes of a size fixed when it is made, handed over by move only. Unlike a
// std::string of that size it is not zeroed first: its maker writes every byte, and the pages
// of a large buffer are first touched there (by the threads that fill it, not by the one that
// made it).

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace tw {

class ByteBuffer {
public:
    ByteBuffer() = default;
    // `size` bytes whose values are unset until written (storage even for none, so data() of a
    // made buffer is never null).
    explicit ByteBuffer(std::size_t size)
        : bytes_(std::make_unique_for_overwrite<char[]>(size)), size_(size) {}
    // A buffer holding a copy of `bytes`.
    static ByteBuffer copyOf(std::string_view bytes) {
        ByteBuffer buffer(bytes.size());
        if (!bytes.empty()) {
            std::memcpy(buffer.data(), bytes.data(), bytes.size());
        }
        return buffer;
    }

    ByteBuffer(ByteBuffer&& other) noexcept
        : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
};

}  // namespace tw
