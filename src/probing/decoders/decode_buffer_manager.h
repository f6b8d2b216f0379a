#pragma once
// The Direct3D 11 side of one decoder test: the device that the decoder library decodes on, the textures it decodes
// into, and the way a decoded picture comes back into memory to be compared with a reference bitmap or saved as one.
// A manager belongs to one VideoDecoder, in shared ownership, and keeps every texture it made until it goes. Its
// device is multithread-protected: the library may use it from its own threads while the probe copies a frame back.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "com_ptr.h"
#include "d3d11.h"
#include "gfx/decode_buffer.h"
#include "probing/bitmap_file.h"
#include "xdecode/xdecode.h"

namespace ovn::gfx::decoder {

class IDecodeBufferManager {
 public:
  // Empty when no texture could be made.
  virtual std::shared_ptr<IDecodeBuffer> CreateDecodeBuffer(uint32_t width, uint32_t height) = 0;
  // Completes a decoder configuration with the buffer's size and the manager's device.
  virtual bool GetXDConfig(IDecodeBuffer* buffer, xdecode::XdConfig& config) = 0;
  // The picture as 32-bit pixels; false for a buffer that is not one of this kind's textures.
  virtual bool CopyBitmap(IDecodeBuffer* buffer, ProbeBitmap& bitmap) = 0;
  virtual bool SaveBitmap(IDecodeBuffer* buffer, const std::string& path) = 0;
  // True when the picture equals the reference bitmap file, row for row.
  virtual bool CompareBitmap(IDecodeBuffer* buffer, const std::string& referencePath) = 0;

 protected:
  // Destroyed through its shared owner, never through this interface.
  ~IDecodeBufferManager() = default;
};

class DecodeBufferManager final : public IDecodeBufferManager {
 public:
  // Makes the device at once; without one every buffer request fails.
  DecodeBufferManager() { Init(); }

  std::shared_ptr<IDecodeBuffer> CreateDecodeBuffer(uint32_t width, uint32_t height) override;
  bool GetXDConfig(IDecodeBuffer* buffer, xdecode::XdConfig& config) override;
  bool CopyBitmap(IDecodeBuffer* buffer, ProbeBitmap& bitmap) override;
  bool SaveBitmap(IDecodeBuffer* buffer, const std::string& path) override;
  bool CompareBitmap(IDecodeBuffer* buffer, const std::string& referencePath) override;

  // The device on adapter 0 of the machine, with its immediate context.
  bool Init();
  // A B8G8R8A8 texture that the decoder renders into, or one that the CPU writes; none without a device.
  win32::ComPtr<ID3D11Texture2D> CreateD3D11Texture(uint32_t width, uint32_t height, bool cpuWritable);

  ID3D11Device* Device() const { return device_.Get(); }

 private:
  std::vector<win32::ComPtr<ID3D11Texture2D>> textures_;
  win32::ComPtr<ID3D11Device> device_;
  win32::ComPtr<ID3D11DeviceContext> context_;
  win32::ComPtr<IDXGIFactory2> factory_;
  win32::ComPtr<IDXGIAdapter1> adapter_;
};

}  // namespace ovn::gfx::decoder
