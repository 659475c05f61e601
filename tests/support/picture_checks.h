// Pictures of the editor compared across scales: pixels are 0x00RRGGBB, rows top to bottom.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace test_support {

// How a picture at twice the size, averaged down by 2 x 2 blocks, differs from the picture at
// the size: the mean absolute difference per channel (0 .. 255) over all pixels, and the share
// of pixels (0 .. 1) whose every channel lies within `near` of the other's.
struct HalfSizeDifference {
    double meanAbsolute = 255.0;
    double shareNear = 0.0;
};

inline HalfSizeDifference halfSizeDifference(const std::uint32_t* big, int bigWidth,
                                             const std::uint32_t* small, int width, int height,
                                             int near = 32) {
    HalfSizeDifference result;
    if (width <= 0 || height <= 0)
        return result;
    double total = 0.0;
    long nearCount = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool isNear = true;
            for (int shift = 16; shift >= 0; shift -= 8) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += int((big[std::size_t(2 * y + dy) * std::size_t(bigWidth) +
                                        std::size_t(2 * x + dx)] >>
                                    shift) &
                                   255);
                int averaged = (sum + 2) / 4;
                int want = int(
                    (small[std::size_t(y) * std::size_t(width) + std::size_t(x)] >> shift) & 255);
                int difference = std::abs(averaged - want);
                total += difference;
                isNear = isNear && difference <= near;
            }
            nearCount += isNear;
        }
    const double pixels = double(width) * double(height);
    result.meanAbsolute = total / (3.0 * pixels);
    result.shareNear = double(nearCount) / pixels;
    return result;
}

} // namespace test_support
