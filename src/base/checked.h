#pragma once
// Size arithmetic for values that come from outside: every operation reports overflow instead of wrapping.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace base {

template <typename T>
requires std::is_unsigned_v<T>
constexpr std::optional<T> CheckedAdd(T a, T b) {
  T sum{};
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

template <typename T>
requires std::is_unsigned_v<T>
constexpr std::optional<T> CheckedMul(T a, T b) {
  T product{};
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

// The largest value of T when the sum does not fit.
template <typename T>
requires std::is_unsigned_v<T>
constexpr T SaturatingAdd(T a, T b) {
  return CheckedAdd(a, b).value_or(std::numeric_limits<T>::max());
}

template <typename T>
requires std::is_unsigned_v<T>
constexpr T SaturatingMul(T a, T b) {
  return CheckedMul(a, b).value_or(std::numeric_limits<T>::max());
}

// Bytes of a picture of width x height pixels of bytesPerPixel each, or nothing when it does not fit in size_t.
constexpr std::optional<size_t> PictureBytes(uint32_t width, uint32_t height, uint32_t bytesPerPixel) {
  const auto row = CheckedMul<size_t>(width, bytesPerPixel);
  if (!row) return std::nullopt;
  return CheckedMul<size_t>(*row, height);
}

}  // namespace base
