#pragma once
// An allocator for vectors whose elements are all set after a resize, by the threads that
// fill them.

#include <memory>
#include <type_traits>
#include <utility>

namespace tw {

// An allocator that leaves an element made without a value as it is (for a trivial type: not
// written at all), so a vector's resize takes no pages; the threads that set the elements do.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U>& /*other*/) noexcept {}
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

}  // namespace tw
