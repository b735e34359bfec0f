#pragma once

// The one rectangle of the toolkit and the window's rules, in a header of
// its own so that the strip's layout takes it without the forms (and
// without their names that windows.h defines as macros).

namespace tk {

// A rectangle of the seam and of the window's rules: a place and a size,
// unlike Windows' RECT, whose far edges a backend works out at its edge.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    [[nodiscard]] int Right() const { return Left + Width; }  // one past the last column
    [[nodiscard]] int Bottom() const { return Top + Height; }
    [[nodiscard]] bool Empty() const { return Width <= 0 || Height <= 0; }
    [[nodiscard]] bool Contains(int x, int y) const
    {
        return x >= Left && x < Right() && y >= Top && y < Bottom();
    }
    bool operator==(const TRect&) const = default;
};

}  // namespace tk
