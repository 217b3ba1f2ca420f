// Where the program's window first opens: 90 % of the primary work area, at most 1440 x 900 logical
// pixels, centred in it. Pure arithmetic, so it is tested on any platform.
#pragma once

#include <algorithm>

struct WorkArea {  // physical pixels, as the system reports it
    long left;
    long top;
    long right;
    long bottom;
};

struct WindowGeometry {  // logical pixels (one is one physical pixel at 96 DPI)
    unsigned int x;
    unsigned int y;
    unsigned int width;
    unsigned int height;
};

inline constexpr unsigned int kDefaultDpi = 96;

inline double DpiScale(unsigned int dpi) { return (dpi == 0 ? kDefaultDpi : dpi) / double(kDefaultDpi); }

inline WindowGeometry InitialWindowGeometry(const WorkArea& area, unsigned int dpi) {
    const double scale = DpiScale(dpi);
    const double w = (area.right - area.left) / scale;
    const double h = (area.bottom - area.top) / scale;
    const auto width = static_cast<unsigned int>(std::clamp(0.9 * w, 0.0, 1440.0));
    const auto height = static_cast<unsigned int>(std::clamp(0.9 * h, 0.0, 900.0));
    const double x = (w - width) * 0.5 + area.left / scale;
    const double y = (h - height) * 0.5 + area.top / scale;
    return {static_cast<unsigned int>(std::max(x, 0.0)), static_cast<unsigned int>(std::max(y, 0.0)), width,
            height};
}

// A logical length in physical pixels at a scale, cut to a whole number.
inline int ToPhysical(unsigned int logical, double scale) { return static_cast<int>(logical * scale); }
