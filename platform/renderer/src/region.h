/*
 * Wraps a pixman region so that its storage is released with the object, and converts between
 * base::Rect and pixman's boxes. Rectangles go in through the constructors or Add, are combined by
 * pixman, and come out through Rects or ForEachRect as pieces that do not overlap. Those pieces
 * need not be the rectangles that went in: {0,0,10,10} with {5,5,15,15} comes out as three bands.
 */
#pragma once
// An owning pixman region of rectangles.

#include <pixman.h>

#include <span>
#include <vector>

#include "base/geometry.h"

namespace gfxrender {

class Region {
 public:
  Region() { pixman_region32_init(&region_); }
  explicit Region(const base::Rect& rect) {
    if (rect.IsEmpty()) {
      pixman_region32_init(&region_);
    } else {
      const pixman_box32_t box{rect.left, rect.top, rect.right, rect.bottom};
      pixman_region32_init_rects(&region_, &box, 1);
    }
  }
  // The union of the rectangles, which may overlap.
  explicit Region(const std::vector<base::Rect>& rects) {
    // Empty rectangles are left out, so the list may end up with no boxes; pixman then makes an
    // empty region.
    std::vector<pixman_box32_t> boxes;
    boxes.reserve(rects.size());
    for (const base::Rect& r : rects)
      if (!r.IsEmpty()) boxes.push_back({r.left, r.top, r.right, r.bottom});
    pixman_region32_init_rects(&region_, boxes.data(), int(boxes.size()));
  }
  ~Region() { pixman_region32_fini(&region_); }
  Region(const Region& other) {
    // A region may own heap storage, so it cannot be copied member by member. pixman_region32_copy
    // expects an initialised target, hence the init first. No move operations are declared, so
    // moving a Region copies it too.
    pixman_region32_init(&region_);
    pixman_region32_copy(&region_, const_cast<pixman_region32_t*>(&other.region_));
  }
  Region& operator=(const Region& other) {
    if (this != &other) pixman_region32_copy(&region_, const_cast<pixman_region32_t*>(&other.region_));
    return *this;
  }

  void Clear() { pixman_region32_clear(&region_); }
  void Add(const base::Rect& rect) {
    if (!rect.IsEmpty()) Add(Region(rect));
  }
  void Translate(int32_t dx, int32_t dy) { pixman_region32_translate(&region_, dx, dy); }
  // pixman allows the target to be one of the operands, so the union needs no temporary.
  void Add(const Region& other) { pixman_region32_union(&region_, &region_, other.Raw()); }
  void Intersect(const Region& other) { pixman_region32_intersect(&region_, &region_, other.Raw()); }
  void Intersect(const base::Rect& rect) { Intersect(Region(rect)); }
  bool IsEmpty() const { return !pixman_region32_not_empty(Raw()); }

  std::vector<base::Rect> Rects() const {
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(Raw(), &count);
    std::vector<base::Rect> rects;
    rects.reserve(count);
    for (int i = 0; i < count; ++i) rects.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
    return rects;
  }

  // Calls f with each rectangle, without copying them out: the drawing paths run this once a command.
  template <typename F>
  void ForEachRect(F&& f) const {
    int count = 0;
    // The boxes lie inside the region's own storage, so f must not change this region while the
    // loop runs.
    const pixman_box32_t* boxes = pixman_region32_rectangles(Raw(), &count);
    for (int i = 0; i < count; ++i) f(base::Rect{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
  }
  int RectCount() const { return pixman_region32_n_rects(Raw()); }

  // Drops const because pixman functions may take a plain pointer even for reading. Writing
  // through the result would change a Region that its holder sees as const.
  pixman_region32_t* Raw() const { return const_cast<pixman_region32_t*>(&region_); }

 private:
  pixman_region32_t region_;
};

}  // namespace gfxrender
