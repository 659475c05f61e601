// Geometry and colour of the widget layer. Rectangles are (left, top, right, bottom) in frame
// pixels, right and bottom exclusive.
#pragma once

#include <cstdint>

namespace gui {

struct CPoint {
    int x = 0;
    int y = 0;
    CPoint() = default;
    CPoint(int px, int py) : x(px), y(py) {}
    bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
};

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    CRect() = default;
    CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool pointInside(const CPoint& p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    bool rectOverlap(const CRect& o) const {
        return !isEmpty() && !o.isEmpty() && left < o.right && o.left < right && top < o.bottom &&
               o.top < bottom;
    }
    CRect intersection(const CRect& o) const {
        CRect r(left > o.left ? left : o.left, top > o.top ? top : o.top,
                right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom);
        if (r.isEmpty())
            return CRect();
        return r;
    }
    // The smallest rectangle holding both; an empty one counts as nothing.
    CRect unite(const CRect& o) const {
        if (isEmpty())
            return o;
        if (o.isEmpty())
            return *this;
        return CRect(left < o.left ? left : o.left, top < o.top ? top : o.top,
                     right > o.right ? right : o.right, bottom > o.bottom ? bottom : o.bottom);
    }
    CRect& offset(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    bool operator==(const CRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const CRect& o) const { return !(*this == o); }
};

// 0x00RRGGBB, the layout of the frame's pixel surface.
using CPixel = std::uint32_t;

struct CColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    CPixel pixel() const { return (CPixel(red) << 16) | (CPixel(green) << 8) | CPixel(blue); }
};

constexpr CColor kBlackCColor{0, 0, 0};
constexpr CColor kWhiteCColor{255, 255, 255};
constexpr CColor kGreyCColor{128, 128, 128};

// Mouse buttons and modifier keys, as one bit set.
enum CButtonState : long {
    kLButton = 1 << 0,
    kMButton = 1 << 1,
    kRButton = 1 << 2,
    kShift = 1 << 3,
    kControl = 1 << 4,
    kAlt = 1 << 5,
};

// Keys an edit box understands besides printable characters.
enum CVirtualKey : int {
    kKeyNone = 0,
    kKeyBack,
    kKeyDelete,
    kKeyReturn,
    kKeyEscape,
    kKeyLeft,
    kKeyRight,
    kKeyHome,
    kKeyEnd,
};

} // namespace gui
