/*
 * Supplies the decoder tests with encoded input and the pictures to expect from it. A fixture's
 * name selects its files: the stream is cut into packets by libavformat, while the reference
 * pictures lie back to back in raw files and are found by size times index. That size is computed
 * from the fixture's dimensions, chroma shifts and depth, so a wrong table entry shifts every
 * later picture. Files are read again on each call, and failures to open them are thrown as
 * exceptions.
 */
#include "stream_fixture.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

extern "C" {
#include <libavformat/avformat.h>
}

namespace videotest {
namespace {

std::string PathOf(const Fixture& fixture, const char* extension) {
  return std::string(VDQX_VIDEO_FIXTURES) + "/" + fixture.name + extension;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("no fixture " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Chroma sizes round up, so an odd edge still has a sample. For 90 x 50 at 4:2:0 that is 4500 + 2
// * 45 * 25 = 6750 bytes; samples deeper than 8 bits take two bytes each.
size_t PlanesBytes(const Fixture& f) {
  const size_t sample = f.bitDepth > 8 ? 2 : 1;
  const size_t chromaWidth = (f.width + (1u << f.chromaShiftX) - 1) >> f.chromaShiftX;
  const size_t chromaHeight = (f.height + (1u << f.chromaShiftY) - 1) >> f.chromaShiftY;
  return sample * (size_t(f.width) * f.height + 2 * chromaWidth * chromaHeight);
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& all, size_t bytes, size_t index) {
  // A picture that ends exactly at the end of the file passes, so the last one can be read.
  if ((index + 1) * bytes > all.size()) throw std::runtime_error("no such picture");
  return {all.begin() + index * bytes, all.begin() + (index + 1) * bytes};
}

}  // namespace

const std::vector<Fixture>& AllFixtures() {
  // The numbers are width, height, the two chroma shifts and the bit depth. The name is also the
  // file stem and the test name, and its prefix picks the codec. Being static, the list keeps the
  // references from FixtureNamed valid.
  static const std::vector<Fixture> fixtures = {
      {"h264_420", 96, 64, 1, 1, 8},     {"h264_422", 96, 64, 1, 0, 8},     {"h264_444", 96, 64, 0, 0, 8},
      {"h264_420_10", 96, 64, 1, 1, 10}, {"h264_cropped", 90, 50, 1, 1, 8}, {"h265_420", 96, 64, 1, 1, 8},
      {"h265_422_10", 96, 64, 1, 0, 10}, {"h265_444_10", 96, 64, 0, 0, 10}, {"av1_420", 96, 64, 1, 1, 8},
      {"av1_444_10", 96, 64, 0, 0, 10},
  };
  return fixtures;
}

const Fixture& FixtureNamed(const std::string& name) {
  for (const Fixture& f : AllFixtures())
    if (f.name == name) return f;
  throw std::runtime_error("no fixture " + name);
}

std::vector<AccessUnit> ReadAccessUnits(const Fixture& fixture) {
  const std::string path = PathOf(fixture, ".stream");
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) throw std::runtime_error("cannot open " + path);
  std::vector<AccessUnit> units;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    // The bytes are copied here because av_packet_unref gives up the packet's buffer before the
    // next read.
    units.push_back({{packet->data, packet->data + packet->size}, (packet->flags & AV_PKT_FLAG_KEY) != 0});
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return units;
}

std::vector<uint8_t> ExpectedPlanes(const Fixture& fixture, size_t index) {
  return Slice(ReadFile(PathOf(fixture, ".yuv")), PlanesBytes(fixture), index);
}

std::vector<uint8_t> ExpectedBgra(const Fixture& fixture, size_t index) {
  return Slice(ReadFile(PathOf(fixture, ".bgra")), size_t(fixture.width) * fixture.height * 4, index);
}

size_t ExpectedPictureCount(const Fixture& fixture) {
  // Whole pictures only: the division drops any remainder.
  return ReadFile(PathOf(fixture, ".yuv")).size() / PlanesBytes(fixture);
}

}  // namespace videotest
