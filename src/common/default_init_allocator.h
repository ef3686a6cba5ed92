#pragma once
// An allocator whose containers make elements without a value by default-initialising them:
// a vector of a trivial type is then sized without a pass that writes every element, and the
// pages of a large one are first touched where it is filled (by the threads that fill it).

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace tw {

template <typename T>
class DefaultInitAllocator : public std::allocator<T> {
public:
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };

    DefaultInitAllocator() = default;
    template <typename U>
    DefaultInitAllocator(const DefaultInitAllocator<U>& /*other*/) noexcept {}

    // An element made without a value: default-initialised (left unset when trivial).
    template <typename U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

}  // namespace tw
