/*
 * Runs the copy engine over small patterned textures and checks the resulting pixels, whichever of
 * the Direct3D 12 and Direct3D 11 ways did the copying. A test typically lets the engine copy
 * rectangles from a source texture, reads the destination back through Pixels or a mapping, and
 * compares it with what Expected or Pattern computes on the CPU. Other tests inject a failing
 * call, or hold a GPU queue and release it later, to check fallback, waiting and the lifetime of
 * resources. A held queue has to be released before a wait on it can succeed, so the order of the
 * steps in those tests matters.
 */
#include <chrono>
#include <thread>

#include "copy_engine_fixture.h"

namespace CopyEngine::testing {
namespace {

// A row is 64 * 4 = 256 bytes, already a multiple of the 256 bytes that Direct3D 12 asks of a row
// pitch in a buffer, so these rows need no padding.
constexpr UINT kWidth = 64;
constexpr UINT kHeight = 48;
constexpr uint32_t kSourceSeed = 3;

// Without kFlagCreateDestination the engine opens its destination from the texture it is given;
// with it, the engine makes a resource of its own, a texture unless kFlagBufferDestination is
// added.
constexpr uint32_t kTextureDestination = kFlagUseD3D12;
constexpr uint32_t kShareableDestination = kFlagUseD3D12 | kFlagCreateDestination;
constexpr uint32_t kBufferDestination = kFlagUseD3D12 | kFlagCreateDestination | kFlagBufferDestination;

class CopiesTest : public CopyEngineTest {
 protected:
  void SetUp() override {
    CopyEngineTest::SetUp();
    device_ = MakeDevice();
    // Seed 0 is the black background that Expected writes as 0; the source needs another seed so
    // that copied pixels stand out from it.
    engineTexture_ = MakeTexture(device_.Get(), kWidth, kHeight, 0);
    source_ = MakeTexture(device_.Get(), kWidth, kHeight, kSourceSeed);
  }

  // Reads what an engine's destination holds: mapped directly when it can be, else copied into a buffer engine
  // that shares its Direct3D 12 side.
  std::vector<uint32_t> Pixels(D3D12CopyEngine& engine) {
    void* data = nullptr;
    UINT pitch = 0;
    // Declared outside the branch because data then points into the reader's mapping, which the
    // loop below still reads.
    std::unique_ptr<D3D12CopyEngine> reader;
    if (engine.UsingD3D12() && engine.DestinationCreated() && !engine.DestinationIsBuffer()) {
      CopyEngineParams params;
      engine.GetSharedParams(params);
      // Dropping the shared destination makes the reader create a buffer of its own; otherwise it
      // would share the very resource it is meant to read.
      params.destination.Reset();
      reader = std::make_unique<D3D12CopyEngine>(params);
      auto texture = MakeTexture(device_.Get(), kWidth, kHeight, 0);
      EXPECT_TRUE(reader->Init("reader", device_.Get(), texture.Get(), kBufferDestination | (engine.Flags() & 0x1C)));
      const RECT whole{0, 0, kWidth, kHeight};
      // Here the engine under test is the source, passed in place of a Direct3D 11 texture, and
      // the copy also maps the reader's buffer.
      EXPECT_EQ(reader->CopyTextureRects(reader->Destination(), nullptr, &engine, &whole, 1, kSamePosition,
                                         kSamePosition, &data, &pitch),
                S_OK);
    } else {
      EXPECT_EQ(engine.Map(&data, &pitch), S_OK);
    }
    std::vector<uint32_t> pixels;
    // Without a mapping the result stays empty, so the comparison in the test fails and no null
    // pointer is read.
    for (UINT y = 0; data && y < kHeight; ++y) {
      for (UINT x = 0; x < kWidth; ++x) pixels.push_back(PixelAt(data, pitch, x, y));
    }
    engine.Unmap();
    return pixels;
  }

  // The destination after copying the rectangles to the point: Pattern where they land, black elsewhere.
  static std::vector<uint32_t> Expected(const std::vector<RECT>& rects, LONG x, LONG y) {
    std::vector<uint32_t> pixels(size_t{kWidth} * kHeight, 0);
    for (const RECT& rect : rects) {
      for (LONG row = rect.top; row < rect.bottom; ++row) {
        for (LONG column = rect.left; column < rect.right; ++column) {
          // With rectangle {2, 3, 20, 9} and point 5, 7, source pixel 2, 3 lands on 5, 7 and pixel
          // 19, 8 on 22, 12. kSamePosition is a marker and keeps the source coordinate.
          const LONG toX = x == kSamePosition ? column : x + column - rect.left;
          const LONG toY = y == kSamePosition ? row : y + row - rect.top;
          if (toX < 0 || toY < 0 || toX >= LONG{kWidth} || toY >= LONG{kHeight}) continue;
          pixels[size_t(toY) * kWidth + size_t(toX)] = Pattern(column, row, kSourceSeed);
        }
      }
    }
    return pixels;
  }

  // A buffer in an upload heap holding a patterned picture with rows of rowPitch bytes.
  static ComPtr<ID3D12Resource> MakeUploadPicture(ID3D12Device* device, UINT width, UINT height, UINT rowPitch,
                                                  uint32_t seed) {
    const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_UPLOAD, 0, 0, 1, 1};
    D3D12_RESOURCE_DESC description{};
    // Direct3D 12 wants a buffer described as one row of bytes: height 1, unknown format,
    // row-major layout. The picture's rows exist only through rowPitch.
    description.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    description.Width = UINT64{rowPitch} * height;
    description.Height = 1;
    description.DepthOrArraySize = 1;
    description.MipLevels = 1;
    description.Format = DXGI_FORMAT_UNKNOWN;
    description.SampleDesc = {1, 0};
    description.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    ComPtr<ID3D12Resource> upload;
    EXPECT_EQ(
        device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &description, D3D12_RESOURCE_STATE_COPY_SOURCE,
                                        nullptr, IID_ID3D12Resource, upload.ReleaseAndGetVoidAddress()),
        S_OK);
    void* bytes = nullptr;
    // The result can be null when creation failed, so callers check it before copying from it.
    if (!upload || upload->Map(0, nullptr, &bytes) != S_OK) return upload;
    for (UINT y = 0; y < height; ++y) {
      for (UINT x = 0; x < width; ++x) {
        const uint32_t pixel = Pattern(x, y, seed);
        // Steps by rowPitch and not by width * 4, since a row may be followed by padding: 40
        // pixels fill 160 bytes of a 256-byte row.
        std::memcpy(static_cast<uint8_t*>(bytes) + size_t{y} * rowPitch + size_t{x} * 4, &pixel, sizeof pixel);
      }
    }
    upload->Unmap(0, nullptr);
    return upload;
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11Texture2D> engineTexture_;
  ComPtr<ID3D11Texture2D> source_;
};

struct DestinationCase {
  const char* name;
  uint32_t flags;
};

// Three destinations times three queues give nine runs of the same test.
class EachDestinationAndQueue : public CopiesTest,
                                public ::testing::WithParamInterface<std::tuple<DestinationCase, uint32_t>> {};

TEST_P(EachDestinationAndQueue, CopiesTheRectanglesPixelForPixel) {
  const auto [destination, queue] = GetParam();
  D3D12CopyEngine engine;
  // Both rectangles go to 5, 7. The second covers columns 5 to 14 and rows 7 to 24 and so
  // overwrites part of the first, which means the order of the copies is checked too: pixel 5, 7
  // must come from 30, 30.
  const std::vector<RECT> rects{{2, 3, 20, 9}, {30, 30, 40, 48}};
  ASSERT_EQ(engine.CopyTextureRects("engine", device_.Get(), engineTexture_.Get(), source_.Get(), nullptr, rects.data(),
                                    static_cast<UINT>(rects.size()), 5, 7, destination.flags | queue),
            S_OK);
  EXPECT_TRUE(engine.UsingD3D12());
  // No queue flag stands for the copy queue.
  EXPECT_EQ(engine.GetQueueType(), queue == 0                   ? D3D12_COMMAND_LIST_TYPE_COPY
                                   : queue == kFlagComputeQueue ? D3D12_COMMAND_LIST_TYPE_COMPUTE
                                                                : D3D12_COMMAND_LIST_TYPE_DIRECT);
  EXPECT_EQ(Pixels(engine), Expected(rects, 5, 7));
}

INSTANTIATE_TEST_SUITE_P(CopyEngine, EachDestinationAndQueue,
                         ::testing::Combine(::testing::Values(DestinationCase{"Texture", kTextureDestination},
                                                              DestinationCase{"Shareable", kShareableDestination},
                                                              DestinationCase{"Buffer", kBufferDestination}),
                                            ::testing::Values(0u, kFlagComputeQueue, kFlagDirectQueue)),
                         [](const auto& info) {
                           // Names join destination and queue, as in BufferCompute, and have to
                           // differ from each other for the test framework to accept them.
                           const uint32_t queue = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) + (queue == 0                   ? "Copy"
                                                                               : queue == kFlagComputeQueue ? "Compute"
                                                                                                            : "Direct");
                         });

TEST_F(CopiesTest, RectanglesAreCutToSourceAndDestinationAndEmptyOnesSkipped) {
  struct Case {
    RECT rect;
    LONG x, y;
  };
  // In the first case columns 40 to 53 land on 50 to 63 and the last six are cut. In the last,
  // source pixel 4, 2 becomes the corner 0, 0. The inverted rectangle and the one beyond the
  // destination copy nothing and still have to return S_OK.
  const Case cases[] = {
      {{40, 10, 60, 20}, 50, 0},                        // runs over the right edge
      {{-10, -5, 6, 4}, kSamePosition, kSamePosition},  // starts outside the source
      {{10, 10, 5, 20}, 0, 0},                          // inverted
      {{0, 0, 1000, 1000}, 0, 0},                       // larger than both
      {{0, 0, 10, 10}, 70, 70},                         // beyond the destination
      {{0, 0, 10, 10}, -4, -2},                         // partly before the destination
  };
  // Once with a Direct3D 12 buffer and once without kFlagUseD3D12, so both ways have to cut alike.
  for (const uint32_t flags : {kBufferDestination, 0u}) {
    for (const Case& c : cases) {
      D3D12CopyEngine engine;
      // A new texture for each case, so that pixels of an earlier copy cannot be taken for this
      // one's.
      auto texture = MakeTexture(device_.Get(), kWidth, kHeight, 0);
      ASSERT_EQ(engine.CopyTextureRects("cut", device_.Get(), texture.Get(), source_.Get(), nullptr, &c.rect, 1, c.x,
                                        c.y, flags | kFlagAnyVendor),
                S_OK);
      // The engine gets the rectangle uncut; the cutting is repeated here because Expected does
      // not clip to the source.
      RECT inSource = c.rect;
      inSource.left = std::max<LONG>(inSource.left, 0);
      inSource.top = std::max<LONG>(inSource.top, 0);
      LONG x = c.x;
      LONG y = c.y;
      // Cutting the left or top edge moves the landing point by the same amount, so the remaining
      // pixels stay where they would have been. The marker must not be shifted: adding 10 for the
      // rectangle that starts at -10 would turn it into some other coordinate.
      if (x != kSamePosition) {
        x += inSource.left - c.rect.left;
        y += inSource.top - c.rect.top;
      }
      // Cutting the right or bottom edge leaves the landing point alone, so this can follow the
      // shift.
      inSource.right = std::min<LONG>(inSource.right, kWidth);
      inSource.bottom = std::min<LONG>(inSource.bottom, kHeight);
      EXPECT_EQ(Pixels(engine), Expected({inSource}, x, y)) << c.rect.left << "," << c.rect.top << " to " << c.x;
    }
  }
}

// In a buffer of 7680-byte rows the column after 1919 is the first of the next row, so a rectangle
// that was not cut would address pixels there.
TEST_F(CopiesTest, ARectangleRunningOverTheEdgeOfAWideDestinationIsCut) {
  auto wide = MakeTexture(device_.Get(), 1920, 4, 0);
  auto source = MakeTexture(device_.Get(), 1920, 4, kSourceSeed);
  D3D12CopyEngine engine;
  // 200 columns wide, but only 120 fit between 1800 and the edge at 1920.
  const RECT rect{100, 1, 300, 3};
  void* data = nullptr;
  UINT pitch = 0;
  ASSERT_EQ(engine.CopyTextureRects("wide", device_.Get(), wide.Get(), source.Get(), nullptr, &rect, 1, 1800, 0,
                                    kBufferDestination, &data, &pitch),
            S_OK);
  EXPECT_EQ(pitch, 7680u);
  EXPECT_EQ(PixelAt(data, pitch, 1800, 0), Pattern(100, 1, kSourceSeed));
  // The last column that fits: source column 100 + 119 = 219, and source row 2 as the second row
  // of the rectangle.
  EXPECT_EQ(PixelAt(data, pitch, 1919, 1), Pattern(219, 2, kSourceSeed));
  // The pixel just left of the landing point must stay black.
  EXPECT_EQ(PixelAt(data, pitch, 1799, 0), 0u);
}

TEST_F(CopiesTest, MissingRectanglesCopyTheWholeTextureOnlyWhenAsked) {
  // A null list with count 0 is an error by default, so a caller that lost its rectangles does not
  // copy everything by accident.
  D3D12CopyEngine refusing;
  EXPECT_EQ(refusing.CopyTextureRects("none", device_.Get(), engineTexture_.Get(), source_.Get(), nullptr, nullptr, 0,
                                      kBufferDestination),
            E_INVALIDARG);
  D3D12CopyEngine whole;
  ASSERT_EQ(whole.CopyTextureRects("whole", device_.Get(), engineTexture_.Get(), source_.Get(), nullptr, nullptr, 0,
                                   kBufferDestination | kFlagWholeTextureWhenNoRects),
            S_OK);
  EXPECT_EQ(Pixels(whole), Expected({{0, 0, kWidth, kHeight}}, kSamePosition, kSamePosition));
}

// Refused before either way is tried, a call without a source leaves the engine on the Direct3D 12 way.
TEST_F(CopiesTest, ACallWithoutASourceIsRefused) {
  const RECT rect{0, 0, 4, 4};
  D3D12CopyEngine direct3D11;
  EXPECT_EQ(direct3D11.CopyTextureRects("nosource", device_.Get(), engineTexture_.Get(), nullptr, nullptr, &rect, 1, 0),
            E_INVALIDARG);
  D3D12CopyEngine engine;
  EXPECT_EQ(engine.CopyTextureRects("nosource", device_.Get(), engineTexture_.Get(), nullptr, nullptr, &rect, 1,
                                    kBufferDestination),
            E_INVALIDARG);
  // An engine that was never initialised has no destination to read from and counts as a missing
  // source.
  D3D12CopyEngine empty;
  EXPECT_EQ(engine.CopyTextureRects("nosource", device_.Get(), engineTexture_.Get(), nullptr, &empty, &rect, 1,
                                    kBufferDestination),
            E_INVALIDARG);
  EXPECT_TRUE(engine.UsingD3D12());
  // The same engine after two refusals: they must not have spoiled it for a valid call.
  ASSERT_EQ(engine.CopyTextureRects("nosource", device_.Get(), engineTexture_.Get(), source_.Get(), nullptr, &rect, 1,
                                    kBufferDestination),
            S_OK);
  EXPECT_TRUE(engine.UsingD3D12());
  EXPECT_EQ(Pixels(engine), Expected({rect}, kSamePosition, kSamePosition));
}

TEST_F(CopiesTest, OtherVendorsCopyTheDirect3D11WayWithoutADirect3D12Device) {
  UseAdapter(kAmd);
  // SetUp made the device on the earlier adapter, so the device and both textures have to be made
  // anew to belong to this one.
  device_ = MakeDevice();
  engineTexture_ = MakeTexture(device_.Get(), kWidth, kHeight, 0);
  source_ = MakeTexture(device_.Get(), kWidth, kHeight, kSourceSeed);
  D3D12CopyEngine engine;
  const RECT rect{1, 1, 9, 9};
  // The flags ask for Direct3D 12 but lack kFlagAnyVendor, so the adapter's vendor decides. The
  // call still succeeds, and the missing Direct3D 12 device shows that none was created on the
  // way.
  ASSERT_EQ(engine.CopyTextureRects("amd", device_.Get(), engineTexture_.Get(), source_.Get(), nullptr, &rect, 1,
                                    kBufferDestination),
            S_OK);
  EXPECT_FALSE(engine.UsingD3D12());
  EXPECT_EQ(engine.D3D12Device(), nullptr);
  EXPECT_TRUE(Logged("(amd) NOT using Vesk, flags=39, d_qx=0."));
  EXPECT_EQ(Pixels(engine), Expected({rect}, kSamePosition, kSamePosition));
}

TEST_F(CopiesTest, AFailedDirect3D12CopyIsRepairedTheDirect3D11WayAndMapShowsIt) {
  for (const bool keep : {false, true}) {
    D3D12CopyEngine engine;
    auto texture = MakeTexture(device_.Get(), kWidth, kHeight, 0);
    const uint32_t flags = kBufferDestination | (keep ? kFlagKeepD3D12 : 0);
    // Initialised before the failure is set up, so that it hits the copy and not the preparation
    // of the engine.
    ASSERT_TRUE(engine.Init("repair", device_.Get(), texture.Get(), flags));
    win32::testing::FailCall("ID3D12Device::OpenSharedHandle", 1, static_cast<DWORD>(E_OUTOFMEMORY));
    const RECT rect{4, 4, 12, 12};
    void* data = nullptr;
    UINT pitch = 0;
    ASSERT_EQ(engine.CopyTextureRects("repair", device_.Get(), texture.Get(), source_.Get(), nullptr, &rect, 1, 0, 0,
                                      flags, &data, &pitch),
              S_OK);
    // The mapping asked for in the same call has to show the repaired pixels, not a Direct3D 12
    // buffer that the failed copy never reached.
    EXPECT_EQ(PixelAt(data, pitch, 0, 0), Pattern(4, 4, kSourceSeed));
    // kFlagKeepD3D12 decides whether one failure moves the engine to the Direct3D 11 way for good
    // or only for this copy.
    EXPECT_EQ(engine.UsingD3D12(), keep);
    engine.Unmap();
  }
}

TEST_F(CopiesTest, MappingAMappedEngineGivesTheSameMapping) {
  D3D12CopyEngine engine;
  const RECT rect{0, 0, 8, 8};
  void* first = nullptr;
  UINT firstPitch = 0;
  ASSERT_EQ(engine.CopyTextureRects("map", device_.Get(), engineTexture_.Get(), source_.Get(), nullptr, &rect, 1, 0, 0,
                                    kBufferDestination, &first, &firstPitch),
            S_OK);
  void* second = nullptr;
  UINT secondPitch = 0;
  EXPECT_EQ(engine.Map(&second, &secondPitch), S_OK);
  // The repeated call must hand out the existing pointer, so that the one from the copy stays
  // valid.
  EXPECT_EQ(second, first);
  EXPECT_EQ(secondPitch, firstPitch);
}

// The second engine maps the shared destination as the first made it: a created buffer directly, a destination
// opened from the texture through the texture.
TEST_F(CopiesTest, TwoEnginesSharingARecordCopyIntoOneDestination) {
  for (const uint32_t flags : {kBufferDestination, kTextureDestination}) {
    SCOPED_TRACE(flags);
    auto first = std::make_unique<D3D12CopyEngine>();
    ASSERT_TRUE(first->Init("first", device_.Get(), engineTexture_.Get(), flags));
    CopyEngineParams params;
    first->GetSharedParams(params);
    // Built from the shared record and never given an Init by the test; its first copy call brings
    // the name, the device and the texture.
    D3D12CopyEngine second(params);
    const RECT left{0, 0, 10, 10};
    ASSERT_EQ(
        first->CopyTextureRects("first", device_.Get(), engineTexture_.Get(), source_.Get(), nullptr, &left, 1, flags),
        S_OK);
    // The first engine goes before the second copies, so the record alone has to keep the
    // destination and the Direct3D 12 side alive.
    first.reset();
    const RECT right{20, 20, 30, 30};
    void* data = nullptr;
    UINT pitch = 0;
    ASSERT_EQ(second.CopyTextureRects("second", device_.Get(), engineTexture_.Get(), source_.Get(), nullptr, &right, 1,
                                      kSamePosition, kSamePosition, flags, &data, &pitch),
              S_OK);
    EXPECT_TRUE(second.UsingD3D12());
    EXPECT_EQ(second.DestinationCreated(), (flags & kFlagCreateDestination) != 0);
    ASSERT_TRUE(data);
    // Both corners of each rectangle, which prove the first engine's pixels survived, and 15, 15
    // between the two, which neither copied. Right and bottom are exclusive, hence 9 and 29.
    for (const auto& [x, y] : {std::pair<UINT, UINT>{0, 0}, {9, 9}, {20, 20}, {29, 29}, {15, 15}}) {
      EXPECT_EQ(PixelAt(data, pitch, x, y), Expected({left, right}, kSamePosition, kSamePosition)[y * kWidth + x])
          << x << "," << y;
    }
    second.Unmap();
  }
}

TEST_F(CopiesTest, AnEngineOnAnotherDeviceOpensTheDestinationByHandle) {
  D3D12CopyEngine producer;
  const RECT rect{3, 3, 30, 20};
  ASSERT_EQ(producer.CopyTextureRects("producer", device_.Get(), engineTexture_.Get(), source_.Get(), nullptr, &rect, 1,
                                      kShareableDestination),
            S_OK);
  // A second Direct3D 11 device leads to a second Direct3D 12 device, checked below. A resource
  // belongs to the device that made it, so the consumer cannot use the producer's pointer and has
  // to open the shared handle.
  auto otherDevice = MakeDevice();
  auto otherTexture = MakeTexture(otherDevice.Get(), kWidth, kHeight, 0);
  D3D12CopyEngine consumer;
  ASSERT_TRUE(consumer.Init("consumer", otherDevice.Get(), otherTexture.Get(), kBufferDestination));
  ASSERT_NE(consumer.D3D12Device(), producer.D3D12Device());
  const RECT whole{0, 0, kWidth, kHeight};
  void* data = nullptr;
  UINT pitch = 0;
  ASSERT_EQ(consumer.CopyTextureRects(consumer.Destination(), nullptr, &producer, &whole, 1, kSamePosition,
                                      kSamePosition, &data, &pitch),
            S_OK);
  EXPECT_EQ(PixelAt(data, pitch, 3, 3), Pattern(3, 3, kSourceSeed));
  EXPECT_EQ(PixelAt(data, pitch, 29, 19), Pattern(29, 19, kSourceSeed));
  // Just outside the producer's rectangle: its black background was copied along with the rest.
  EXPECT_EQ(PixelAt(data, pitch, 2, 2), 0u);
}

TEST_F(CopiesTest, ASourceKeepsItsResourceAliveWhileTheGpuStillCopiesFromIt) {
  D3D12CopyEngine engine;
  ASSERT_TRUE(engine.Init("alive", device_.Get(), engineTexture_.Get(), kBufferDestination));
  ID3D12CommandQueue* const queue = engine.GetDefaultCommandQueue().CommandQueue();
  // Held before the copy, so the GPU cannot have read the source by the time the call returns.
  d3d::testing::HoldQueue(queue);
  const RECT rect{0, 0, 16, 16};
  // The wait for the copy gives up while the queue is held; the opened source goes out of the call meanwhile.
  EXPECT_EQ(engine.CopyTextureRects(engine.Destination(), source_.Get(), nullptr, &rect, 1, 0, 0), E_FAIL);
  // Released before the next wait, which would otherwise give up like the first. The copy only now
  // reads the source that the call had opened, so the engine must have kept a reference to it.
  d3d::testing::ReleaseQueue(queue);
  EXPECT_EQ(engine.ExecuteAllAndWait(), S_OK);
  void* data = nullptr;
  UINT pitch = 0;
  ASSERT_EQ(engine.Map(&data, &pitch), S_OK);
  EXPECT_EQ(PixelAt(data, pitch, 15, 15), Pattern(15, 15, kSourceSeed));
}

// An upload-heap source is read as rows of the engine texture's width rounded up to 256 bytes, or through the
// footprint the caller gives.
TEST_F(CopiesTest, ASourceInAnUploadHeapIsReadThroughItsFootprint) {
  // A row of 40 pixels is 160 bytes, which rounds up to 256. With a width of 64 the padding would
  // be zero and a wrong pitch would go unnoticed.
  constexpr UINT kNarrow = 40, kRows = 8, kPaddedPitch = 256;
  const ComPtr<ID3D11Texture2D> texture = MakeTexture(device_.Get(), kNarrow, kRows, 0);
  D3D12CopyEngine engine;
  ASSERT_TRUE(engine.Init("upload", device_.Get(), texture.Get(), kBufferDestination));
  // Both cases write to the same engine's destination, so the seeds differ: pixels left by the
  // first cannot pass for the second's. The second pitch of 512 is one the engine could not derive
  // from its texture and must be told.
  const struct {
    UINT rowPitch;
    bool givenFootprint;
    uint32_t seed;
  } cases[] = {{kPaddedPitch, false, 5}, {2 * kPaddedPitch, true, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rowPitch);
    const ComPtr<ID3D12Resource> upload = MakeUploadPicture(engine.D3D12Device(), kNarrow, kRows, c.rowPitch, c.seed);
    ASSERT_TRUE(upload);
    const D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{0, {DXGI_FORMAT_B8G8R8A8_UNORM, kNarrow, kRows, 1, c.rowPitch}};
    const RECT whole{0, 0, kNarrow, kRows};
    void* data = nullptr;
    UINT pitch = 0;
    ASSERT_EQ(engine.CopyTextureRects(engine.Destination(), upload.Get(), &whole, 1, 0, 0, std::nullopt,
                                      ExecuteMode::SubmitAndWait, false, c.givenFootprint ? &footprint : nullptr, &data,
                                      &pitch),
              S_OK);
    ASSERT_TRUE(data);
    // The destination keeps its own pitch, even when the source rows are 512 bytes apart.
    EXPECT_EQ(pitch, kPaddedPitch);
    // The four corners and one inner pixel; with a wrong source pitch row 0 would still be right,
    // but the later rows would not.
    for (const auto& [x, y] :
         {std::pair<UINT, UINT>{0, 0}, {kNarrow - 1, 0}, {17, 3}, {0, kRows - 1}, {kNarrow - 1, kRows - 1}})
      EXPECT_EQ(PixelAt(data, pitch, x, y), Pattern(x, y, c.seed)) << x << "," << y;
    engine.Unmap();
  }
}

// A recorded copy goes out with ExecuteAll; after MakeOtherQueuesWait the direct queue's later work waits on the GPU
// for it.
TEST_F(CopiesTest, OtherQueuesWaitOnTheGpuForTheCopiesThatExecuteAllSubmitted) {
  // Both queues are asked for, and the copy queue is the default one, so the recorded copy goes
  // there.
  D3D12CopyEngine engine;
  ASSERT_TRUE(engine.Init("queues", device_.Get(), engineTexture_.Get(),
                          kBufferDestination | kFlagCopyQueue | kFlagDirectQueue));
  ASSERT_EQ(engine.GetQueueType(), D3D12_COMMAND_LIST_TYPE_COPY);
  Direct3D12Queue& copy = engine.GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COPY);
  Direct3D12Queue& direct = engine.GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
  const UINT pitch = engine.RowPitch();
  // Uses the engine's own row pitch because no footprint is passed with the copy.
  const ComPtr<ID3D12Resource> upload = MakeUploadPicture(engine.D3D12Device(), kWidth, kHeight, pitch, kSourceSeed);
  const RECT rect{0, 0, 16, 16};
  ASSERT_EQ(engine.CopyTextureRects(engine.Destination(), upload.Get(), &rect, 1, 0, 0, std::nullopt,
                                    ExecuteMode::RecordOnly),
            S_OK);
  // RecordOnly leaves the list open; nothing has gone to the GPU yet.
  EXPECT_EQ(copy.GetCommandListState(), CommandListState::Recording);

  // Held before the submission; otherwise the copy could finish at once, and neither the executing
  // state nor the wait could be observed.
  d3d::testing::HoldQueue(copy.CommandQueue());
  ASSERT_EQ(engine.ExecuteAll(), S_OK);
  EXPECT_EQ(copy.GetCommandListState(), CommandListState::Executing);
  ASSERT_EQ(engine.MakeOtherQueuesWait(D3D12_COMMAND_LIST_TYPE_COPY), S_OK);
  FenceSync after;
  // The signal is queued behind the wait on the direct queue, so its value is reached only after
  // the copy queue has finished.
  ASSERT_EQ(direct.Fence()->SignalCommandQueue(after, false), S_OK);
  // Unheld, the direct queue would have reached its signal long before.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(direct.Fence()->HasExecutionCompleted(after.value));
  d3d::testing::ReleaseQueue(copy.CommandQueue());
  // With the copy queue running again the wait is satisfied and the signal goes through, which
  // shows the direct queue was delayed and not stuck.
  EXPECT_EQ(direct.Fence()->WaitOnCommandQueue(after.value), S_OK);

  void* data = nullptr;
  UINT mappedPitch = 0;
  ASSERT_EQ(engine.Map(&data, &mappedPitch), S_OK);
  EXPECT_EQ(PixelAt(data, mappedPitch, 15, 15), Pattern(15, 15, kSourceSeed));
  EXPECT_EQ(PixelAt(data, mappedPitch, 16, 16), 0u);
  engine.Unmap();
}

// What the Direct3D 11 context was given before the copy reaches the source first: both Direct3D 12 forms that take a
// Direct3D 11 source wait on the CPU for the context.
TEST_F(CopiesTest, ADirect3D12CopyWaitsForWhatTheDirect3D11ContextWasGiven) {
  const ComPtr<ID3D11DeviceContext> context = ContextOf(device_.Get());
  // The two forms are the call that takes a name, device and texture and the call that takes the
  // destination resource directly.
  for (const bool textureForm : {true, false}) {
    SCOPED_TRACE(textureForm ? "texture form" : "resource form");
    D3D12CopyEngine engine;
    auto texture = MakeTexture(device_.Get(), kWidth, kHeight, 0);
    ASSERT_TRUE(engine.Init("waits", device_.Get(), texture.Get(), kBufferDestination));
    d3d::testing::HoldQueue(context.Get());
    // One colour for the whole source, but a different one in each pass: source_ is shared by
    // both, and a copy that did not wait in the second pass would show the first pass's colour.
    const uint32_t later = Pattern(1, 1, textureForm ? 9 : 10);
    const std::vector<uint32_t> pixels(size_t{kWidth} * kHeight, later);
    context->UpdateSubresource(source_.Get(), 0, nullptr, pixels.data(), kWidth * 4, 0);
    // The copy blocks this thread while it waits for the context, so another thread has to let the
    // context go on.
    std::thread gpu([&context] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      d3d::testing::ReleaseQueue(context.Get());
    });
    const RECT rect{0, 0, 8, 8};
    void* data = nullptr;
    UINT pitch = 0;
    const HRESULT copied =
        textureForm
            ? engine.CopyTextureRects("waits", device_.Get(), texture.Get(), source_.Get(), nullptr, &rect, 1, 0, 0,
                                      kBufferDestination, &data, &pitch)
            : engine.CopyTextureRects(engine.Destination(), source_.Get(), nullptr, &rect, 1, 0, 0, &data, &pitch);
    // Joined before the assertion: a fatal failure leaves the function, and destroying a thread
    // that is still joinable ends the program.
    gpu.join();
    ASSERT_EQ(copied, S_OK);
    EXPECT_TRUE(engine.UsingD3D12());
    EXPECT_EQ(PixelAt(data, pitch, 3, 4), later);
    engine.Unmap();
  }
}

// The last engine to let the queue manager go takes its batched copies out with it: they are submitted and waited
// for before the queues go.
TEST_F(CopiesTest, TheLastOwnerOfTheQueuesSubmitsWhatWasBatched) {
  constexpr UINT kCopies = 30;
  auto engine = std::make_unique<D3D12CopyEngine>();
  ASSERT_TRUE(engine->Init("drain", device_.Get(), engineTexture_.Get(), kBufferDestination));
  // An extra reference, because the engine that owns the destination is destroyed before the
  // pixels are read.
  const ComPtr<ID3D12Resource> destination(engine->Destination());
  const ComPtr<ID3D12Resource> upload =
      MakeUploadPicture(engine->D3D12Device(), kWidth, kHeight, engine->RowPitch(), kSourceSeed);
  for (UINT row = 0; row < kCopies; ++row) {
    // One row for each copy, so a copy lost from the batch would show as a black row.
    const RECT line{0, static_cast<LONG>(row), kWidth, static_cast<LONG>(row) + 1};
    ASSERT_EQ(engine->CopyTextureRects(destination.Get(), upload.Get(), &line, 1, kSamePosition, kSamePosition,
                                       std::nullopt, ExecuteMode::Batched),
              S_OK);
  }
  // The list is still open, so there are copies left that only the destruction of the engine can
  // submit.
  ASSERT_EQ(engine->GetDefaultCommandQueue().GetCommandListState(), CommandListState::Recording);
  // Asked for now, as the engine is gone when the pixels are read.
  const UINT pitch = engine->RowPitch();
  engine.reset();
  void* data = nullptr;
  // Mapped through Direct3D 12 itself, with no engine left to wait for the GPU; the copies must
  // have completed within the reset.
  ASSERT_EQ(destination->Map(0, nullptr, &data), S_OK);
  // The first, an inner and the last copied row; row 30 below was never copied and stays black.
  for (const UINT row : {0u, 17u, kCopies - 1}) EXPECT_EQ(PixelAt(data, pitch, 5, row), Pattern(5, row, kSourceSeed));
  EXPECT_EQ(PixelAt(data, pitch, 5, kCopies), 0u);
  destination->Unmap(0, nullptr);
}

// With the transition flag the core takes the destination to a copy destination and the source to a copy source
// before copying; the queue's collection then says so.
TEST_F(CopiesTest, TheCoreTransitionsDestinationAndSourceIntoTheirCopyStates) {
  for (const uint32_t flags : {kBufferDestination, kShareableDestination}) {
    SCOPED_TRACE(flags);
    D3D12CopyEngine engine;
    auto texture = MakeTexture(device_.Get(), kWidth, kHeight, 0);
    ASSERT_TRUE(engine.Init("transition", device_.Get(), texture.Get(), flags));
    SharedHandle handle;
    ComPtr<ID3D12Resource> source;
    // Opens the Direct3D 11 source as a Direct3D 12 resource, so that the test holds the same
    // pointer it later looks up in the state collection.
    engine.GetD3D12ResourceSource(source, source_.Get(), nullptr, handle);
    ASSERT_TRUE(source);
    ID3D12Resource* const destination = engine.Destination();
    // A transition barrier has to name the state a resource is in, so the manager is first told
    // how each one starts out: the created buffer as a copy destination, the created texture in
    // the common state.
    const D3D12_RESOURCE_STATES made =
        engine.DestinationIsBuffer() ? D3D12_RESOURCE_STATE_COPY_DEST : D3D12_RESOURCE_STATE_COMMON;
    engine.GetQueueManager().SetResourceState(destination, 0, {made, made, made});
    // 0 is the common state, in which an opened shared resource begins, so the source has a real
    // transition to make.
    engine.GetQueueManager().SetResourceState(source.Get(), 0, {0, 0, 0});
    const RECT rect{2, 2, 12, 12};
    ASSERT_EQ(engine.CopyTextureRects(destination, source.Get(), &rect, 1, kSamePosition, kSamePosition, std::nullopt,
                                      ExecuteMode::SubmitAndWait, true),
              S_OK);
    const SharedResourcesStateCollection& copyStates =
        *engine.GetQueueManager().GetSharedResourcesStateCollections()[kCopyCollection];
    // at() throws for a resource the collection does not know, so this also checks that both are
    // still recorded there.
    EXPECT_EQ(copyStates.at(destination)[0], D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_EQ(copyStates.at(source.Get())[0], D3D12_RESOURCE_STATE_COPY_SOURCE);
    EXPECT_EQ(Pixels(engine), Expected({rect}, kSamePosition, kSamePosition));
  }
}

// A texture shared by a legacy handle is a source for the Direct3D 12 way like one shared by an NT handle; the
// legacy handle is not the engine's to close.
TEST_F(CopiesTest, TexturesSharedEitherWayAreDirect3D12Sources) {
  struct Case {
    const char* name;
    UINT misc;
    bool shared;
    bool owns;
  };
  // owns tells whether the handle object has to close the handle: true for the NT handle, false
  // for the legacy one and for a texture that gave no handle.
  const Case cases[] = {{"NT handle", D3D11_RESOURCE_MISC_SHARED_NTHANDLE, true, true},
                        {"legacy handle", D3D11_RESOURCE_MISC_SHARED, true, false},
                        {"not shared", 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ComPtr<ID3D11Texture2D> source = MakeTexture(device_.Get(), kWidth, kHeight, kSourceSeed, c.misc);
    D3D12CopyEngine engine;
    ASSERT_TRUE(engine.Init("shared", device_.Get(), engineTexture_.Get(), kBufferDestination));
    SharedHandle handle;
    EXPECT_EQ(engine.GetSharedHandle(source.Get(), handle), c.shared);
    EXPECT_EQ(handle.handle() != nullptr, c.shared);
    EXPECT_EQ(handle.owns(), c.owns);
    // A texture without a handle cannot be opened by Direct3D 12, so this case ends with the
    // handle checks.
    if (!c.shared) continue;
    const RECT rect{1, 2, 30, 20};
    // The copies go to a buffer that each engine made for itself, so sharing engineTexture_
    // between the cases leaves nothing behind from an earlier one.
    ASSERT_EQ(engine.CopyTextureRects("shared", device_.Get(), engineTexture_.Get(), source.Get(), nullptr, &rect, 1,
                                      kBufferDestination),
              S_OK);
    EXPECT_TRUE(engine.UsingD3D12());
    EXPECT_EQ(Pixels(engine), Expected({rect}, kSamePosition, kSamePosition));
  }
}

TEST_F(CopiesTest, ALostDeviceIsReportedByTheMap) {
  D3D12CopyEngine engine;
  const RECT rect{0, 0, 4, 4};
  // Makes the map fail and not the copy before it. The map runs within the copy call because a
  // data pointer is passed.
  win32::testing::FailCall("ID3D12Resource::Map", 1, static_cast<DWORD>(DXGI_ERROR_DEVICE_REMOVED));
  void* data = nullptr;
  UINT pitch = 0;
  // The caller must get the removal code itself, not a general failure, as it is what tells a lost
  // device from a copy worth repeating.
  EXPECT_EQ(engine.CopyTextureRects("lost", device_.Get(), engineTexture_.Get(), source_.Get(), nullptr, &rect, 1, 0, 0,
                                    kBufferDestination, &data, &pitch),
            DXGI_ERROR_DEVICE_REMOVED);
  EXPECT_TRUE(engine.DeviceLost());
}

}  // namespace
}  // namespace CopyEngine::testing
