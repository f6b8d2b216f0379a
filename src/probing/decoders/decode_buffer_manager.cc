#include "probing/decoders/decode_buffer_manager.h"

#include <algorithm>
#include <cstring>

#include "probing/decoders/d3d11_decode_buffer.h"
#include "probing/decoders/probe_log.h"
#include "trace/trace.h"

namespace ovn::gfx::decoder {
namespace {

constexpr UINT kFirstAdapter = 0;
constexpr UINT kFactoryFlags = 0;
constexpr uint32_t kBytesPerPixel = 4;
constexpr uint32_t kDecoderFixedOne = 1;
constexpr uint64_t kDecoderFixedZero = 0;
constexpr D3D_FEATURE_LEVEL kFeatureLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                D3D_FEATURE_LEVEL_10_0};

constexpr char kInit[] = "ovn::gfx::decoder::DecodeBufferManager::Init";
constexpr char kCreateTexture[] = "ovn::gfx::decoder::DecodeBufferManager::CreateD3D11Texture";
constexpr char kCopyBitmap[] = "ovn::gfx::decoder::DecodeBufferManager::CopyBitmap";
constexpr char kCompareBitmap[] = "ovn::gfx::decoder::DecodeBufferManager::CompareBitmap";

unsigned Code(HRESULT result) {
  return static_cast<unsigned>(result);
}

// The staging copy of a texture that the CPU can read; unmapped when it goes.
class MappedCopy {
 public:
  MappedCopy(ID3D11DeviceContext* context, win32::ComPtr<ID3D11Texture2D> staging)
      : context_(context), staging_(std::move(staging)) {}
  ~MappedCopy() {
    if (mapped_.pData) context_->Unmap(staging_.Get(), 0);
  }
  MappedCopy(const MappedCopy&) = delete;
  MappedCopy& operator=(const MappedCopy&) = delete;

  bool Map() { return SUCCEEDED(context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped_)) && mapped_.pData; }
  const uint8_t* Row(uint32_t row) const { return static_cast<const uint8_t*>(mapped_.pData) + size_t{row} * Pitch(); }
  uint32_t Pitch() const { return mapped_.RowPitch; }

 private:
  ID3D11DeviceContext* const context_;
  const win32::ComPtr<ID3D11Texture2D> staging_;
  D3D11_MAPPED_SUBRESOURCE mapped_{};
};

}  // namespace

bool DecodeBufferManager::Init() {
  if (const HRESULT created = CreateDXGIFactory2(kFactoryFlags, IID_IDXGIFactory2, factory_.ReleaseAndGetVoidAddress());
      FAILED(created)) {
    ProbeLog(ProbeLogError(), "%s: CreateDXGIFactory failed with error 0x%x.", kInit, Code(created));
    return false;
  }
  // Adapter 0, not the primary display's adapter that names the registry results: the device only has to decode.
  if (const HRESULT enumerated = factory_->EnumAdapters1(kFirstAdapter, adapter_.ReleaseAndGetAddressOf());
      FAILED(enumerated)) {
    ProbeLog(ProbeLogError(), "%s: EnumAdapters failed with error 0x%x.", kInit, Code(enumerated));
    return false;
  }
  D3D_FEATURE_LEVEL level{};
  if (const HRESULT made =
          D3D11CreateDevice(adapter_.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, D3D11_CREATE_DEVICE_VIDEO_SUPPORT,
                            kFeatureLevels, static_cast<UINT>(std::size(kFeatureLevels)), D3D11_SDK_VERSION,
                            device_.ReleaseAndGetAddressOf(), &level, context_.ReleaseAndGetAddressOf());
      FAILED(made)) {
    ProbeLog(ProbeLogError(), "%s: D3D11CreateDevice failed with error 0x%x.", kInit, Code(made));
    device_.Reset();
    context_.Reset();
    return false;
  }
  win32::ComPtr<ID3D11Multithread> multithread;
  if (const HRESULT queried = device_.As(multithread); FAILED(queried)) {
    ProbeLog(ProbeLogError(), "%s: ID3D11Device::QueryInterface<ID3D11Multithread> failed with error 0x%x.", kInit,
             Code(queried));
  } else {
    multithread->SetMultithreadProtected(TRUE);
  }
  return true;
}

win32::ComPtr<ID3D11Texture2D> DecodeBufferManager::CreateD3D11Texture(uint32_t width, uint32_t height,
                                                                       bool cpuWritable) {
  if (!device_) {
    ProbeLog(ProbeLogError(), "%s: d3d11 device is not created.", kCreateTexture);
    return nullptr;
  }
  D3D11_TEXTURE2D_DESC description{};
  description.Width = width;
  description.Height = height;
  description.MipLevels = 1;
  description.ArraySize = 1;
  description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  description.SampleDesc = {1, 0};
  if (cpuWritable) {
    description.Usage = D3D11_USAGE_DYNAMIC;
    description.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    description.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  } else {
    description.Usage = D3D11_USAGE_DEFAULT;
    description.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
  }
  win32::ComPtr<ID3D11Texture2D> texture;
  if (const HRESULT made = device_->CreateTexture2D(&description, nullptr, texture.ReleaseAndGetAddressOf());
      FAILED(made)) {
    ProbeLog(ProbeLogError(), "%s: D3D11CreateDevice::CreateTexture2D failed with error 0x%x.", kCreateTexture,
             Code(made));
    return nullptr;
  }
  return texture;
}

std::shared_ptr<IDecodeBuffer> DecodeBufferManager::CreateDecodeBuffer(uint32_t width, uint32_t height) {
  win32::ComPtr<ID3D11Texture2D> texture = CreateD3D11Texture(width, height, false);
  if (!texture) return nullptr;
  auto buffer = std::make_shared<D3D11DecodeBuffer>();
  buffer->SetData(reinterpret_cast<uint8_t*>(texture.Get()));
  buffer->SetDescription(DecodeBufferDesc{width, height, kPixelFormat24Bit, {}});
  textures_.push_back(std::move(texture));
  return buffer;
}

bool DecodeBufferManager::GetXDConfig(IDecodeBuffer* buffer, xdecode::XdConfig& config) {
  if (!buffer || !device_) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::decoder::DecodeBufferManager::GetXDConfig: %s",
              buffer ? "no device" : "no decode buffer");
    return false;
  }
  const DecodeBufferDesc description = buffer->GetInfo().description;
  config.pixelFormat = xdecode::kPixelFormatB8G8R8A8;
  config.width = description.width;
  config.height = description.height;
  config.fixedOne = kDecoderFixedOne;
  config.fixedZero = kDecoderFixedZero;
  config.device = device_.Get();
  return true;
}

bool DecodeBufferManager::CopyBitmap(IDecodeBuffer* buffer, ProbeBitmap& bitmap) {
  const auto* const textureBuffer = dynamic_cast<const D3D11DecodeBuffer*>(buffer);
  if (!textureBuffer || !textureBuffer->Texture() || !device_) return false;
  D3D11_TEXTURE2D_DESC description{};
  textureBuffer->Texture()->GetDesc(&description);
  description.Usage = D3D11_USAGE_STAGING;
  description.BindFlags = 0;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  description.MiscFlags = 0;
  win32::ComPtr<ID3D11Texture2D> staging;
  if (const HRESULT made = device_->CreateTexture2D(&description, nullptr, staging.ReleaseAndGetAddressOf());
      FAILED(made)) {
    ProbeLog(ProbeLogError(), "%s: D3D11CreateDevice::CreateTexture2D failed with error 0x%x.", kCopyBitmap,
             Code(made));
    return false;
  }
  context_->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, textureBuffer->Texture(), 0, nullptr);
  MappedCopy copy(context_.Get(), staging);
  if (!copy.Map()) return false;
  const uint32_t rowBytes = description.Width * kBytesPerPixel;
  if (copy.Pitch() < rowBytes) return false;
  bitmap.width = description.Width;
  bitmap.height = description.Height;
  bitmap.stride = rowBytes;
  bitmap.format = kBitmapFormat32Bit;
  bitmap.pixels.resize(size_t{rowBytes} * description.Height);
  for (uint32_t row = 0; row < description.Height; ++row)
    std::memcpy(bitmap.pixels.data() + size_t{row} * rowBytes, copy.Row(row), rowBytes);
  return true;
}

bool DecodeBufferManager::SaveBitmap(IDecodeBuffer* buffer, const std::string& path) {
  ProbeBitmap bitmap;
  if (!CopyBitmap(buffer, bitmap)) return false;
  return SaveBitmapToFile(bitmap.pixels.data(), bitmap.width, bitmap.height, path);
}

bool DecodeBufferManager::CompareBitmap(IDecodeBuffer* buffer, const std::string& referencePath) {
  ProbeBitmap reference, frame;
  if (!ReadBitmapFromFile(referencePath, reference) || !CopyBitmap(buffer, frame)) return false;
  if (reference.width != frame.width || reference.height != frame.height) {
    ProbeLog(ProbeLogError(), "%s: bitmap size does not match", kCompareBitmap);
    return false;
  }
  if (reference.format != frame.format) {
    ProbeLog(ProbeLogError(), "%s: bitmap format does not match", kCompareBitmap);
    return false;
  }
  for (uint32_t row = 0; row < reference.height; ++row) {
    const auto at = static_cast<ptrdiff_t>(size_t{row} * reference.stride);
    if (!std::equal(reference.pixels.begin() + at, reference.pixels.begin() + at + reference.stride,
                    frame.pixels.begin() + at)) {
      ProbeLog(ProbeLogError(), "%s: CompareBitmap failed, line number %d", kCompareBitmap, static_cast<int>(row));
      return false;
    }
  }
  return true;
}

}  // namespace ovn::gfx::decoder
