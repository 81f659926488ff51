#pragma once
// Positions and sizes of the windows in pixels, and the one conversion from the twips in
// which the windows were designed (15 twips per pixel at 96 dots per inch).

#include <algorithm>
#include <cmath>

namespace tw::window {

inline constexpr int kTwipsPerPixel = 15;

// To the nearest pixel, halves away from zero (positions may be negative).
inline int pixelsFromTwips(double twips) {
  return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
  friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
};

struct Size {
  int width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
  Point topLeft() const { return {x, y}; }
  Size size() const { return {width, height}; }
  int right() const { return x + width; }  // one past the last column
  int bottom() const { return y + height; }
  bool empty() const { return width <= 0 || height <= 0; }
  bool intersects(const Rect& o) const {
    return !empty() && !o.empty() && x < o.right() && o.x < right() && y < o.bottom() &&
           o.y < bottom();
  }
  bool contains(const Rect& o) const {
    return o.x >= x && o.y >= y && o.right() <= right() && o.bottom() <= bottom();
  }
  // `inner` centred in this rectangle.
  Point centred(Size inner) const {
    return {x + (width - inner.width) / 2, y + (height - inner.height) / 2};
  }
};

}  // namespace tw::window
