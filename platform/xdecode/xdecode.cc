#include "xdecode/xdecode.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <vector>

#include "com_ptr.h"
#include "d3d11.h"
#include "decoders/av_decoder.h"
#include "decoders/yuv_converter.h"
#include "gfx/decode_buffer.h"

namespace xdecode {
namespace {

// A decoder that has taken this many inputs without making a picture is not decoding its data.
constexpr uint32_t kMaxInputsWithoutPicture = 16;

struct Decoder {
  std::unique_ptr<decoders::AvDecoder> av;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t inputs = 0;
  uint32_t pictures = 0;
  std::vector<uint8_t> converted;  // a texture's picture on its way up; kept so that a stream allocates it once
  std::mutex lock;                 // one decode at a time on a handle
};

// Handles are numbers, never pointers that a caller could forge.
struct HandleTable {
  std::mutex lock;
  std::map<XdHandle, std::shared_ptr<Decoder>> decoders;
  XdHandle next = 1;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

std::shared_ptr<Decoder> Find(XdHandle handle) {
  HandleTable& table = Handles();
  const std::lock_guard guard(table.lock);
  const auto found = table.decoders.find(handle);
  return found == table.decoders.end() ? nullptr : found->second;
}

bool CodecOf(uint32_t codecType, decoders::VideoCodec& codec) {
  switch (codecType) {
    case kCodecH264:
      codec = decoders::VideoCodec::kH264;
      return true;
    case kCodecH265:
      codec = decoders::VideoCodec::kH265;
      return true;
    case kCodecAv1:
      codec = decoders::VideoCodec::kAv1;
      return true;
    default:
      return false;
  }
}

constexpr uint32_t kBytesPerPixel = 4;

base::Rect Whole(const decoders::YuvPicture& picture) {
  return {0, 0, static_cast<int32_t>(picture.width), static_cast<int32_t>(picture.height)};
}

bool WriteToMemory(const decoders::YuvPicture& picture, ovn::gfx::IDecodeBuffer& buffer) {
  if (!buffer.Resize(picture.width, picture.height, ovn::gfx::kPixelFormat32Bit) || !buffer.Data()) return false;
  const decoders::BgrxTarget target{buffer.Data(), picture.width, picture.height, buffer.GetInfo().stride};
  return decoders::ConvertRegion(picture, Whole(picture), target);
}

// Converts into the decoder's own memory and uploads that through the texture's device, under the device's lock
// when it has one, as another thread may be copying the previous picture back.
bool WriteToTexture(Decoder& decoder, const decoders::YuvPicture& picture, ovn::gfx::IDecodeBuffer& buffer) {
  auto* const texture = reinterpret_cast<ID3D11Texture2D*>(buffer.Data());
  if (!texture) return false;
  D3D11_TEXTURE2D_DESC description{};
  texture->GetDesc(&description);
  if (description.Width != picture.width || description.Height != picture.height ||
      description.Format != DXGI_FORMAT_B8G8R8A8_UNORM)
    return false;
  const uint32_t stride = picture.width * kBytesPerPixel;
  try {
    decoder.converted.resize(size_t{stride} * picture.height);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const decoders::BgrxTarget target{decoder.converted.data(), picture.width, picture.height, stride};
  if (!decoders::ConvertRegion(picture, Whole(picture), target)) return false;

  win32::ComPtr<ID3D11Device> device;
  texture->GetDevice(device.ReleaseAndGetAddressOf());
  if (!device) return false;
  win32::ComPtr<ID3D11DeviceContext> context;
  device->GetImmediateContext(context.ReleaseAndGetAddressOf());
  win32::ComPtr<ID3D11Multithread> lock;
  device.As(lock);
  if (lock) lock->Enter();
  context->UpdateSubresource(texture, 0, nullptr, decoder.converted.data(), stride, 0);
  if (lock) lock->Leave();
  buffer.SetStride(stride);
  return true;
}

bool WritePicture(Decoder& decoder, ovn::gfx::IDecodeBuffer& buffer) {
  decoders::YuvPicture picture;
  if (!decoder.av->Current(picture)) return false;
  switch (buffer.Kind()) {
    case ovn::gfx::kDecodeBufferSystemMemory:
      return WriteToMemory(picture, buffer);
    case ovn::gfx::kDecodeBufferD3D11Texture:
      return WriteToTexture(decoder, picture, buffer);
    default:
      return false;
  }
}

}  // namespace

bool XdOpen(const XdConfig& config, XdHandle* handle) {
  if (!handle || config.width == 0 || config.height == 0 || config.width > decoders::kMaxPictureSide ||
      config.height > decoders::kMaxPictureSide || config.pixelFormat != kPixelFormatB8G8R8A8)
    return false;
  decoders::VideoCodec codec;
  if (!CodecOf(config.codecType, codec)) return false;
  auto decoder = std::make_shared<Decoder>();
  decoder->av = decoders::AvDecoder::Create(codec);
  if (!decoder->av) return false;
  decoder->width = config.width;
  decoder->height = config.height;
  HandleTable& table = Handles();
  const std::lock_guard guard(table.lock);
  *handle = table.next++;
  table.decoders.emplace(*handle, std::move(decoder));
  return true;
}

bool XdDecode(XdHandle handle, const XdDecodeInput& input) {
  const std::shared_ptr<Decoder> decoder = Find(handle);
  if (!decoder || !input.data || input.size == 0 || !input.buffer) return false;
  const std::lock_guard guard(decoder->lock);
  ++decoder->inputs;
  decoders::DecodeResult result = decoder->av->Decode(std::span(input.data, input.size));
  bool wrote = false;
  // A single frame handed over whole, or a picture held back for reordering, comes out when drained.
  while (result == decoders::DecodeResult::kPicture) {
    if (!WritePicture(*decoder, *input.buffer)) return false;
    ++decoder->pictures;
    wrote = true;
    result = decoder->av->Drain();
  }
  if (result == decoders::DecodeResult::kError) return false;
  return wrote || decoder->pictures > 0 || decoder->inputs < kMaxInputsWithoutPicture;
}

bool XdClose(XdHandle handle) {
  HandleTable& table = Handles();
  const std::lock_guard guard(table.lock);
  return table.decoders.erase(handle) == 1;
}

int LoadQxsrSupport() {
  return 0;
}

int FetchQxsrSupport(uint16_t* supported, uint16_t* p1, uint16_t* p2, uint16_t* p3, uint16_t* p4, uint16_t* p5,
                     uint16_t* p6, uint16_t* p7, uint32_t* p8) {
  for (uint16_t* field : {supported, p1, p2, p3, p4, p5, p6, p7})
    if (field) *field = 0;
  if (p8) *p8 = 0;
  return 0;
}

}  // namespace xdecode
