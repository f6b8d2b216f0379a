/*
 * Draws a fixed desktop scene into one Stream and cuts it into buffers of a Recording. The first
 * buffer holds the session's init, the windows, icons, title and photograph; each of the 240 that
 * follow changes only what moves and has a 40 ms pause behind it, 9.6 seconds in all. Later frames
 * draw over what earlier ones left on the screen, so the buffers have to be played in order and
 * none can be dropped.
 */
#include "server/sample_session.h"

#include <array>
#include "base/byte_writer.h"

#include "server/capability_block.h"
#include "server/encoders/bitmap_encoder.h"
#include "server/sample_video.h"
#include "server/stream.h"

namespace server {

extern const uint8_t kSamplePhoto[];
extern const size_t kSamplePhotoBytes;

namespace {

constexpr uint32_t kWidth = 1024;
constexpr uint32_t kHeight = 768;
constexpr int32_t kTaskbarHeight = 40;
constexpr int kFrames = 240;
constexpr uint32_t kFrameMs = 40;
// Any profile but 0 shares the session's surfaces with local readers; 1 asks for nothing else.
constexpr uint32_t kSharedProfile = 1;

constexpr Rgb kDesktop{0x2B, 0x57, 0x8C};
constexpr Rgb kTaskbar{0x1E, 0x1E, 0x24};
constexpr Rgb kStartButton{0x3C, 0xB3, 0x71};
constexpr Rgb kWindowFace{0xEE, 0xEE, 0xEE};
constexpr Rgb kTitleActive{0x33, 0x66, 0xCC};
constexpr Rgb kTitleIdle{0x88, 0x88, 0x99};
constexpr Rgb kTextLine{0x99, 0x99, 0x99};
constexpr Rgb kBall{0xE0, 0x40, 0x30};
constexpr Rgb kBar{0x40, 0xC0, 0x60};
constexpr Rgb kClockFace{0xF0, 0xD0, 0x40};

struct Window {
  base::Rect frame;
  Rgb title;
};

constexpr int32_t kTitleHeight = 24;
constexpr int32_t kLineStep = 18;
constexpr int32_t kLineHeight = 6;
constexpr int32_t kMargin = 12;

// The term in y shortens the line by 0 to 59 pixels, the same on each run: in the window from 520
// to 960, y = 160 takes off 1120 % 60 = 40, and the line runs from 532 to 908.
void DrawTextLine(Stream& stream, int32_t left, int32_t right, int32_t y) {
  stream.Fill(kTextLine, {left + kMargin, y, right - kMargin - (y * 7) % 60, y + kLineHeight});
}

void DrawWindow(Stream& stream, const Window& window, int32_t textBottom) {
  const base::Rect& f = window.frame;
  stream.Fill(kWindowFace, f).Fill(window.title, {f.left, f.top, f.right, f.top + kTitleHeight});
  for (int32_t y = f.top + 40; y + kLineHeight < textBottom; y += kLineStep) DrawTextLine(stream, f.left, f.right, y);
}

void DrawDesktop(Stream& stream) {
  stream.Fill(kDesktop, {0, 0, kWidth, kHeight - kTaskbarHeight})
      .Fill(kTaskbar, {0, kHeight - kTaskbarHeight, kWidth, kHeight})
      .Fill(kStartButton, {6, kHeight - kTaskbarHeight + 6, 90, kHeight - 6});
  // The text limit of 60 lies above the first possible line at y = 100, so this window stays blank
  // for the ball.
  DrawWindow(stream, {{60, 60, 460, 360}, kTitleIdle}, 60);
  DrawWindow(stream, {{520, 120, 960, 520}, kTitleActive}, 450);
}

// Desktop icons: cached bitmaps, run-length coded, each a disc of its colour on a light square.
constexpr uint32_t kIconSide = 32;
constexpr uint8_t kBitmapObject = 1;
constexpr uint32_t kColourMode24 = 7;  // what the code names: rows of blue, green, red
constexpr uint8_t kCodecRunLength = 1;
constexpr Rgb kIconColours[] = {{0xF0, 0xA0, 0x20}, {0x50, 0x90, 0xE0}, {0xC0, 0x40, 0xA0}};
constexpr int32_t kIconLeft = 16;
constexpr int32_t kIconTop = 420;
constexpr int32_t kIconStep = 48;

std::vector<uint8_t> IconObject(Rgb colour) {
  const PictureShape shape{kColourMode24, kIconSide, kIconSide};
  std::vector<uint8_t> rows;
  const int32_t centre = kIconSide / 2, radius = kIconSide / 2 - 3;
  for (int32_t y = 0; y < int32_t(kIconSide); ++y)
    for (int32_t x = 0; x < int32_t(kIconSide); ++x) {
      const bool inside = (x - centre) * (x - centre) + (y - centre) * (y - centre) <= radius * radius;
      const Rgb pixel = inside ? colour : Rgb{0xF4, 0xF4, 0xF4};
      rows.insert(rows.end(), {pixel.blue, pixel.green, pixel.red});
    }
  base::ByteWriter object;
  object.U8(kBitmapObject).U8(kCodecRunLength << 4 | colour_code::kRgb24);
  // A bitmap's sides are stored less one, here 31 and 31, while GlyphObject stores them as they
  // are.
  Stream::PutPackedPair(object, kIconSide - 1, kIconSide - 1);
  object.Bytes(EncodeBitmap(rows, shape, kCodecRunLength));
  return object.Take();
}

// Text: glyphs of eight by eight pixels, cached once and drawn by handle.
constexpr uint8_t kGlyphObject = 2;
constexpr uint32_t kGlyphSide = 8;
constexpr std::array<std::array<uint8_t, kGlyphSide>, 4> kGlyphRows = {{
    {0x00, 0x00, 0xC6, 0xC6, 0x6C, 0x6C, 0x38, 0x10},  // v
    {0x06, 0x06, 0x3E, 0x66, 0x66, 0x66, 0x3E, 0x00},  // d
    {0x00, 0x00, 0x3E, 0x66, 0x66, 0x3E, 0x06, 0x06},  // q
    {0x00, 0x00, 0xC6, 0x6C, 0x38, 0x6C, 0xC6, 0x00},  // x
}};
constexpr Rgb kTitleText{0xFF, 0xFF, 0xFF};

std::vector<uint8_t> GlyphObject(const std::array<uint8_t, kGlyphSide>& rows) {
  base::ByteWriter object;
  object.U8(kGlyphObject);
  Stream::PutPackedPair(object, kGlyphSide, kGlyphSide);
  Stream::PutDeltaPair(object, 0, 0);
  Stream::PutDeltaPair(object, kGlyphSide + 1, 0);
  object.Bytes(rows);
  return object.Take();
}

// The icons take handles 0 to 2 and the glyphs 3 to 6.
void DrawIconsAndTitle(Stream& stream) {
  uint16_t handle = 0;
  // CacheObject is given no handle, so this counter must follow the order of the calls; an object
  // cached in between would shift the later handles.
  for (const Rgb& colour : kIconColours) {
    stream.CacheObject(IconObject(colour));
    stream.CachedBitmap(handle, {kIconLeft, kIconTop + handle * kIconStep});
    ++handle;
  }
  std::array<uint16_t, kGlyphRows.size()> glyphs{};
  for (size_t i = 0; i < kGlyphRows.size(); ++i) {
    stream.CacheObject(GlyphObject(kGlyphRows[i]));
    glyphs[i] = handle++;
  }
  stream.TextColour(kTitleText);
  stream.Text({528, 128, 600, 144}, {530, 132}, glyphs);
}

// Uncached images, whole: the photograph on the desktop below the first window, and each picture of the video clip
// below the second.
constexpr uint8_t kUncachedImageWhole = 0xC2;
constexpr uint8_t kCodecJpeg = 3;
constexpr uint8_t kCodecH264 = 6;
constexpr uint8_t kCodecShift = 4;
constexpr base::Point kPhotoAt{60, 420};
constexpr base::Size kPhotoSize{240, 160};
constexpr base::Point kVideoAt{620, 560};

void DrawUncachedImage(Stream& stream, uint8_t codec, base::Point at, base::Size size, std::span<const uint8_t> bytes) {
  base::ByteWriter command;
  // The byte count is written twice, as a U32 near the front and as a variable-length number right
  // before the data. Position and size are cut to 16 bits, so they must lie between 0 and 65535.
  command.U8(kUncachedImageWhole)
      .U32(static_cast<uint32_t>(bytes.size()))
      .U8(static_cast<uint8_t>(codec << kCodecShift))
      .U16(static_cast<uint16_t>(at.x))
      .U16(static_cast<uint16_t>(at.y))
      .U16(static_cast<uint16_t>(size.width))
      .U16(static_cast<uint16_t>(size.height));
  Stream::PutVarUInt(command, static_cast<uint32_t>(bytes.size()));
  command.Bytes(bytes);
  stream.Raw(command.Data());
}

void DrawVideoFrame(Stream& stream, std::span<const uint8_t> accessUnit) {
  DrawUncachedImage(stream, kCodecH264, kVideoAt,
                    {static_cast<int32_t>(kSampleVideoWidth), static_cast<int32_t>(kSampleVideoHeight)}, accessUnit);
}

}  // namespace

std::vector<QxrRecord> SampleSessionRecords() {
  Recording recording;
  InitParams init;
  init.width = kWidth;
  init.height = kHeight;
  init.version = 3;
  init.capabilities = CapabilityBlock().Profile(kSharedProfile).EndOfFrame().Take();
  // One writer for the whole session: relative coordinates go on from buffer to buffer.
  Stream stream;
  stream.Init(init);
  DrawDesktop(stream);
  DrawIconsAndTitle(stream);
  DrawUncachedImage(stream, kCodecJpeg, kPhotoAt, kPhotoSize, {kSamplePhoto, kSamplePhotoBytes});
  recording.Data(stream.EndOfFrame().Take());

  // A ball bounces inside the first window, a progress bar fills in the second, and the clock blinks.
  const std::vector<std::span<const uint8_t>> video = SampleVideoFrames();
  const base::Rect arena{72, 100, 448, 348};
  const int32_t ball = 24;
  int32_t x = arena.left, y = arena.top, dx = 7, dy = 5;
  for (int frame = 0; frame < kFrames; ++frame) {
    // Wipes the ball at its old place before it moves. The arena starts at y = 100, below the
    // title bar that ends at 84, so the plain face colour is the right one to restore.
    stream.Fill(kWindowFace, {x, y, x + ball, y + ball});
    x += dx;
    y += dy;
    // Adding twice the turned step undoes the overshoot and moves one step back: from x = 422 the
    // ball reaches 429, its right edge 453 passes 448, and it lands on 415.
    if (x < arena.left || x + ball > arena.right) dx = -dx, x += 2 * dx;
    if (y < arena.top || y + ball > arena.bottom) dy = -dy, y += 2 * dy;
    stream.Fill(kBall, {x, y, x + ball, y + ball});
    const int32_t progress = 540 + (frame % 120) * 400 / 120;
    // At frame 119 the bar ends at 540 + 396 = 936, and at frame 120 its width is back to 0, so
    // the old bar has to be cleared first.
    if (frame % 120 == 0) stream.Fill(kWindowFace, {540, 470, 940, 500});
    stream.Fill(kBar, {540, 470, progress, 500});
    // Lit for 12 frames of 25 and hidden in the taskbar's colour for 13, which at 40 ms a frame is
    // a one-second cycle.
    stream.Fill(frame % 25 < 12 ? kClockFace : kTaskbar, {kWidth - 80, kHeight - 30, kWidth - 10, kHeight - 10});
    // Every two seconds the second window's text scrolls up by a line, and a new line comes in below.
    if (frame % 50 == 49) {
      // The copy comes before the fill, which would otherwise wipe the lowest strip before it had
      // moved up. The area ends at y = 450, clear of the bar at 470.
      stream.ScreenCopy({521, 160 + kLineStep, 959, 450}, {521, 160});
      stream.Fill(kWindowFace, {521, 450 - kLineStep, 959, 450});
      DrawTextLine(stream, 520, 960, 450 - kLineStep + 4);
    }
    // Once the clip runs out nothing else draws in its rectangle, so the last picture stays.
    if (static_cast<size_t>(frame) < video.size()) DrawVideoFrame(stream, video[frame]);
    recording.Data(stream.EndOfFrame().Take()).Pause(kFrameMs);
  }
  return recording.Take();
}

}  // namespace server
