#pragma once
// A session past INIT at 24-bit colour whose display draws on the software renderer into a window that the test
// reads, and helpers that put bitmaps into its cache.

#include <gtest/gtest.h>

#include <vector>

#include "display/gfx_display.h"
#include "gfx/gfx_render.h"
#include "gfx/shared_gfx.h"
#include "gfx/window.h"
#include "protocol/commands/init_command.h"
#include "protocol/images/bitmap_receive.h"
#include "protocol_fixture.h"
#include "recording_window.h"

namespace images_test {

using protocol_test::Bytes;
using protocol_test::StreamBuilder;

// The bytes of a cached bitmap object: kind 1, format, size pair (width - 1, height - 1 in one byte), data.
inline Bytes BitmapObject(uint8_t colorCode, uint8_t codec, uint32_t width, uint32_t height, const Bytes& data) {
  Bytes object = {1, uint8_t(codec << 4 | colorCode), uint8_t((height - 1) << 3 | (width - 1))};
  object.insert(object.end(), data.begin(), data.end());
  return object;
}

class ImagesTest : public protocol_test::ProtocolTest {
 protected:
  static constexpr uint8_t kColorCode24 = 5;
  static constexpr uint8_t kColorCode1 = 1;

  void SetUp() override {
    ASSERT_TRUE(Dispatch(StreamBuilder().Init().Take()));
    ASSERT_NE(session->display, nullptr);
    ovn::gfx::RendererParams params;
    params.window = window.Handle();
    params.width = 16;
    params.height = 8;
    ASSERT_TRUE(session->display->Initialize(ovn::gfx::make_shared_gfx(GfxInitRenderer(&params))));
  }
  void TearDown() override { Qx2Stop(*session); }

  // CACHE_NEW_OBJECT with the object's bytes.
  static StreamBuilder& NewObject(StreamBuilder& b, const Bytes& object) {
    return b.Command(0xA6).Var(uint32_t(object.size())).Raw(object);
  }
  // BITBLT of a cached bitmap with source copy to (x, y) from the last point (0, 0).
  static StreamBuilder& Blit(StreamBuilder& b, uint16_t handle, int32_t dx, int32_t dy) {
    return b.Command(0xA3).U8(0xCC).U8(0).U16(handle).Delta(dx, dy);
  }

  // A stream over a u16 handle, for the readers that take one.
  QxCommandStream HandleStream(const Bytes& bytes) {
    QxCommandStream stream;
    stream.reader = base::ByteReader(bytes.data(), bytes.size());
    stream.session = session.get();
    return stream;
  }

  gfxtest::RecordingWindow window;
};

}  // namespace images_test
