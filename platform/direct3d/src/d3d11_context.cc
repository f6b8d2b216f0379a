/*
 * Checks the immediate context's calls on the calling thread and queues the accepted work on the
 * context's GPU timeline. Copies, query ends, fence signals and fence waits all go through that
 * one timeline, which is how a query or a fence can report on the copies submitted before it. Map
 * drains the timeline before handing out a texture's bytes, and UpdateSubresource bypasses the
 * queue when the timeline is idle. Queued work holds shared pointers to pixel storage, query flags
 * and fence states, so the texture, query or fence object itself may be released before the work
 * runs.
 */
#include <cstring>
#include <vector>

#include "d3d11_objects.h"

namespace d3d {

namespace {

PixelView WholeTexture(const Texture11& texture) {
  const std::shared_ptr<ResourceStorage>& storage = texture.Storage();
  return PixelView{storage, 0, storage->RowPitch(), storage->width, storage->height};
}

}  // namespace

// A device made without this feature must not reveal the interface, so the test comes before
// QueryFor, which would grant it.
HRESULT Context11::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_ID3D11DeviceContext4 && !device_->HasContext4()) {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  return QueryFor(this, iid, object, IID_ID3D11DeviceChild, IID_ID3D11DeviceContext, IID_ID3D11DeviceContext4);
}

// Counting on the device lets a caller that holds just the context keep the whole device alive.
ULONG Context11::AddRef() {
  return device_->AddRef();
}

ULONG Context11::Release() {
  return device_->Release();
}

void Context11::GetDevice(ID3D11Device** device) {
  device_->AddRef();
  *device = device_;
}

DeviceCore& Context11::Core() {
  return device_->Core();
}

void Context11::CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                                      ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* sourceBox) {
  Texture11* const to = AsTexture11(destination);
  Texture11* const from = AsTexture11(source);
  // AsTexture11 gives null for a null pointer or a foreign object. Textures here have one mip
  // level and one array slice, so 0 is the sole valid subresource.
  if (!to || !from || destinationSubresource != 0 || sourceSubresource != 0 || z != 0) {
    ReportRefusal("CopySubresourceRegion: no such resources or subresources");
    return;
  }
  const PixelView target = WholeTexture(*to);
  const PixelView origin = WholeTexture(*from);
  // No box means the whole source: a 64x32 texture gives {0, 0, 0, 64, 32, 1}. Right, bottom and
  // back are exclusive.
  const D3D11_BOX box = sourceBox ? *sourceBox : D3D11_BOX{0, 0, 0, origin.width, origin.height, 1};
  if (box.left > box.right || box.top > box.bottom || box.right > origin.width || box.bottom > origin.height ||
      box.front != 0 || box.back != 1) {
    ReportRefusal("CopySubresourceRegion: source box {%u, %u, %u, %u} outside a %ux%u resource", box.left, box.top,
                  box.right, box.bottom, origin.width, origin.height);
    return;
  }
  const UINT width = box.right - box.left;
  const UINT height = box.bottom - box.top;
  // The offsets are tested first so that the subtractions cannot wrap. With a target 100 wide and
  // x = 90, 10 pixels remain and a width of 20 is refused; x + width could overflow for a huge x
  // and pass.
  if (x > target.width || y > target.height || width > target.width - x || height > target.height - y) {
    ReportRefusal("CopySubresourceRegion: %ux%u pixels at (%u, %u) outside a %ux%u resource", width, height, x, y,
                  target.width, target.height);
    return;
  }
  // The call returns nothing, so on a removed device a valid copy is dropped silently.
  if (Core().Removed()) return;
  // The box is captured by value because the caller's pointer need not outlive the call.
  timeline_.Submit([target, origin, box, x, y, width, height] {
    CopyPixels(target, x, y, origin, box.left, box.top, width, height);
  });
}

void Context11::UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data,
                                  UINT rowPitch, UINT) {
  Texture11* const to = AsTexture11(destination);
  if (!to || subresource != 0 || !data) {
    ReportRefusal("UpdateSubresource: no such resource");
    return;
  }
  const PixelView target = WholeTexture(*to);
  const D3D11_BOX area = box ? *box : D3D11_BOX{0, 0, 0, target.width, target.height, 1};
  if (area.left > area.right || area.top > area.bottom || area.right > target.width || area.bottom > target.height) {
    ReportRefusal("UpdateSubresource: box outside the resource");
    return;
  }
  const uint32_t width = area.right - area.left;
  const uint32_t height = area.bottom - area.top;
  // An idle GPU takes the pixels straight from the caller, as a driver's upload would; a busy one gets a copy.
  const auto direct = [&] {
    // This runs outside the queue, so the storage's own mutex guards the bytes against others that
    // use them under the same lock.
    const std::lock_guard lock(target.storage->mutex);
    for (UINT row = 0; row < height; ++row) {
      std::memcpy(target.storage->bytes.data() + uint64_t{area.top + row} * target.rowPitch +
                      uint64_t{area.left} * kBytesPerPixel,
                  static_cast<const uint8_t*>(data) + size_t{row} * rowPitch, size_t{width} * kBytesPerPixel);
    }
  };
  // A true result means the rows are already written and no copy is needed.
  if (timeline_.RunIfIdle(direct)) return;
  // Direct3D lets the caller reuse its memory as soon as the call returns, so queued work needs
  // pixels of its own. The copy is just as large as the area, and its rows are repacked from the
  // caller's pitch to the storage's.
  auto pixels = std::make_shared<ResourceStorage>();
  pixels->width = area.right - area.left;
  pixels->height = area.bottom - area.top;
  pixels->bytes.resize(size_t{pixels->RowPitch()} * pixels->height);
  for (UINT row = 0; row < pixels->height; ++row) {
    std::memcpy(pixels->bytes.data() + size_t{row} * pixels->RowPitch(),
                static_cast<const uint8_t*>(data) + size_t{row} * rowPitch, pixels->RowPitch());
  }
  const PixelView origin{pixels, 0, pixels->RowPitch(), pixels->width, pixels->height};
  timeline_.Submit(
      [target, origin, area] { CopyPixels(target, area.left, area.top, origin, 0, 0, origin.width, origin.height); });
}

HRESULT Context11::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT,
                       D3D11_MAPPED_SUBRESOURCE* mapped) {
  Texture11* const texture = AsTexture11(resource);
  if (!texture || subresource != 0 || !mapped) return E_INVALIDARG;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D11DeviceContext::Map", injected)) return injected;
  if (Core().Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  // Only the reading modes need the CPU read flag; the other map types pass without a check here.
  const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
  if (reads && !(texture->Description().CPUAccessFlags & D3D11_CPU_ACCESS_READ)) {
    ReportRefusal("Map: reading a resource made without CPU read access");
    return E_INVALIDARG;
  }
  // The CPU sees the resource as the GPU leaves it after everything submitted before the Map.
  timeline_.Drain();
  // The pointer leads straight into the texture's storage, not to a copy, which is why Unmap has
  // nothing to write back.
  mapped->pData = texture->Storage()->bytes.data();
  mapped->RowPitch = texture->Storage()->RowPitch();
  mapped->DepthPitch = mapped->RowPitch * texture->Storage()->height;
  return S_OK;
}

void Context11::Unmap(ID3D11Resource*, UINT) {}

void Context11::End(ID3D11Asynchronous* query) {
  auto* const event = query ? dynamic_cast<Query11*>(query) : nullptr;
  if (!event) return;
  // Cleared before the submit: in the other order the worker could set the flag first and this
  // store would erase it, leaving the query pending for good.
  event->passed->store(false);
  timeline_.Submit([passed = event->passed] { passed->store(true); });
}

HRESULT Context11::GetData(ID3D11Asynchronous* query, void*, UINT, UINT) {
  auto* const event = query ? dynamic_cast<Query11*>(query) : nullptr;
  if (!event) return E_INVALIDARG;
  if (Core().Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  // S_FALSE means not yet passed. The flag starts as true, so a query that was never ended answers
  // S_OK. The caller's data buffer is not written.
  return event->passed->load() ? S_OK : S_FALSE;
}

HRESULT Context11::Signal(ID3D11Fence* fence, UINT64 value) {
  auto* const made = fence ? dynamic_cast<Fence11*>(fence) : nullptr;
  if (!made) return E_INVALIDARG;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D11DeviceContext4::Signal", injected)) return injected;
  if (Core().Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  // The fence's value changes when the timeline reaches this work, not when the call returns.
  timeline_.Submit([state = made->State(), value] { state->Signal(value); });
  return S_OK;
}

HRESULT Context11::Wait(ID3D11Fence* fence, UINT64 value) {
  auto* const made = fence ? dynamic_cast<Fence11*>(fence) : nullptr;
  if (!made) return E_INVALIDARG;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D11DeviceContext4::Wait", injected)) return injected;
  if (Core().Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  // The wait holds up the timeline, not the calling thread. It captures the context itself, so the
  // timeline must stop before the context's other parts are destroyed.
  timeline_.Submit([this, state = made->State(), value] { state->GpuWait(value, timeline_); });
  return S_OK;
}

}  // namespace d3d
