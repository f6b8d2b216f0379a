#pragma once
// The output of a run-length decoder: count pixels of one type laid out in rows of rowPixels, written from the
// first onwards. The row above the first row reads as zero. Runs are clipped at the end of the picture, so an
// operation that the format lets pass the end by a pixel or two writes nothing outside it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ovn::gfx {

template <typename Pixel>
class PixelRows {
 public:
  PixelRows(uint8_t* bytes, size_t count, size_t rowPixels) : bytes_(bytes), count_(count), rowPixels_(rowPixels) {}

  size_t Count() const { return count_; }
  size_t Position() const { return position_; }
  size_t Left() const { return count_ - position_; }
  bool Full() const { return position_ == count_; }

  Pixel At(size_t index) const {
    Pixel value;
    std::memcpy(&value, bytes_ + index * sizeof(Pixel), sizeof(Pixel));
    return value;
  }
  // The last and the second-to-last pixel written; before the first pixel lies the zero row.
  Pixel Last() const { return position_ >= 1 ? At(position_ - 1) : Pixel{0}; }
  Pixel BeforeLast() const { return position_ >= 2 ? At(position_ - 2) : Pixel{0}; }
  // The pixel above index, which must lie inside the picture; zero in the first row.
  Pixel Above(size_t index) const { return index >= rowPixels_ && index < count_ ? At(index - rowPixels_) : Pixel{0}; }

  // One pixel; a pixel past the end is dropped.
  void Put(Pixel value) {
    if (position_ == count_) return;
    std::memcpy(bytes_ + position_ * sizeof(Pixel), &value, sizeof(Pixel));
    ++position_;
  }

  void Fill(uint64_t n, Pixel value) {
    const size_t take = Clip(n);
    uint8_t* out = bytes_ + position_ * sizeof(Pixel);
    if constexpr (sizeof(Pixel) == 1) {
      std::memset(out, value, take);
    } else {
      // Eight bytes at a time, the pixel repeated in them, rather than a pixel at a time.
      uint64_t repeated = 0;
      for (size_t k = 0; k < sizeof repeated / sizeof(Pixel); ++k)
        repeated |= uint64_t{value} << (8 * sizeof(Pixel) * k);
      const size_t bytes = take * sizeof(Pixel);
      size_t i = 0;
      for (; i + sizeof repeated <= bytes; i += sizeof repeated) std::memcpy(out + i, &repeated, sizeof repeated);
      for (; i < bytes; i += sizeof(Pixel)) std::memcpy(out + i, &value, sizeof(Pixel));
    }
    position_ += take;
  }

  // Where the next pixel goes, for a decoder that writes a stretch of at most Left() pixels itself and then
  // advances over them.
  uint8_t* WritePointer() const { return bytes_ + position_ * sizeof(Pixel); }
  void Advance(size_t n) { position_ += std::min(n, Left()); }

  // n pixels copied from the row above, each from the pixel rowPixels before it, so a run longer than a row
  // repeats what it has just written.
  void CopyAbove(uint64_t n) {
    size_t take = Clip(n);
    if (position_ < rowPixels_) {
      const size_t inFirstRow = std::min(take, rowPixels_ - position_);
      std::memset(bytes_ + position_ * sizeof(Pixel), 0, inFirstRow * sizeof(Pixel));
      position_ += inFirstRow;
      take -= inFirstRow;
    }
    while (take > 0) {
      const size_t chunk = std::min(take, rowPixels_);
      uint8_t* out = bytes_ + position_ * sizeof(Pixel);
      std::memcpy(out, out - rowPixels_ * sizeof(Pixel), chunk * sizeof(Pixel));
      position_ += chunk;
      take -= chunk;
    }
  }

  // Pixels that the data did not reach are zero rather than what the memory held before.
  void ZeroRest() {
    std::memset(bytes_ + position_ * sizeof(Pixel), 0, Left() * sizeof(Pixel));
    position_ = count_;
  }

 private:
  size_t Clip(uint64_t n) const { return n < Left() ? static_cast<size_t>(n) : Left(); }

  uint8_t* bytes_;
  size_t count_;
  size_t rowPixels_;
  size_t position_ = 0;
};

}  // namespace ovn::gfx
