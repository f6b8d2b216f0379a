/*
 * Parses path and gradient operands into the renderer's records and hands them to the current
 * surface. The shape of a path comes from the command itself or from a cached object, and one
 * stream pointer lets the same readers serve both. A count from the wire is held against the bytes
 * left before a vector is sized by it. A failed parse empties the vectors, and the handlers take
 * their counts from the vectors, so a rejection that is let through leaves an empty shape.
 */
#include "protocol/commands/path_commands.h"

#include "base/checked.h"
#include "protocol/cache_context.h"
#include "protocol/commands/handler_support.h"
#include "protocol/dispatcher.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

using ovn::gfx::GfxSurface;

constexpr uint8_t kOptionPresent = 0x08;
constexpr uint8_t kColourPresent = 0x10;
constexpr uint8_t kInlineData = 0x80;
constexpr uint8_t kPathObjectKind = 6;
constexpr uint8_t kPathObjectKindAlike = 7;
constexpr uint8_t kCodeDistanceMask = 0x3F;
constexpr uint8_t kHighestGradientMode = 2;
constexpr uint8_t kTriangles = 2;
constexpr uint32_t kVertexBytes = 16;

// Every segment takes at least two bytes of its source, every subpath two and every point one: a count from the
// wire is believed only that far.
constexpr uint32_t kMinSegmentBytes = 2;
constexpr uint32_t kMinSubpathBytes = 2;
constexpr uint32_t kMinPointBytes = 1;
// Three 16-bit colour values take six bytes, and the coordinates at least one more.
constexpr uint32_t kMinVertexBytes = 7;
constexpr uint32_t kMinVertexNumberBytes = 1;

bool ReadSegments(QxCommandStream& source, QxDrawPathParams& p) {
  uint16_t n = 0;
  if (!StreamReadU16(source, n)) return true;  // the data may end right after the start point
  // The wire holds the number less one: 0 means one segment and 65535 means 65536, which is why
  // the sum is made in 32 bits.
  p.count = uint32_t{n} + 1;
  if (!source.reader.CanHold(p.count, kMinSegmentBytes)) return false;
  p.segments.resize(p.count);
  for (QxPathSegment& s : p.segments)
    if (!StreamReadCoordinates(source, s.x0, s.y0) || !StreamReadCoordinates(source, s.x1, s.y1)) return false;
  return true;
}

bool ReadSubpaths(QxCommandStream& source, QxDrawPathParams& p) {
  uint8_t n = 0;
  if (!StreamReadU8(source, n)) return false;
  // Subpaths and their points are both counted less one, so there are 1 to 256 of either and an
  // empty subpath cannot be expressed.
  p.count = uint32_t{n} + 1;
  if (!source.reader.CanHold(p.count, kMinSubpathBytes)) return false;
  p.subpaths.resize(p.count);
  for (QxSubpath& subpath : p.subpaths) {
    uint8_t m = 0;
    if (!StreamReadU8(source, subpath.type) || !StreamReadU8(source, m)) return false;
    subpath.pointCount = uint32_t{m} + 1;
    if (!source.reader.CanHold(subpath.pointCount, kMinPointBytes)) return false;
    subpath.points.resize(subpath.pointCount);
    for (QxPathPoint& point : subpath.points) {
      if (!StreamReadU8(source, point.code)) return false;
      // Zero in the low six bits means that a variable-length value follows. Code 0x45 has 5 there
      // and ends with its byte, while 0x40 has 0 and brings a value; otherwise value keeps its
      // default.
      if ((point.code & kCodeDistanceMask) == 0 && !StreamReadVarUInt(source, point.value)) return false;
    }
  }
  return true;
}

}  // namespace

bool ParseDrawPath(QxCommandStream& stream, QxDrawPathParams& p) {
  if (!StreamReadU8(stream, p.flags)) return QxDataRejected(stream);
  // The colour comes before the option in the stream, although its flag is the higher bit.
  if ((p.flags & kColourPresent) && !StreamReadColor(stream, p.color)) return QxDataRejected(stream);
  if ((p.flags & kOptionPresent) && !StreamReadU8(stream, p.option)) return QxDataRejected(stream);
  if (!StreamReadCoordinates(stream, p.startX, p.startY)) return QxDataRejected(stream);

  // Declared outside the branch because source may point at it until the shape has been read.
  QxCommandStream object;
  QxCommandStream* source = &stream;
  if (!(p.flags & kInlineData)) {
    uint8_t kind = 0;
    if (!Qx2ReceiveCacheContext(stream, object) || !StreamReadU8(object, kind) ||
        (kind != kPathObjectKind && kind != kPathObjectKindAlike))
      return QxDataRejected(stream);
    // The object is a stream of its own with its own last point, so the start point read from the
    // command is carried over for its coordinates to continue from.
    object.SetLastPoint({p.startX, p.startY});
    source = &object;
  }

  // Stays false for a kind other than segments and subpaths, so such a path ends as a rejection.
  bool read = false;
  switch (p.Kind()) {
    case QxDrawPathParams::kSegments:
      read = ReadSegments(*source, p);
      break;
    case QxDrawPathParams::kSubpaths:
      read = ReadSubpaths(*source, p);
      break;
    default:
      break;
  }
  if (read) return true;
  p.count = 0;
  p.segments = {};
  p.subpaths = {};
  return QxDataRejected(stream);
}

bool ParseGradientFill(QxCommandStream& stream, QxGradientFillParams& p) {
  // Clears the whole record, so that a rejection that is let through leaves no half-read vertices
  // or mesh for the handler.
  auto reject = [&] {
    p = {};
    return QxDataRejected(stream);
  };
  uint32_t ignored = 0;
  if (!StreamReadVarUInt(stream, ignored) || !StreamReadU8(stream, p.mode) || p.mode > kHighestGradientMode ||
      !StreamReadVarUInt(stream, p.vertexCount))
    return reject();
  // The product itself is not used, only whether it fits: 0x10000000 vertices of 16 bytes would
  // already need more than 32 bits. After that the stream must still hold seven bytes for each
  // vertex.
  if (!base::CheckedMul(p.vertexCount, kVertexBytes) || !stream.reader.CanHold(p.vertexCount, kMinVertexBytes)) {
    DVQ_TRACE(DVQ_ERROR, "ParseGradientFill: %u vertices refused", p.vertexCount);
    return reject();
  }
  p.vertices.resize(p.vertexCount);
  for (QxGradientVertex& v : p.vertices)
    if (!StreamReadCoordinates(stream, v.x, v.y) || !StreamReadU16(stream, v.red) || !StreamReadU16(stream, v.green) ||
        !StreamReadU16(stream, v.blue))
      return reject();

  if (!StreamReadVarUInt(stream, p.meshCount)) return reject();
  // Ten elements take 30 vertex numbers in triangle mode and 20 in the other modes.
  const uint32_t perElement = p.mode == kTriangles ? 3 : 2;
  const auto numbers = base::CheckedMul(p.meshCount, perElement);
  if (!numbers || !base::CheckedMul(*numbers, 4u) || !stream.reader.CanHold(*numbers, kMinVertexNumberBytes)) {
    DVQ_TRACE(DVQ_ERROR, "ParseGradientFill: %u mesh elements refused", p.meshCount);
    return reject();
  }
  p.mesh.resize(*numbers);
  for (uint32_t& number : p.mesh)
    if (!StreamReadVarUInt(stream, number)) return reject();
  return true;
}

uint32_t Qx2CmdDrawPath(QxSessionContext& session, QxDrawPathParams& p) {
  // The path holds pointers only, into p and, for subpaths, into the local array of views, so both
  // must outlive the DrawPath call below.
  ovn::gfx::GfxPath path{p.flags, p.color, p.option, p.startX, p.startY, p.count};
  // Subpaths keep their points in arrays of their own; the renderer gets a view of each.
  std::vector<ovn::gfx::GfxSubpath> subpaths;
  switch (p.Kind()) {
    case QxDrawPathParams::kSegments:
      path.count = static_cast<uint32_t>(p.segments.size());
      path.segments = p.segments.data();
      break;
    case QxDrawPathParams::kSubpaths:
      subpaths.reserve(p.subpaths.size());
      for (const QxSubpath& s : p.subpaths)
        subpaths.push_back({s.type, static_cast<uint32_t>(s.points.size()), s.points.data()});
      path.count = static_cast<uint32_t>(subpaths.size());
      path.subpaths = subpaths.data();
      break;
    default:
      path.count = 0;
      break;
  }
  return ForSurface<&GfxSurface::DrawPath>(session, "Qx2CmdDrawPath", &path).HandlerStatus();
}

uint32_t Qx2CmdGradientFill(QxSessionContext& session, QxGradientFillParams& p) {
  const uint32_t perElement = p.mode == kTriangles ? 3 : 2;
  // Worked out from the numbers actually held rather than from p.meshCount: 30 numbers in triangle
  // mode give 10 elements, and an emptied mesh gives 0.
  const auto meshCount = static_cast<uint32_t>(p.mesh.size() / perElement);
  return ForSurface<&GfxSurface::GradientFill>(session, "Qx2CmdGradientFill", p.mode,
                                               static_cast<uint32_t>(p.vertices.size()), p.vertices.data(), meshCount,
                                               p.mesh.data())
      .HandlerStatus();
}
