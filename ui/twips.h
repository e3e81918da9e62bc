// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>

namespace ui {

/// Window measures are kept in twips; 15 twips make one pixel at 96 dpi.
inline constexpr double TwipsPerPixel = 15.0;

/// Twips to whole pixels, rounded.
inline int twipsToPx(double twips) { return static_cast<int>(std::lround(twips / TwipsPerPixel)); }
/// Pixels to twips.
inline constexpr double pxToTwips(int px) { return px * TwipsPerPixel; }

} // namespace ui
