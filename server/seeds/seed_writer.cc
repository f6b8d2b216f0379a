// vdqx-seeds DIRECTORY: writes DIRECTORY/FUZZER/NAME, the inputs from which each fuzzer starts. They are what a
// server sends: sessions past INIT that fill the bitmap cache and draw from it, bitmaps in every codec, LZ blocks
// against a trained history, and capability blocks. The input forms are those that the fuzzers read.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "base/byte_writer.h"
#include "display/codecs/lz_codec.h"
#include "server/encoders/bitmap_encoder.h"
#include "server/encoders/lz_static_block.h"
#include "server/lossy/lossy_sender.h"
#include "server/recording.h"
#include "server/sample_session.h"
#include "server/sample_video.h"
#include "server/stream.h"
#include "shared_surfaces/messages/commands.h"
#include "shared_surfaces/messages/records.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

constexpr uint8_t kCacheNewObject = 0xA6;
constexpr uint8_t kBitmapObject = 1;
constexpr uint8_t kObjectColour24 = 5;
constexpr uint32_t kDecoderColour24 = 7;
constexpr uint32_t kObjectSide = 8;  // the size pair of a small object holds 3 bits of width
constexpr size_t kSampleRecords = 12;
constexpr uint8_t kAllIgnoreSettings = 0x07;
constexpr size_t kSessionVideoFrames = 6;
constexpr uint8_t kInitiateRtt = 0xC9;
constexpr uint8_t kRttPingResponse = 0xCA;
constexpr uint8_t kScreenCaptureRequest = 0xD0;

class SeedDirectory {
 public:
  SeedDirectory(const fs::path& root, const std::string& fuzzer) : folder_(root / fuzzer) {
    fs::create_directories(folder_);
  }
  bool Write(const std::string& name, std::span<const uint8_t> bytes) const {
    std::ofstream file(folder_ / name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
  }
  // The input as it is and once more with the driver's traces on (bit 3 of its leading settings byte).
  bool WriteAlsoTraced(const std::string& name, std::span<const uint8_t> bytes) const {
    constexpr uint8_t kTraceSetting = 0x08;
    std::vector<uint8_t> traced(bytes.begin(), bytes.end());
    if (!traced.empty()) traced[0] |= kTraceSetting;
    return Write(name, bytes) && Write(name + "-traced", traced);
  }

 private:
  fs::path folder_;
};

// A desktop-like picture as packed rows: flat panels, thin strokes, and noise.
Bytes Picture(uint32_t colorMode, uint32_t width, uint32_t height) {
  const uint32_t rowBytes = server::PackedRowBytes({colorMode, width, height});
  Bytes rows(size_t{rowBytes} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t i = 0; i < rowBytes; ++i) {
      const uint32_t third = i * 3 / rowBytes;
      rows[size_t{y} * rowBytes + i] = third == 0   ? uint8_t(y / 3 % 2 ? 0xD0 : 0x20)
                                       : third == 1 ? uint8_t((i + y) % 5 ? 0xFF : 0x00)
                                                    : uint8_t(i * 7 + y * 13);
    }
  }
  return rows;
}

// Capability blocks: [u8 more][u8 entries][u16 header length], entries [u16 length][u16 id][payload]; every id,
// with payloads of 0 to 12 bytes.
Bytes EveryCapability() {
  constexpr uint16_t kHighestId = 47;
  constexpr uint16_t kEntryHeader = 4;
  base::ByteWriter blocks;
  for (uint16_t first = 1; first <= kHighestId; first += 16) {
    const uint16_t last = std::min<uint16_t>(kHighestId, first + 15);
    blocks.U8(last < kHighestId).U8(static_cast<uint8_t>(last - first + 1)).U16(4);
    for (uint16_t id = first; id <= last; ++id) {
      const uint16_t payload = static_cast<uint16_t>(4 * (id % 4));
      blocks.U16(kEntryHeader + payload).U16(id);
      for (uint16_t i = 0; i < payload; ++i) blocks.U8(static_cast<uint8_t>(id + i));
    }
  }
  return blocks.Take();
}

// CACHE_NEW_OBJECT of a bitmap: kind, codec and colour code, the size pair (width - 1, height - 1), the data.
void CacheBitmap(server::Stream& stream, uint8_t codec, uint32_t width, uint32_t height) {
  const Bytes data =
      server::EncodeBitmap(Picture(kDecoderColour24, width, height), {kDecoderColour24, width, height}, codec);
  base::ByteWriter object;
  object.U8(kBitmapObject).U8(uint8_t(codec << 4 | kObjectColour24)).U8(uint8_t((height - 1) << 3 | (width - 1)));
  object.Bytes(data);
  base::ByteWriter command;
  command.U8(kCacheNewObject);
  server::Stream::PutVarUInt(command, static_cast<uint32_t>(object.Data().size()));
  command.Bytes(object.Data());
  stream.Raw(command.Data());
}

// Frames of ordinary commands, as the lossy path carries them.
std::vector<Bytes> LossyFrames() {
  server::Stream one, two, three;
  one.Fill({0xFF, 0, 0}, {0, 0, 40, 40}).Fill({0, 0xFF, 0}, {20, 20, 90, 70}).EndOfFrame();
  two.ScreenCopy({0, 0, 40, 40}, {100, 10}).Fill({0, 0, 0xFF}, {5, 100, 60, 120}).EndOfFrame();
  three.Clip({0, 0, 100, 100}).PatternBlt(server::rop::kPatternCopy, {10, 10, 30, 30}).NoClip().EndOfFrame();
  return {one.Take(), two.Take(), three.Take()};
}

// Settings byte, then the recording.
Bytes SessionInput(uint8_t settings, const server::Recording& recording) {
  Bytes input{settings};
  const Bytes records = recording.Serialize();
  input.insert(input.end(), records.begin(), records.end());
  return input;
}

bool WriteSessions(const fs::path& root) {
  const SeedDirectory seeds(root, "session_fuzzer");
  server::InitParams init;
  init.width = 320;
  init.height = 240;

  server::Stream cached;
  cached.Init(init);
  const uint8_t codecs[] = {0, 1, 2, 8};
  for (uint32_t i = 0; i < 12; ++i) CacheBitmap(cached, codecs[i % 4], kObjectSide, 4 + i);
  for (int32_t i = 0; i < 6; ++i) {
    base::ByteWriter blit;
    blit.U8(server::command::kBitBlt).U8(server::rop::kSourceCopy).U8(0).U16(static_cast<uint16_t>(i));
    server::Stream::PutDeltaPair(blit, 10 * i, 7 * i);
    cached.Raw(blit.Data());
  }
  cached.Fill({0xFF, 0, 0}, {10, 10, 60, 60}).CreateSurface(1, {64, 64}).ChangeSurface(1);
  cached.Fill({0, 0xFF, 0}, {0, 0, 32, 32}).ChangeSurface(0).ScreenCopy({0, 0, 50, 50}, {100, 100});
  cached.Clip({5, 5, 200, 200}).PatternBlt(server::rop::kPatternCopy, {20, 20, 80, 40}).NoClip();
  cached.StartStopwatch(3).SyncPoint().StopStopwatch(3).DeleteSurface(1).EndOfFrame();
  // The session fuzzer's own records: set-information of the window, query-information of the last error and of
  // the display description, each [u32 class] then the buffer or [u16 length].
  constexpr uint8_t kSetInformation = 3, kQueryInformation = 4;
  const Bytes windowAgain = {8, 0, 0, 0};
  const Bytes lastError = {0, 0, 0, 0, 0x24, 0x01};
  const Bytes displayDescription = {37, 0, 0, 0, 0x00, 0x01};
  server::Recording cachedSession;
  cachedSession.Data(windowAgain, kSetInformation)
      .Data(lastError, kQueryInformation)
      .Data(displayDescription, kQueryInformation);
  cachedSession.Data(cached.Take())
      .Pause(50)
      .Data(server::Stream().Fill({0, 0, 0xFF}, {1, 1, 9, 9}).EndOfFrame().Take(), server::qxr_kind::kUnreliable);

  // A session whose drawing comes by the lossy path: frames cut into fragments, the last fragment of each frame sent
  // twice, on the unreliable kind.
  server::Recording lossySession;
  lossySession.Data(server::Stream().Init(init).Take());
  server::LossySender sender({.frameId = 3, .fragmentBytes = 24});
  lossySession.Data(sender.Start(), server::qxr_kind::kUnreliable);
  for (const Bytes& frame : LossyFrames()) {
    const auto payloads = sender.Send(frame);
    for (const auto& payload : payloads) lossySession.Data(payload, server::qxr_kind::kUnreliable);
    lossySession.Data(payloads.back(), server::qxr_kind::kUnreliable).Pause(20);
  }

  // Round-trip pings and a screen capture, which a version-3 INIT offers: a ping's start, its answer, and captures
  // of a rectangle inside the screen and of one across its edge.
  constexpr uint16_t kRttCapability = 37, kCaptureCapability = 47;
  server::InitParams offering = init;
  offering.version = 3;
  base::ByteWriter offered;
  offered.U8(0).U8(2).U16(4).U16(8).U16(kRttCapability).U32(0).U16(8).U16(kCaptureCapability).U32(0);
  offering.capabilities = offered.Take();
  base::ByteWriter transport;
  transport.U8(kInitiateRtt).U16(2).U16(1).U32(2).U32(1).U16(20);
  transport.U8(kRttPingResponse).U16(1).U16(2).U16(1).U32(0).U32(0);
  for (const base::Rect& rect : {base::Rect{0, 0, 100, 80}, base::Rect{300, 200, 400, 300}}) {
    transport.U8(kScreenCaptureRequest).U32(static_cast<uint32_t>(rect.left + 1)).U32(0);
    server::Stream::PutDeltaPair(transport, rect.left, rect.top);
    server::Stream::PutDeltaPair(transport, rect.right, rect.bottom);
  }
  server::Recording transportSession;
  transportSession.Data(server::Stream().Init(offering).Fill({1, 2, 3}, {0, 0, 320, 240}).EndOfFrame().Take());
  transportSession.Data(transport.Take()).Pause(30).Pause(30);

  // Every capability in a version-3 INIT.
  server::InitParams everything = init;
  everything.version = 3;
  everything.capabilities = EveryCapability();
  server::Recording capabilitySession;
  capabilitySession.Data(server::Stream().Init(everything).Fill({0, 0, 0xFF}, {4, 4, 40, 40}).EndOfFrame().Take());

  // Video frames of the sample clip, uncached, in a rectangle of their own size.
  server::Recording videoSession;
  videoSession.Data(server::Stream().Init(init).Take());
  const auto units = server::SampleVideoFrames();
  for (size_t i = 0; i < units.size() && i < kSessionVideoFrames; ++i) {
    constexpr uint8_t kStartWhole = 0xC2, kH264Format = 0x60, kNoAlpha = 0;
    base::ByteWriter frame;
    frame.U8(kStartWhole).U32(static_cast<uint32_t>(units[i].size())).U8(kH264Format).U16(16).U16(16);
    frame.U16(server::kSampleVideoWidth).U16(server::kSampleVideoHeight).U8(kNoAlpha);
    server::Stream::PutVarUInt(frame, static_cast<uint32_t>(units[i].size()));
    frame.Bytes(units[i]).U8(server::command::kEndOfFrame).U8(0);
    videoSession.Data(frame.Take());
  }

  server::Recording sample;
  const auto records = server::SampleSessionRecords();
  for (size_t i = 0; i < records.size() && i < kSampleRecords; ++i) {
    if (records[i].kind == server::qxr_kind::kPause) {
      sample.Pause(40);
    } else {
      sample.Data(records[i].bytes, records[i].kind);
    }
  }

  return seeds.WriteAlsoTraced("cached", SessionInput(0, cachedSession)) &&
         seeds.Write("cached-ignoring-errors", SessionInput(kAllIgnoreSettings, cachedSession)) &&
         seeds.Write("lossy", SessionInput(0, lossySession)) && seeds.Write("sample", SessionInput(0, sample)) &&
         seeds.Write("sample-ignoring-errors", SessionInput(kAllIgnoreSettings, sample)) &&
         seeds.Write("transport", SessionInput(0, transportSession)) &&
         seeds.Write("capabilities", SessionInput(0, capabilitySession)) &&
         seeds.WriteAlsoTraced("video", SessionInput(0, videoSession));
}

// [mode index][codec index][width - 1][height - 1][form], as the run-length fuzzer reads them.
bool WriteBitmaps(const fs::path& root) {
  const SeedDirectory seeds(root, "run_length_fuzzer");
  struct Case {
    uint32_t mode, codecIndex, codec, width, height;
  };
  const Case cases[] = {{1, 1, 1, 64, 4},  {3, 1, 1, 32, 6},  {4, 2, 2, 40, 8},  {6, 1, 1, 30, 5},
                        {6, 2, 2, 30, 5},  {7, 1, 1, 20, 6},  {7, 2, 2, 20, 6},  {7, 3, 8, 24, 8},
                        {8, 1, 1, 16, 16}, {8, 2, 2, 16, 16}, {8, 3, 8, 48, 12}, {8, 0, 0, 4, 4}};
  constexpr uint8_t kFormAsSent = 0, kFormRoundTrip = 1;
  int written = 0;
  for (const Case& c : cases) {
    const Bytes rows = Picture(c.mode, c.width, c.height);
    const Bytes data = server::EncodeBitmap(rows, {c.mode, c.width, c.height}, c.codec);
    const Bytes header = {uint8_t(c.mode - 1), uint8_t(c.codecIndex), uint8_t(c.width - 1), uint8_t(c.height - 1)};
    Bytes sent = header, picture = header;
    sent.push_back(kFormAsSent);
    sent.insert(sent.end(), data.begin(), data.end());
    picture.push_back(kFormRoundTrip);
    picture.insert(picture.end(), rows.begin(), rows.end());
    const std::string name = std::to_string(c.mode) + "-" + std::to_string(c.codec);
    written += seeds.Write(name, sent) && seeds.Write(name + "-round-trip", picture);
  }
  return written == static_cast<int>(std::size(cases));
}

// The LZ fuzzer's forms: a static block against the fuzzer's trained history, adaptive blocks, and text to code.
bool WriteLzBlocks(const fs::path& root) {
  using namespace ovn::gfx;
  const SeedDirectory seeds(root, "lz_fuzzer");
  constexpr uint8_t kStaticBlock = 0, kAdaptiveBlocks = 1, kStaticRoundTrip = 2, kAdaptiveRoundTrip = 3;
  // The fuzzer's history and context parameters.
  Bytes history(3000);
  for (size_t i = 0; i < history.size(); ++i)
    history[i] = static_cast<uint8_t>("surface bitmap frame "[i % 21] + i / 700);
  const Bytes text = [] {
    const std::string words = "frame surface region bitmap frame frame surface cursor region bitmap ";
    std::string all;
    while (all.size() < 1200) all += words;
    return Bytes(all.begin(), all.end());
  }();

  const LzCodecHandle trained = LzCodecOpen(true, 0x10000, 0x4000, 0x4000, 2, 0x40);
  uint32_t consumed = 0;
  if (!trained || LzEncode(trained.get(), history, nullptr, 0, &consumed, nullptr) != 0) return false;
  const Bytes block = server::LzEncodeStaticBlock(*trained, text);
  base::ByteWriter staticInput;
  staticInput.U8(kStaticBlock).U16(static_cast<uint16_t>(text.size())).Bytes(block);

  const LzCodecHandle encoder = LzCodecCreate(false, 0x10000, 0x4000, 0x4000, 2, 0x40);
  base::ByteWriter adaptiveInput;
  adaptiveInput.U8(kAdaptiveBlocks);
  for (int round = 0; round < 3 && encoder; ++round) {
    Bytes stream(text.size() * 2 + 64);
    const int32_t coded =
        LzEncode(encoder.get(), text, stream.data(), static_cast<uint32_t>(stream.size()), &consumed, nullptr);
    if (coded <= 0) return false;
    adaptiveInput.U16(static_cast<uint16_t>(consumed)).U16(static_cast<uint16_t>(coded));
    adaptiveInput.Bytes(std::span(stream).first(static_cast<size_t>(coded)));
  }

  Bytes staticText{kStaticRoundTrip}, adaptiveText{kAdaptiveRoundTrip};
  staticText.insert(staticText.end(), text.begin(), text.end());
  adaptiveText.insert(adaptiveText.end(), text.begin(), text.end());
  return seeds.Write("static", staticInput.Data()) && seeds.Write("adaptive", adaptiveInput.Data()) &&
         seeds.Write("static-round-trip", staticText) && seeds.Write("adaptive-round-trip", adaptiveText);
}

bool WriteCapabilities(const fs::path& root) {
  const SeedDirectory seeds(root, "capability_fuzzer");
  return seeds.Write("every-id", EveryCapability());
}

// The lossy fuzzer's records [u8 kind][u16 length][bytes]: a payload without its command byte (kind 0 reliable,
// 1 unreliable), a pause of [u8] milliseconds (2).
class LossyInput {
 public:
  LossyInput() : bytes_{0} {}
  LossyInput& Payload(std::span<const uint8_t> command, bool unreliable = false) {
    return Record(unreliable ? 1 : 0, command.subspan(1));
  }
  LossyInput& Pause(uint8_t milliseconds) {
    const uint8_t pause[] = {milliseconds};
    return Record(2, pause);
  }
  const Bytes& Data() const { return bytes_; }

 private:
  LossyInput& Record(uint8_t kind, std::span<const uint8_t> bytes) {
    base::ByteWriter record;
    record.U8(kind).U16(static_cast<uint16_t>(bytes.size())).Bytes(bytes);
    bytes_.insert(bytes_.end(), record.Data().begin(), record.Data().end());
    return *this;
  }
  Bytes bytes_;
};

bool WriteLossy(const fs::path& root) {
  const SeedDirectory seeds(root, "lossy_fuzzer");
  const std::vector<Bytes> frames = LossyFrames();

  // In order, each frame in several fragments.
  LossyInput inOrder;
  server::LossySender plain({.frameId = 5, .fragmentBytes = 20});
  inOrder.Payload(plain.Start());
  for (const Bytes& frame : frames)
    for (const auto& payload : plain.Send(frame)) inOrder.Payload(payload);
  inOrder.Pause(30);

  // Compressed frames, their fragments reversed and each frame's first fragment lost until the tick has asked for
  // it, then repeated.
  LossyInput reordered;
  server::LossySender compressed({.frameId = 9, .fragmentBytes = 8, .compressed = true});
  reordered.Payload(compressed.Start(), true);
  std::vector<server::LossySender::Payload> lost;
  for (const Bytes& frame : frames) {
    const auto payloads = compressed.Send(frame);
    for (size_t i = payloads.size(); i-- > 1;) reordered.Payload(payloads[i], true);
    lost.push_back(payloads.front());
  }
  reordered.Pause(60).Pause(120);
  for (const auto& payload : lost) reordered.Payload(payload, true).Payload(payload, true);
  reordered.Pause(20);

  // A frame whose announcement never came: taken only when its fragments say any frame id will do.
  LossyInput unannounced;
  server::LossySender late({.frameId = 2, .fragmentBytes = 200});
  for (const Bytes& frame : frames)
    for (const auto& payload : late.Send(frame)) unannounced.Payload(payload);

  return seeds.WriteAlsoTraced("in-order", inOrder.Data()) && seeds.Write("compressed-reordered", reordered.Data()) &&
         seeds.Write("unannounced", unannounced.Data());
}

// The video fuzzer's records: an uncached frame (0) [u8 unit][u8 command][u8 format][u16 x, y, width, height]
// [u8 pieces] and the command's further operands, alpha flags last; a context's creation block (1); a context's update
// (2) [u8 unit] and the update header.
class VideoInput {
 public:
  static constexpr uint8_t kWhole = 0, kRegions = 1, kExtended = 2;
  static constexpr uint8_t kH264Format = 0x60;
  // The alpha flags that the client's capabilities make the server send behind the regions.
  static constexpr uint8_t kNoAlpha = 0;

  VideoInput() : bytes_{0} {}
  VideoInput& Frame(uint8_t unit, uint8_t command, base::Rect rect, uint8_t pieces = 1,
                    std::span<const uint8_t> operands = {}, uint8_t format = kH264Format) {
    base::ByteWriter frame;
    frame.U8(unit).U8(command).U8(format).U16(uint16_t(rect.left)).U16(uint16_t(rect.top));
    frame.U16(uint16_t(rect.Width())).U16(uint16_t(rect.Height())).U8(pieces).Bytes(operands).U8(kNoAlpha);
    return Record(0, frame.Data());
  }
  VideoInput& CreateContext(uint8_t id, uint16_t flags, base::Rect rect) {
    constexpr uint8_t kH264 = 6, kBaseFormat = 0, kFecMode = 1;
    base::ByteWriter block;
    block.U8(id).U8(kFecMode).U16(flags).U8(kH264).U8(kBaseFormat).U16(uint16_t(rect.left)).U16(uint16_t(rect.top));
    block.U16(uint16_t(rect.Width())).U16(uint16_t(rect.Height()));
    return Record(1, block.Data());
  }
  VideoInput& Update(uint8_t unit, uint8_t id, uint8_t flags, uint16_t sequence, uint16_t frameId, uint16_t reference) {
    base::ByteWriter update;
    update.U8(unit).U8(id).U8(flags).U16(sequence).U16(frameId).U16(reference);
    return Record(2, update.Data());
  }
  const Bytes& Data() const { return bytes_; }

 private:
  VideoInput& Record(uint8_t kind, std::span<const uint8_t> bytes) {
    base::ByteWriter record;
    record.U8(kind).U16(static_cast<uint16_t>(bytes.size())).Bytes(bytes);
    bytes_.insert(bytes_.end(), record.Data().begin(), record.Data().end());
    return *this;
  }
  Bytes bytes_;
};

// Regions operands: [u32 extra] for the extended start, [u16 count] then count x (left, top, right, bottom).
Bytes Regions(bool extended, std::initializer_list<std::array<uint16_t, 4>> regions, uint32_t extra = 0,
              uint16_t countFlags = 0) {
  base::ByteWriter out;
  if (extended) out.U32(extra);
  out.U16(static_cast<uint16_t>(regions.size() | countFlags));
  for (const auto& region : regions)
    for (const uint16_t edge : region) out.U16(edge);
  return out.Take();
}

bool WriteVideo(const fs::path& root) {
  const SeedDirectory seeds(root, "video_fuzzer");
  constexpr base::Rect kPicture{8, 8, 168, 104};  // the clip's own size
  constexpr uint8_t kFrames = 6;

  VideoInput whole;
  for (uint8_t unit = 0; unit < kFrames; ++unit) whole.Frame(unit, VideoInput::kWhole, kPicture, unit % 3 + 1);

  VideoInput regions;
  const Bytes two = Regions(false, {{0, 0, 64, 32}, {100, 40, 160, 96}});
  const Bytes three = Regions(true, {{16, 16, 48, 48}, {0, 80, 200, 120}, {150, 0, 170, 10}});
  for (uint8_t unit = 0; unit < kFrames; ++unit)
    regions.Frame(unit, unit % 2 ? VideoInput::kExtended : VideoInput::kRegions, kPicture, 1, unit % 2 ? three : two);

  // Rectangles smaller and larger than the pictures, and one cut by the screen's edge.
  VideoInput mismatched;
  mismatched.Frame(0, VideoInput::kWhole, {0, 0, 64, 32}).Frame(1, VideoInput::kWhole, {0, 0, 64, 32});
  mismatched.Frame(0, VideoInput::kWhole, {10, 10, 330, 210}).Frame(1, VideoInput::kWhole, {10, 10, 330, 210});
  mismatched.Frame(0, VideoInput::kWhole, {250, 200, 410, 296}).Frame(1, VideoInput::kWhole, {250, 200, 410, 296});

  // A context: a reference, dependents, a dependent whose reference is missing, then the context's deletion.
  constexpr uint8_t kReference = 0x01, kDependent = 0x00, kDelete = 0x01, kAcknowledge = 0x02;
  VideoInput contexts;
  contexts.CreateContext(1, kAcknowledge, kPicture).Update(0, 1, kReference, 1, 1, 1);
  for (uint8_t unit = 1; unit < kFrames; ++unit) contexts.Update(unit, 1, kDependent, unit + 1, unit + 1, 1);
  contexts.Update(2, 1, kDependent, 9, 9, 7).CreateContext(2, 0, {0, 0, 32, 32}).Update(0, 2, kReference, 10, 10, 10);
  contexts.CreateContext(1, kDelete, kPicture).Update(3, 1, kDependent, 11, 11, 10);

  // The extra word of the extended start: each richer colour format, the doubled scale, and the context's deletion;
  // the count word's flag that asks for the whole picture; and the other video codecs, which these pictures fail.
  constexpr uint32_t kScaleDouble = 3u << 28, kDeleteContext = 0x10;
  constexpr uint16_t kWholePicture = 0x8000;
  constexpr uint8_t kH265Format = 0x70, kAv1Format = 0x90;
  VideoInput extras;
  for (const uint32_t extra : {7u, 8u, 9u, 10u, kScaleDouble, kScaleDouble | 9u, kDeleteContext}) {
    const Bytes operands = Regions(true, {{0, 0, 160, 96}}, extra);
    extras.Frame(0, VideoInput::kExtended, kPicture, 1, operands)
        .Frame(1, VideoInput::kExtended, kPicture, 2, operands);
  }
  extras.Frame(2, VideoInput::kRegions, kPicture, 1, Regions(false, {{0, 0, 8, 8}}, 0, kWholePicture));
  for (const uint8_t format : {kH265Format, kAv1Format}) {
    for (const uint32_t extra : {0u, 9u, 10u})
      extras.Frame(0, VideoInput::kExtended, {0, 100, 160, 196}, 1, Regions(true, {{0, 0, 160, 96}}, extra), format);
  }

  return seeds.WriteAlsoTraced("whole", whole.Data()) && seeds.Write("regions", regions.Data()) &&
         seeds.Write("extras", extras.Data()) && seeds.Write("mismatched", mismatched.Data()) &&
         seeds.WriteAlsoTraced("contexts", contexts.Data());
}

// The set-information fuzzer's records: set-information (0) [u8 class][buffer], query-information (1)
// [u8 class][u16 length], channel data (2).
class SetInformationInput {
 public:
  SetInformationInput() : bytes_{0} {}
  SetInformationInput& Set(uint8_t informationClass, Bytes buffer) {
    buffer.insert(buffer.begin(), informationClass);
    return Record(0, buffer);
  }
  SetInformationInput& Query(uint8_t informationClass, uint16_t length) {
    base::ByteWriter query;
    query.U8(informationClass).U16(length);
    return Record(1, query.Data());
  }
  SetInformationInput& Data(std::span<const uint8_t> bytes) { return Record(2, bytes); }
  const Bytes& Data() const { return bytes_; }

 private:
  SetInformationInput& Record(uint8_t kind, std::span<const uint8_t> bytes) {
    base::ByteWriter record;
    record.U8(kind).U16(static_cast<uint16_t>(bytes.size())).Bytes(bytes);
    bytes_.insert(bytes_.end(), record.Data().begin(), record.Data().end());
    return *this;
  }
  Bytes bytes_;
};

bool WriteSetInformation(const fs::path& root) {
  const SeedDirectory seeds(root, "set_information_fuzzer");
  const auto words = [](std::initializer_list<uint32_t> values) {
    base::ByteWriter out;
    for (const uint32_t value : values) out.U32(value);
    return out.Take();
  };
  constexpr uint8_t kSessionWindow = 8, kSessionMode = 35, kEventCallback = 41, kDecodeRingExtra = 42, kDim = 67,
                    kPaint = 68, kGraphParam = 69, kSeamlessInfo = 70, kSeamlessMode = 71, kRenderSurface = 77;
  constexpr uint32_t kAdd = 1, kRemove = 3;

  // Every class with the length that it asks for.
  SetInformationInput every;
  every.Set(kSessionWindow, {}).Set(kSessionMode, words({0, 2})).Set(kEventCallback, words({0, 0, 7, 0}));
  every.Set(kDecodeRingExtra, words({4096})).Set(kDim, words({1, 40})).Set(kPaint, words({1, 0, 0, 0}));
  every.Set(kGraphParam, Bytes(56, 1)).Set(kSeamlessInfo, words({0x100, 0})).Set(kSeamlessMode, words({1}));
  every.Set(kRenderSurface, words({kAdd, 0, 0x42, 0, 1, 0})).Set(kRenderSurface, words({kRemove, 0, 0x42, 0, 1, 0}));
  every.Query(0, 0x124).Query(37, 0x100);

  // Render windows for surfaces that come and go between the calls.
  SetInformationInput surfaces;
  surfaces.Set(kRenderSurface, words({kAdd, 0, 0x51, 0, 2, 0}));
  surfaces.Data(server::Stream().DeleteSurface(2).EndOfFrame().Take());
  surfaces.Set(kRenderSurface, words({kRemove, 0, 0x51, 0, 2, 0})).Set(kPaint, words({2, 0, 0, 0}));
  surfaces.Data(server::Stream().CreateSurface(2, {8, 8}).EndOfFrame().Take());
  surfaces.Set(kRenderSurface, words({kAdd, 0, 0x51, 0, 2, 0})).Set(kDecodeRingExtra, words({0}));

  // Lengths one short and one long.
  SetInformationInput lengths;
  for (const uint8_t informationClass : {kDim, kPaint, kGraphParam, kSeamlessInfo, kSeamlessMode, kRenderSurface}) {
    lengths.Set(informationClass, Bytes(3, 0)).Set(informationClass, Bytes(57, 0));
  }

  return seeds.WriteAlsoTraced("every-class", every.Data()) && seeds.Write("surfaces", surfaces.Data()) &&
         seeds.Write("lengths", lengths.Data());
}

// The shared-surface fuzzer's forms: [u8 side] then a message [u16 id][arguments] (side 0 to the server, 1 to a
// reader), or a block's readable part [u32 version][record] (side 2).
bool WriteSurfaceMessages(const fs::path& root) {
  using namespace gbuffer;
  const SeedDirectory seeds(root, "surface_message_fuzzer");
  constexpr uint8_t kToServer = 0, kToReader = 1, kRecordBlock = 2;
  const auto message = [](uint8_t side, const Command& command) {
    Bytes bytes{side};
    const Bytes serialized = command.SerializeCommand();
    bytes.insert(bytes.end(), serialized.begin(), serialized.end());
    return bytes;
  };
  const auto block = [](uint32_t version, const Serializer& record) {
    base::ByteWriter out;
    out.U8(kRecordBlock).U32(version).Bytes(record.Serialize());
    return out.Take();
  };
  const base::Rect region{0, 0, 64, 48};
  const ConnectV4Data connect(7, 1, "reader-queue", "capture.exe", "token", 1, 3);
  CreateSurfaceV3RequestData create;
  create.clientId = 7;
  create.contextId = 1;
  create.surfaceId = 2;
  create.region = region;
  create.segmentName = "segment-2";
  create.objectName = "object-2";
  create.regionId = 9;
  DestroySurfaceV2RequestData destroy;
  destroy.surfaceId = 2;
  destroy.region = region;
  SurfaceV3ResponseData response;
  response.surfaceId = 2;
  response.region = region;
  response.status = 1;
  response.regionId = 9;
  SurfaceSubscriptionV3Request subscribe;
  subscribe.clientId = 7;
  subscribe.contextId = 1;
  subscribe.surfaceId = 2;
  subscribe.region = region;
  subscribe.subscribe = 1;
  subscribe.regionId = 9;
  SurfaceSubscriptionV3Response subscribed;
  static_cast<SurfaceSubscriptionV2Request&>(subscribed) = subscribe;
  subscribed.regionId = subscribe.regionId;
  subscribed.status = 1;
  const auto surfaceBlock = [](const Serializer& record, SurfaceMessageType type, uint32_t size) {
    return MakeSurfaceExData(record, kObjectVersion4, type, size).value_or(SurfaceExData{});
  };

  const std::pair<std::string, Bytes> written[] = {
      {"connect",
       message(kToServer, ConnectCommand(nullptr, 7u, 1u, std::string("reader-queue"), std::string("token")))},
      {"connect-v3", message(kToServer, ConnectV3Command(nullptr, 7u, 1u, std::string("reader-queue"),
                                                         std::string("capture.exe"), std::string("token")))},
      {"connect-ex",
       message(kToServer,
               ConnectExCommand(nullptr, MakeConnectExData(connect, kConnectVersion3).value_or(ConnectExData{})))},
      {"disconnect", message(kToServer, DisconnectCommand(nullptr, 7u, 1u))},
      {"create-response", message(kToServer, CreateSurfaceResponseCommand(nullptr, 2u, true))},
      {"create-ex-response",
       message(kToServer, CreateSurfaceExResponseCommand(
                              nullptr, surfaceBlock(response, SurfaceMessageType::kCreateResponse, 0)))},
      {"subscribe",
       message(kToServer, SubscribeSurfaceRequestCommand(
                              nullptr, surfaceBlock(subscribe, SurfaceMessageType::kSubscriptionRequest, 0)))},
      {"connect-response", message(kToReader, ConnectResponseCommand(nullptr, 1u, std::string("ok")))},
      {"create",
       message(kToReader, CreateSurfaceCommand(nullptr, 2u, std::string("segment-2"), std::string("object-2")))},
      {"create-ex",
       message(kToReader, CreateSurfaceExCommand(nullptr, surfaceBlock(create, SurfaceMessageType::kCreateRequest,
                                                                       kCreateSurfaceV3DataSize)))},
      {"destroy-ex",
       message(kToReader, DestroySurfaceExCommand(nullptr, surfaceBlock(destroy, SurfaceMessageType::kDestroyRequest,
                                                                        kDestroySurfaceDataSize)))},
      {"subscribe-response",
       message(kToReader, SubscribeSurfaceResponseCommand(
                              nullptr, surfaceBlock(subscribed, SurfaceMessageType::kSubscriptionResponse,
                                                    kSubscriptionV3ResponseDataSize)))},
      {"trace", message(kToReader, TraceMessageCommand(nullptr, std::string("surface 2 subscribed"), 0u))},
      {"record-connect", block(kConnectVersion3, connect)},
      {"record-create", block(kObjectVersion4, create)},
      {"record-destroy", block(kObjectVersion2, destroy)},
      {"record-response", block(kObjectVersion4, response)},
      {"record-subscribe", block(kObjectVersion3, subscribe)},
      {"record-subscribed", block(kObjectVersion4, subscribed)},
  };
  bool all = true;
  for (const auto& [name, bytes] : written) all = seeds.Write(name, bytes) && all;
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vdqx-seeds DIRECTORY\n");
    return 2;
  }
  const fs::path root = argv[1];
  const bool written = WriteSessions(root) && WriteBitmaps(root) && WriteLzBlocks(root) && WriteCapabilities(root) &&
                       WriteLossy(root) && WriteVideo(root) && WriteSetInformation(root) && WriteSurfaceMessages(root);
  if (!written) std::fprintf(stderr, "vdqx-seeds: could not write the seeds into %s\n", argv[1]);
  return written ? 0 : 1;
}
