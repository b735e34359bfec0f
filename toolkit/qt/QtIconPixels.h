#pragma once

// The program's icon as premultiplied ARGB pixels, made from the PNGs in
// icons/ when the program is built. Decoding a PNG at start-up goes through
// Qt's image reader, which loads every image format plugin first, before
// the window is on the screen.

#include <cstdint>
#include <span>

namespace tk {

struct TIconPixels {
    int Size;                     // width and height
    const std::uint32_t* Pixels;  // Size * Size words, row by row, 0xAARRGGBB
};

extern const std::span<const TIconPixels> kIconPixels;

}  // namespace tk
