#pragma once
// The decoder library that the capability probe measures with: a decoder opened for one codec and picture size,
// fed compressed data, writing each picture it makes into the caller's decode buffer as 32-bit pixels: into its
// memory, or into its Direct3D 11 texture (of the picture's size) through the texture's device, recording the stride.
// It decodes in software, also when asked for hardware, and reports no super-resolution. Its records are binary: fields
// at fixed offsets, every byte not named zero.

#include <cstddef>
#include <cstdint>

namespace ovn::gfx {
class IDecodeBuffer;
}

namespace xdecode {

enum CodecType : uint32_t { kCodecH264 = 1, kCodecH265 = 2, kCodecAv1 = 3 };
inline constexpr uint32_t kPixelFormatB8G8R8A8 = 87;

struct XdConfig {
  uint8_t hardware;  // 1 hardware, 0 software
  uint8_t reserved0[3];
  uint32_t codecType;
  uint32_t reserved1;
  uint32_t pixelFormat;  // 87
  uint32_t reserved2;
  uint32_t outputFormat;  // 10, 11, 13 or 14
  uint32_t width;
  uint32_t height;
  uint8_t reserved3[8];
  const char* decoderName;  // or null
  uint32_t fixedOne;
  uint32_t reserved4;
  uint64_t fixedZero;
  void* device;
};
static_assert(sizeof(XdConfig) == 72);
static_assert(offsetof(XdConfig, codecType) == 4 && offsetof(XdConfig, pixelFormat) == 12);
static_assert(offsetof(XdConfig, outputFormat) == 20 && offsetof(XdConfig, width) == 24);
static_assert(offsetof(XdConfig, decoderName) == 40 && offsetof(XdConfig, fixedOne) == 48);
static_assert(offsetof(XdConfig, fixedZero) == 56 && offsetof(XdConfig, device) == 64);

struct XdPicture {
  uint64_t reserved;
  uint32_t width;
  uint32_t height;
};
static_assert(sizeof(XdPicture) == 16);

struct XdDecodeInput {
  XdPicture* picture;
  uint64_t reserved0;
  XdPicture* samePicture;
  uint8_t fixedOne;
  uint8_t reserved1[7];
  const uint8_t* data;
  uint32_t size;
  uint8_t flag0;
  uint8_t flag1;
  uint8_t reserved2[2];
  ovn::gfx::IDecodeBuffer* buffer;
  uint8_t reserved3[32];
};
static_assert(sizeof(XdDecodeInput) == 88);
static_assert(offsetof(XdDecodeInput, samePicture) == 16 && offsetof(XdDecodeInput, fixedOne) == 24);
static_assert(offsetof(XdDecodeInput, data) == 32 && offsetof(XdDecodeInput, size) == 40);
static_assert(offsetof(XdDecodeInput, flag0) == 44 && offsetof(XdDecodeInput, buffer) == 48);

using XdHandle = uint64_t;

// True with a handle that stays valid until XdClose; false for a codec it has no decoder for or a size it refuses.
bool XdOpen(const XdConfig& config, XdHandle* handle);
// True when the data were decoded; the buffer then holds the last picture they completed. Data that it cannot
// decode, or a stream that goes on for a while without making any picture, give false.
bool XdDecode(XdHandle handle, const XdDecodeInput& input);
bool XdClose(XdHandle handle);

int LoadQxsrSupport();
// Zeroes what it is given: this library has no super-resolution.
int FetchQxsrSupport(uint16_t* supported, uint16_t* p1, uint16_t* p2, uint16_t* p3, uint16_t* p4, uint16_t* p5,
                     uint16_t* p6, uint16_t* p7, uint32_t* p8);

}  // namespace xdecode
