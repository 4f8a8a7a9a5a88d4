// Allocatable arrays with per-dimension lower bounds and column-major storage, as the data
// model describes them: indices start at 1 unless a dimension says otherwise, and the first
// index runs fastest, so one column of a packed SNP array is a contiguous run of bytes.
// Indices are checked in Debug and sanitizer builds.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "huge_pages.h"

namespace parlix {

// Lower and upper bound of one dimension; {n} alone means 1..n.
struct Bounds {
  int64_t lo = 1;
  int64_t hi = 0;
  Bounds(int64_t n) : lo(1), hi(n) {}  // NOLINT: {n} or n means 1..n
  Bounds(int64_t l, int64_t h) : lo(l), hi(h) {}
  int64_t extent() const { return hi >= lo ? hi - lo + 1 : 0; }
};

// The allocator of FArray storage: elements constructed without arguments are default-initialised,
// so that a plain resize leaves trivial elements (numbers, bytes) as they come from the heap, for
// arrays that a read then overwrites whole; every other construction is as usual.
template <typename T>
struct OverwriteAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = OverwriteAllocator<U>;
  };
  OverwriteAllocator() = default;
  template <typename U>
  OverwriteAllocator(const OverwriteAllocator<U>&) noexcept {}  // NOLINT: converting, as std::allocator
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
  // An array of a huge page or more asks for huge pages before its first touch: the large arrays
  // of a study (genotypes, entries, pair tables) then fault once per 2 MiB, not once per 4 KiB.
  T* allocate(std::size_t n) {
    T* p = std::allocator<T>::allocate(n);
    if (n * sizeof(T) >= (std::size_t{1} << 21)) advise_huge_pages(p, n * sizeof(T));
    return p;
  }
};

[[noreturn]] inline void farray_bounds_failure(int dim, int64_t index, int64_t lo, int64_t hi) {
  std::fprintf(stderr, "array index %lld outside %lld:%lld in dimension %d\n", static_cast<long long>(index),
               static_cast<long long>(lo), static_cast<long long>(hi), dim);
  std::abort();
}

// A non-owning view of a column-major matrix, indexed 1..rows and 1..cols: one slice (:, :, k) of
// a three-dimensional array handed to a routine that works on matrices. Valid while the array
// keeps its allocation.
template <typename T>
class FMatrixView {
 public:
  FMatrixView(T* data, int64_t rows, int64_t cols) : data_(data), rows_(rows), cols_(cols) {}
  int64_t size(int d) const { return d == 1 ? rows_ : cols_; }
  T* data() const { return data_; }
  T& operator()(int64_t i, int64_t j) const {
#ifdef PARLIX_BOUNDS_CHECK
    if (i < 1 || i > rows_) farray_bounds_failure(1, i, 1, rows_);
    if (j < 1 || j > cols_) farray_bounds_failure(2, j, 1, cols_);
#endif
    return data_[(i - 1) + (j - 1) * rows_];
  }

 private:
  T* data_;
  int64_t rows_;
  int64_t cols_;
};

template <typename T, int R = 1>
class FArray {
  static_assert(R >= 1 && R <= 4, "FArray has one to four dimensions");
  // Logical arrays store one byte per element (never std::vector<bool>).
  using Stored = std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>;

 public:
  using value_type = T;
  static constexpr int rank = R;

  FArray() { lo_.fill(1); extent_.fill(0); }
  template <typename... B>
    requires(sizeof...(B) == R)
  explicit FArray(B... bounds) { allocate(bounds...); }

  // Allocates to the given bounds; every element is value-initialised (0, blank, default record).
  template <typename... B>
    requires(sizeof...(B) == R)
  void allocate(B... bounds) {
    data_.assign(set_bounds({Bounds(bounds)...}), Stored{});
    allocated_ = true;
  }
  // Allocates to the given bounds without setting the elements (numbers and bytes hold whatever
  // the memory held): for an array that the caller overwrites whole before reading it.
  template <typename... B>
    requires(sizeof...(B) == R && std::is_trivially_default_constructible_v<Stored>)
  void allocate_for_overwrite(B... bounds) {
    const std::size_t total = set_bounds({Bounds(bounds)...});
    data_.clear();
    data_.resize(total);
    allocated_ = true;
  }
  void deallocate() {
    data_.clear();
    data_.shrink_to_fit();
    extent_.fill(0);
    lo_.fill(1);
    allocated_ = false;
  }
  bool allocated() const { return allocated_; }

  // Number of elements of dimension d (1-based), or of the whole array.
  int64_t size(int d) const { return extent_[d - 1]; }
  int64_t size() const { return static_cast<int64_t>(data_.size()); }
  int64_t lbound(int d) const { return lo_[d - 1]; }
  int64_t ubound(int d) const { return lo_[d - 1] + extent_[d - 1] - 1; }

  template <typename... I>
    requires(sizeof...(I) == R)
  Stored& operator()(I... idx) { return data_[offset(static_cast<int64_t>(idx)...)]; }
  template <typename... I>
    requires(sizeof...(I) == R)
  const Stored& operator()(I... idx) const { return data_[offset(static_cast<int64_t>(idx)...)]; }

  Stored* data() { return data_.data(); }
  const Stored* data() const { return data_.data(); }
  // Pointer to the element at the given indices (for contiguous column runs).
  template <typename... I>
    requires(sizeof...(I) == R)
  Stored* ptr(I... idx) { return data_.data() + offset(static_cast<int64_t>(idx)...); }
  template <typename... I>
    requires(sizeof...(I) == R)
  const Stored* ptr(I... idx) const { return data_.data() + offset(static_cast<int64_t>(idx)...); }

  // The matrix (:, :, k) of a three-dimensional array.
  FMatrixView<Stored> slice(int64_t k)
    requires(R == 3)
  {
#ifdef PARLIX_BOUNDS_CHECK
    if (k < lo_[2] || k >= lo_[2] + extent_[2]) farray_bounds_failure(3, k, lo_[2], lo_[2] + extent_[2] - 1);
#endif
    return {data_.data() + static_cast<std::size_t>(k - lo_[2]) * static_cast<std::size_t>(extent_[0] * extent_[1]),
            extent_[0], extent_[1]};
  }

  auto begin() { return data_.begin(); }
  auto end() { return data_.end(); }
  auto begin() const { return data_.begin(); }
  auto end() const { return data_.end(); }

  // Sets every element.
  void fill(const T& v) { std::fill(data_.begin(), data_.end(), static_cast<Stored>(v)); }
  FArray& operator=(const T& v) { fill(v); return *this; }

  // Whole-array assignment to an allocatable array: the values of `from`, with this array
  // reallocated to from's bounds when it is not allocated or its extents differ; with equal
  // extents it keeps its own lower bounds (and its storage).
  void assign_whole(const FArray& from) {
    if (!allocated_ || extent_ != from.extent_) {
      lo_ = from.lo_;
      extent_ = from.extent_;
      allocated_ = from.allocated_;
    }
    data_ = from.data_;
  }

  // Keeps the elements whose indices lie in both the old and the new bounds (1-D only).
  void resize_keep(Bounds b)
    requires(R == 1)
  {
    Storage next(static_cast<std::size_t>(b.extent()), Stored{});
    for (int64_t i = std::max(b.lo, lo_[0]); i <= std::min(b.hi, ubound(1)); ++i)
      next[static_cast<std::size_t>(i - b.lo)] = data_[static_cast<std::size_t>(i - lo_[0])];
    data_ = std::move(next);
    lo_[0] = b.lo;
    extent_[0] = b.extent();
    allocated_ = true;
  }

 private:
  // Records the bounds and returns the number of elements.
  std::size_t set_bounds(const std::array<Bounds, R>& b) {
    std::size_t total = 1;
    for (int d = 0; d < R; ++d) {
      lo_[d] = b[d].lo;
      extent_[d] = b[d].extent();
      total *= static_cast<std::size_t>(extent_[d]);
    }
    return total;
  }

  template <typename... I>
  std::size_t offset(I... idx) const {
    const std::array<int64_t, R> ix{idx...};
    std::size_t off = 0;
    std::size_t stride = 1;
    for (int d = 0; d < R; ++d) {
      const int64_t rel = ix[d] - lo_[d];
#ifdef PARLIX_BOUNDS_CHECK
      if (rel < 0 || rel >= extent_[d]) farray_bounds_failure(d + 1, ix[d], lo_[d], lo_[d] + extent_[d] - 1);
#endif
      off += static_cast<std::size_t>(rel) * stride;
      stride *= static_cast<std::size_t>(extent_[d]);
    }
    return off;
  }

  using Storage = std::vector<Stored, OverwriteAllocator<Stored>>;
  Storage data_;
  std::array<int64_t, R> lo_{};
  std::array<int64_t, R> extent_{};
  bool allocated_ = false;
};

// A small fixed array indexed 1..N.
template <typename T, std::size_t N>
struct Fixed1 {
  std::array<T, N> v{};
  T& operator()(std::size_t i) {
#ifdef PARLIX_BOUNDS_CHECK
    if (i < 1 || i > N) farray_bounds_failure(1, static_cast<int64_t>(i), 1, static_cast<int64_t>(N));
#endif
    return v[i - 1];
  }
  const T& operator()(std::size_t i) const {
#ifdef PARLIX_BOUNDS_CHECK
    if (i < 1 || i > N) farray_bounds_failure(1, static_cast<int64_t>(i), 1, static_cast<int64_t>(N));
#endif
    return v[i - 1];
  }
  static constexpr std::size_t size() { return N; }
  auto begin() { return v.begin(); }
  auto end() { return v.end(); }
  auto begin() const { return v.begin(); }
  auto end() const { return v.end(); }
};

}  // namespace parlix
