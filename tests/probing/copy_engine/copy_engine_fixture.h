#pragma once
// A machine with one NVIDIA adapter (unless a test says otherwise), textures whose every pixel tells where it is,
// the debug log as lines, and a check after each test that the Direct3D stand-in refused nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "com_ptr.h"
#include "d3d11.h"
#include "d3d12.h"
#include "d3d_testing.h"
#include "dxgi_testing.h"
#include "probing/copy_engine/d3d12_copy_engine.h"
#include "win32/debug.h"
#include "win32/machine_testing.h"

namespace CopyEngine::testing {

using win32::ComPtr;

inline constexpr UINT kNvidia = 0x10DE;
inline constexpr UINT kAmd = 0x1002;
inline constexpr UINT kIntel = 0x8086;

// The pixel a patterned texture has at (x, y); nothing else has it.
constexpr uint32_t Pattern(uint32_t x, uint32_t y, uint32_t seed = 1) {
  return (seed << 28) | (y << 14) | x;
}

class CopyEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseAdapter(kNvidia);
    d3d::testing::ClearDebugMessages();
    win32::SetDebugListener(&CopyEngineTest::Listen, this);
  }

  void TearDown() override {
    win32::SetDebugListener(nullptr, nullptr);
    EXPECT_THAT(d3d::testing::DebugMessages(), ::testing::IsEmpty());
    d3d::testing::ClearDebugMessages();
    d3d::testing::ResetDevices();
    dxgi::testing::ResetAdapters();
    win32::testing::ClearFailures();
  }

  // The machine's adapters, of these vendors in this order.
  static void UseAdapters(std::initializer_list<UINT> vendors) {
    std::vector<dxgi::AdapterDescription> adapters;
    for (const UINT vendor : vendors) {
      dxgi::AdapterDescription adapter;
      adapter.description = u"Test adapter";
      adapter.vendorId = vendor;
      adapter.deviceId = 0x2000;
      adapter.software = false;
      adapters.push_back(adapter);
    }
    dxgi::testing::SetAdapters(adapters);
  }
  static void UseAdapter(UINT vendor) { UseAdapters({vendor}); }

  static ComPtr<ID3D11Device> MakeDevice() {
    ID3D11Device* device = nullptr;
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                                nullptr, nullptr),
              S_OK);
    return ComPtr<ID3D11Device>::Attach(device);
  }

  static ComPtr<ID3D11DeviceContext> ContextOf(ID3D11Device* device) {
    ID3D11DeviceContext* context = nullptr;
    device->GetImmediateContext(&context);
    return ComPtr<ID3D11DeviceContext>::Attach(context);
  }

  // A texture that the Direct3D 12 way can open, filled with Pattern(seed) unless seed is 0 (then black).
  static ComPtr<ID3D11Texture2D> MakeTexture(ID3D11Device* device, UINT width, UINT height, uint32_t seed,
                                             UINT misc = D3D11_RESOURCE_MISC_SHARED_NTHANDLE) {
    std::vector<uint32_t> pixels(size_t{width} * height, 0);
    for (UINT y = 0; seed && y < height; ++y) {
      for (UINT x = 0; x < width; ++x) pixels[size_t{y} * width + x] = Pattern(x, y, seed);
    }
    const D3D11_TEXTURE2D_DESC description{
        width, height, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, 0, D3D11_CPU_ACCESS_READ, misc};
    const D3D11_SUBRESOURCE_DATA initial{pixels.data(), width * 4, 0};
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(device->CreateTexture2D(&description, &initial, texture.ReleaseAndGetAddressOf()), S_OK);
    return texture;
  }

  static uint32_t PixelAt(const void* data, UINT rowPitch, UINT x, UINT y) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, static_cast<const uint8_t*>(data) + size_t{y} * rowPitch + size_t{x} * 4, sizeof pixel);
    return pixel;
  }

  bool Logged(const std::string& text) const {
    for (const std::string& line : log_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::string> log_;

 private:
  static void Listen(void* self, const char* text) { static_cast<CopyEngineTest*>(self)->log_.emplace_back(text); }
};

}  // namespace CopyEngine::testing
