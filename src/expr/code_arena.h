// Storage for the compiled forms of a run's texts: one block, sized once from
// the texts' lengths, that their code and row steps are carved from in turn,
// so that dozens of small forms share a few pages and cost no allocation
// each. Vectors on the arena's allocator take their room from it; a copy of
// one goes back to the heap, so that it may outlive the arena.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace rulepaint {

class CodeArena {
 public:
  // Taken as the heap's vectors take theirs, with operator new.
  explicit CodeArena(std::size_t bytes)
      : storage_(bytes > 0 ? static_cast<std::byte*>(::operator new(bytes)) : nullptr),
        size_(bytes) {}
  ~CodeArena() { ::operator delete(storage_); }
  CodeArena(const CodeArena&) = delete;
  CodeArena& operator=(const CodeArena&) = delete;

  // `bytes` aligned to `align` (a power of two), or nullptr when they do not fit.
  void* take(std::size_t bytes, std::size_t align) {
    const std::size_t start = (used_ + align - 1) & ~(align - 1);
    if (start > size_ || bytes > size_ - start) return nullptr;
    used_ = start + bytes;
    return storage_ + start;
  }

  bool holds(const void* p) const {
    const auto* b = static_cast<const std::byte*>(p);
    // std::less orders any two addresses, also those of different objects.
    return !std::less<const std::byte*>()(b, storage_) &&
           std::less<const std::byte*>()(b, storage_ + size_);
  }

 private:
  std::byte* storage_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// From the arena while it has room, else (and with no arena) from the heap.
// Moving a vector into another hands the arena over with it.
template <typename T>
struct CodeAllocator {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  CodeAllocator() = default;
  explicit CodeAllocator(CodeArena* from) : arena(from) {}
  template <typename U>
  CodeAllocator(const CodeAllocator<U>& other) : arena(other.arena) {}  // NOLINT: rebinding

  T* allocate(std::size_t n) {
    if (arena != nullptr) {
      if (void* p = arena->take(n * sizeof(T), alignof(T))) return static_cast<T*>(p);
    }
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) {
    if (arena != nullptr && arena->holds(p)) return;  // freed with the arena
    std::allocator<T>().deallocate(p, n);
  }
  CodeAllocator select_on_container_copy_construction() const { return CodeAllocator(); }

  friend bool operator==(const CodeAllocator& a, const CodeAllocator& b) {
    return a.arena == b.arena;
  }

  CodeArena* arena = nullptr;
};

template <typename T>
using CodeVector = std::vector<T, CodeAllocator<T>>;

}  // namespace rulepaint
