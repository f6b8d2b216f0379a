// vdqx-seeds DIRECTORY: writes DIRECTORY/FUZZER/NAME, the inputs from which each fuzzer starts. They are what a
// server sends: sessions past INIT that fill the bitmap cache and draw from it, bitmaps in every codec, LZ blocks
// against a trained history, and capability blocks. The input forms are those that the fuzzers read.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "base/byte_writer.h"
#include "display/codecs/lz_codec.h"
#include "server/encoders/bitmap_encoder.h"
#include "server/encoders/lz_static_block.h"
#include "server/recording.h"
#include "server/sample_session.h"
#include "server/stream.h"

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

// LOSS_TOLERANT_PAYLOAD: [u64 sequence][u32 flags][u16 length, its 15 header bytes included][u32 frame id], then a
// fragment [u64 frame key][u16 fragments][u16 index][u32 frame length][u8 codec][u16 length][bytes]. The frame is
// its fragments joined: ordinary commands, here uncompressed, taken under any frame id.
constexpr uint8_t kLossTolerantPayload = 0xC3;
constexpr uint32_t kAnyFrameId = 1;
constexpr uint16_t kPayloadHeaderBytes = 15;
void LossyFrame(server::Stream& stream, uint64_t firstSequence, uint64_t key, std::span<const uint8_t> frame,
                uint16_t fragments) {
  const size_t step = (frame.size() + fragments - 1) / fragments;
  for (uint16_t index = 0; index < fragments; ++index) {
    const auto piece = frame.subspan(std::min(frame.size(), index * step))
                           .first(std::min(step, frame.size() - std::min(frame.size(), index * step)));
    base::ByteWriter body;
    body.U32(0).U64(key).U16(fragments).U16(index).U32(static_cast<uint32_t>(frame.size())).U8(0);
    body.U16(static_cast<uint16_t>(piece.size())).Bytes(piece);
    base::ByteWriter payload;
    payload.U8(kLossTolerantPayload).U64(firstSequence + index).U32(kAnyFrameId);
    payload.U16(static_cast<uint16_t>(kPayloadHeaderBytes + body.Size())).Bytes(body.Data());
    stream.Raw(payload.Data());
  }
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

  // A session whose drawing comes by the lossy path: frames cut into fragments, one of them sent twice.
  server::Stream lossy;
  lossy.Init(init);
  server::Stream frameOne, frameTwo;
  frameOne.Fill({0xFF, 0, 0}, {0, 0, 40, 40}).Fill({0, 0xFF, 0}, {20, 20, 90, 70}).EndOfFrame();
  frameTwo.ScreenCopy({0, 0, 40, 40}, {100, 10}).Fill({0, 0, 0xFF}, {5, 100, 60, 120}).EndOfFrame();
  LossyFrame(lossy, 1, 1, frameOne.Bytes(), 3);
  LossyFrame(lossy, 4, 2, frameTwo.Bytes(), 2);
  LossyFrame(lossy, 4, 2, frameTwo.Bytes(), 1);
  server::Recording lossySession;
  lossySession.Data(lossy.Take()).Pause(20);

  server::Recording sample;
  const auto records = server::SampleSessionRecords();
  for (size_t i = 0; i < records.size() && i < kSampleRecords; ++i) {
    if (records[i].kind == server::qxr_kind::kPause) {
      sample.Pause(40);
    } else {
      sample.Data(records[i].bytes, records[i].kind);
    }
  }

  return seeds.Write("cached", SessionInput(0, cachedSession)) &&
         seeds.Write("cached-ignoring-errors", SessionInput(kAllIgnoreSettings, cachedSession)) &&
         seeds.Write("lossy", SessionInput(0, lossySession)) && seeds.Write("sample", SessionInput(0, sample)) &&
         seeds.Write("sample-ignoring-errors", SessionInput(kAllIgnoreSettings, sample));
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

// Capability blocks: [u8 more][u8 entries][u16 header length], entries [u16 length][u16 id][payload].
bool WriteCapabilities(const fs::path& root) {
  const SeedDirectory seeds(root, "capability_fuzzer");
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
  return seeds.Write("every-id", blocks.Data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vdqx-seeds DIRECTORY\n");
    return 2;
  }
  const fs::path root = argv[1];
  const bool written = WriteSessions(root) && WriteBitmaps(root) && WriteLzBlocks(root) && WriteCapabilities(root);
  if (!written) std::fprintf(stderr, "vdqx-seeds: could not write the seeds into %s\n", argv[1]);
  return written ? 0 : 1;
}
