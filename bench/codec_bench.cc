// The driver's codecs against the libraries that do the same kind of work on the same picture: the run-length
// decoders against zlib's inflate, the JPEG decoder against libjpeg-turbo alone with the same settings, and the
// capture compressor against zlib's deflate at level 1.

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "desktop_picture.h"
#include "display/codecs/capture_compressor.h"
#include "display/codecs/jpeg.h"
#include "display/codecs/run_length.h"
#include "gfx/bitmap_description.h"
#include "screen.h"
#include "server/encoders/bitmap_encoder.h"

namespace bench {
namespace {

constexpr int kJpegQuality = 85;

// Built on the first call and shared from then on. Each benchmark reaches it before its timed
// loop, so painting the picture is never part of a measurement.
const DesktopPicture& Desktop() {
  static const DesktopPicture desktop = MakeDesktopPicture(kWidth, kHeight);
  return desktop;
}

// The packed rows that a codec carries, in the colour mode it is measured in.
struct CodecPicture {
  uint32_t colorMode;
  std::vector<uint8_t> packed;
};

// The colour mode and the packing must agree, since the encoder and the decoder are both told the
// mode returned here. Codec 2 gets 2 bytes a pixel, the others the 4-byte pixels as painted.
CodecPicture PictureForCodec(uint32_t codec) {
  // Codec 2 carries 15 bits of a 16-bit pixel; codecs 1 and 8 carry 24 bits of a 32-bit one.
  if (codec == ovn::gfx::kCodecRunLengthCached) return {ovn::gfx::kColorMode16Bpp, PackedRgb15(Desktop())};
  return {ovn::gfx::kColorMode32Bpp, Desktop().pixels};
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& input, int level) {
  // compressBound gives the worst case for this input length, so compress2 can't run out of room
  // even on data that doesn't shrink.
  uLongf size = compressBound(static_cast<uLong>(input.size()));
  std::vector<uint8_t> output(size);
  if (compress2(output.data(), &size, input.data(), static_cast<uLong>(input.size()), level) != Z_OK)
    throw std::runtime_error("deflate failed");
  // compress2 has replaced the capacity in size with the length it wrote. Without the trim, the
  // labels would report the bound instead of the compressed size.
  output.resize(size);
  return output;
}

// Encodes once with the server's encoder and then times only the decoding, into one output buffer
// reused by every iteration.
void RunLength_Driver(benchmark::State& state) {
  const uint32_t codec = static_cast<uint32_t>(state.range(0));
  const CodecPicture picture = PictureForCodec(codec);
  const std::vector<uint8_t> encoded =
      server::EncodeBitmap(picture.packed, {picture.colorMode, kWidth, kHeight}, codec);
  std::vector<uint8_t> output(*ovn::gfx::ComputeDecodedBitmapSize(picture.colorMode, kWidth, kHeight));
  for (auto _ : state) {
    const ovn::gfx::DecodedBitmap decoded =
        ovn::gfx::Qx2DecodeRle(encoded, picture.colorMode, kWidth, kHeight, codec, output);
    // Both the result and its status must be good, or a partial decode would be timed as a full
    // one. SkipWithError doesn't leave the loop by itself, hence the break.
    if (!decoded || decoded.status != ovn::gfx::CodecStatus::kOk) {
      state.SkipWithError("the picture did not decode");
      break;
    }
    benchmark::DoNotOptimize(decoded.pixels);
  }
  state.SetLabel(std::to_string(encoded.size()) + " bytes coded");
  // Counts the decoded bytes, not the coded ones. The yardstick counts the same picture size, so
  // the two rates compare directly although their inputs differ in length.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(picture.packed.size()));
}

// The argument only selects the packing here, so 1 and 8 inflate the same 32-bit data and 2
// inflates the 15-bit data.
void RunLength_Yardstick(benchmark::State& state) {
  const CodecPicture picture = PictureForCodec(static_cast<uint32_t>(state.range(0)));
  const std::vector<uint8_t> deflated = Deflate(picture.packed, Z_DEFAULT_COMPRESSION);
  std::vector<uint8_t> output(picture.packed.size());
  for (auto _ : state) {
    // uncompress reads size as the room available and overwrites it with the length produced, so
    // it is set afresh for each call.
    uLongf size = static_cast<uLongf>(output.size());
    if (uncompress(output.data(), &size, deflated.data(), static_cast<uLong>(deflated.size())) != Z_OK) {
      state.SkipWithError("inflate failed");
      break;
    }
    benchmark::DoNotOptimize(output.data());
  }
  state.SetLabel(std::to_string(deflated.size()) + " bytes deflated");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(picture.packed.size()));
}

// Compresses the picture with libjpeg-turbo, so that both JPEG benchmarks decode identical bytes.
// The standard error manager ends the process on a fatal error, which is why no call's result is
// checked.
std::vector<uint8_t> JpegOfDesktop() {
  const std::vector<uint8_t> rgb = PackedRgb24(Desktop());
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 the library allocates the output itself and enlarges it as
  // needed. The buffer then belongs to this function.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = kWidth;
  info.image_height = kHeight;
  info.input_components = 3;
  // The packed rows hold blue first, and this libjpeg-turbo extension takes them without swapping.
  // It has to be set before jpeg_set_defaults, which derives the file's colour space from it.
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  // Comes after jpeg_set_defaults, which would otherwise put the default quality back.
  jpeg_set_quality(&info, kJpegQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the row.
    // The cast is there because JSAMPROW isn't const; the compressor only reads the row.
    JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t{info.next_scanline} * kWidth * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Flushes the last data and stores the final buffer and size, so the copy below can't be made
  // earlier.
  jpeg_finish_compress(&info);
  std::vector<uint8_t> jpeg(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  // jpeg_destroy_compress doesn't release the memory destination's buffer; it came from malloc and
  // is freed here.
  std::free(buffer);
  return jpeg;
}

void Jpeg_Driver(benchmark::State& state) {
  const std::vector<uint8_t> jpeg = JpegOfDesktop();
  std::vector<uint8_t> output(ovn::gfx::JpegOutputSize(ovn::gfx::kColorMode32Bpp, kWidth, kHeight));
  for (auto _ : state) {
    const ovn::gfx::DecodedBitmap decoded =
        ovn::gfx::Qx2DecodeJpeg(jpeg, ovn::gfx::kColorMode32Bpp, kWidth, kHeight, output);
    if (!decoded) {
      state.SkipWithError("the JPEG did not decode");
      break;
    }
    benchmark::DoNotOptimize(decoded.pixels);
  }
  state.SetItemsProcessed(state.iterations());
}

// libjpeg-turbo by itself, with the settings the driver uses, into rows of the same layout.
void Jpeg_Yardstick(benchmark::State& state) {
  const std::vector<uint8_t> jpeg = JpegOfDesktop();
  std::vector<uint8_t> output(size_t{kWidth} * kHeight * 4);
  for (auto _ : state) {
    // Creating and destroying the decompressor is inside the timing, so each iteration covers a
    // whole decode from header to last row.
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header fills in default output settings, so these overrides must follow it, and
    // they must precede jpeg_start_decompress, which fixes them for the picture.
    info.out_color_space = JCS_EXT_BGRA;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    // Dithering and the two-pass choice matter only when colours are quantized to a palette, which
    // is off by default, so these two lines leave the pixels unchanged.
    info.dither_mode = JDITHER_ORDERED;
    info.two_pass_quantize = FALSE;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = &output[size_t{info.output_scanline} * kWidth * 4];
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(output.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void CaptureCompression_Driver(benchmark::State& state) {
  const std::vector<uint8_t> strip = PackedRgb24(Desktop());
  std::vector<uint8_t> lowBits;
  // Twice the input leaves room for output that grows. Like lowBits, the buffer lives outside the
  // loop and is handed to every call again.
  std::vector<uint8_t> output(strip.size() * 2);
  uint32_t written = 0;
  for (auto _ : state) {
    written = ovn::gfx::LzCompressCapture(lowBits, strip, kWidth * 3, output);
    // A result of 0 bytes is treated as failure, not as an empty capture.
    if (written == 0) {
      state.SkipWithError("the capture did not compress");
      break;
    }
    benchmark::DoNotOptimize(output.data());
  }
  state.SetLabel(std::to_string(written) + " bytes out");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(strip.size()));
}

void CaptureCompression_Yardstick(benchmark::State& state) {
  const std::vector<uint8_t> strip = PackedRgb24(Desktop());
  size_t written = 0;
  for (auto _ : state) {
    // The time includes allocating and zeroing Deflate's worst-case output vector as well as the
    // compression at level 1.
    const std::vector<uint8_t> deflated = Deflate(strip, 1);
    written = deflated.size();
    benchmark::DoNotOptimize(deflated.data());
  }
  state.SetLabel(std::to_string(written) + " bytes out");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(strip.size()));
}

// The argument is the codec number that state.range(0) returns. Keep the lists of driver and
// yardstick equal, so that each driver result has its counterpart.
BENCHMARK(RunLength_Driver)->Arg(1)->Arg(2)->Arg(8);
BENCHMARK(RunLength_Yardstick)->Arg(1)->Arg(2)->Arg(8);
BENCHMARK(Jpeg_Driver);
BENCHMARK(Jpeg_Yardstick);
BENCHMARK(CaptureCompression_Driver);
BENCHMARK(CaptureCompression_Yardstick);

}  // namespace
}  // namespace bench

BENCHMARK_MAIN();
