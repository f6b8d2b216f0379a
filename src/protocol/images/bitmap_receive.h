#pragma once
// Cached bitmaps: a drawing command names a cache object that holds a small header, optional alpha fields, the coded
// colour data and an optional alpha plane. Reading one decodes it into the session's decode ring, once: later uses
// find it in the decoded-bitmap index while its bytes survive there. Everything runs on the command thread.

#include <cstdint>
#include <span>

#include "display/codecs/decoded_bitmap.h"
#include "gfx/bitmap_description.h"
#include "protocol/command_stream.h"

struct QxSessionContext;

// What a parser keeps of a bitmap.
struct QxBitmap {
  ovn::gfx::BitmapDescription description;  // the parser sets its colour table
  const uint8_t* bits = nullptr;            // the decoded pixels; null when decoding failed
  uint16_t handle = 0;
  bool accessedBefore = false;  // the object had been located before
  uint32_t codec = 0;
};

// The colour mode of a header's 4-bit colour code (0 for the codes that name none).
uint32_t ColorModeOfCode(uint32_t colorCode);

// Reads the cache context and the bitmap in its object, and decodes it (through the decoded-bitmap index unless
// bypassIndex). False when the context or the header cannot be read; a failed decode is true with null bits.
bool Qx2ReceiveBitmap(QxCommandStream& stream, QxBitmap& bitmap, bool bypassIndex = false);
// Kind (1), format (colour code and codec) and size; width and height are one more than on the wire.
bool Qx2ReceiveBitmapHeader(QxCommandStream& object, ovn::gfx::BitmapDescription& description, uint32_t& codec);
// Decodes the rest of the object: alpha fields, colour data, alpha plane. The pixels, or null.
const uint8_t* Qx2ExpandBitmapIntoBuf(QxCommandStream& object, ovn::gfx::BitmapDescription& description, uint32_t codec,
                                      bool bypassIndex, bool useIndex);
// Bytes from one row to the next of a decoded bitmap: 2-byte rows for one bit a pixel, 4-byte rows otherwise.
uint32_t DecodedStride(uint32_t colorMode, uint32_t width);

// Decodes colour data into the decode ring (useRing) or the display's decode buffer.
bool Qx2DecodeFrame(QxSessionContext& session, uint32_t codec, bool useRing, std::span<const uint8_t> data,
                    ovn::gfx::BitmapDescription& description, uint8_t*& output, uint32_t& outputSize);

// Writes a run-length coded alpha plane into byte 3 of each pixel of a 32-bit picture.
bool ApplyAlphaPlane(QxSessionContext& session, std::span<const uint8_t> alpha, uint32_t width, uint32_t height,
                     uint32_t stride, uint32_t colorMode, uint8_t* pixels);

// The session's private scratch buffer, grown when size bytes do not fit; null when it cannot grow.
uint8_t* AllocDecodeSpace(QxSessionContext& session, uint32_t size, bool privateSpace = true);

// Copies the next n bytes of the stream out and consumes them; false, consuming nothing, when fewer are left.
bool AdvanceStreamChecked(QxSessionContext& session, uint8_t* destination, QxCommandStream& stream, uint32_t n);

// The JPEG decoder of the frame decoder; replaceable, so that another can be supplied.
using QxJpegDecoder = ovn::gfx::DecodedBitmap (*)(std::span<const uint8_t> data, uint32_t colorMode, uint32_t width,
                                                  uint32_t height, std::span<uint8_t> output);
QxJpegDecoder GetJpegDecoder();
void SetJpegDecoder(QxJpegDecoder decoder);
