// Writes the C++ source of the icon's pixels (QtIconPixels.h) from PNG files.
// Usage: icon_pixels OUTPUT.cpp ICON.png...   (square icons, smallest first)

#include <QImage>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

// Turns square PNG icons into C++ source, one array of pixel words per icon and a table that
// gathers them. The arrays and the table entries grow in two separate text streams during one pass
// over the arguments, and are joined only after the last icon. Nothing touches the disk before
// that, so an unreadable icon ends the run with the old output intact.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: icon_pixels OUTPUT.cpp ICON.png...\n");
        return 2;
    }
    std::ostringstream source;
    std::ostringstream sizes;
    source << "// Made by icon_pixels from the icon's PNG files; edit those instead.\n\n"
              "#include \"QtIconPixels.h\"\n\nnamespace tk {\n\nnamespace {\n\n";
    for (int i = 2; i < argc; ++i) {
        QImage image(QString::fromLocal8Bit(argv[i]));
        // A null image measures 0 by 0 and would pass as square, hence the separate test.
        if (image.isNull() || image.width() != image.height()) {
            std::fprintf(stderr, "icon_pixels: %s is not a square image that can be read\n", argv[i]);
            return 1;
        }
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        const int size = image.width();
        // The size names the array, so each icon needs a different one: 16 pixels gives kPixels16
        // and the entry {16, kPixels16}.
        source << "// " << std::filesystem::path(argv[i]).filename().string()
               << "\nconstexpr std::uint32_t kPixels" << size << "[] = {";
        for (int y = 0; y < size; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < size; ++x) {
                // The width lasts for one number only, but hex stays on, so dec is restored for
                // the sizes printed later.
                source << (x % 8 == 0 ? "\n    0x" : " 0x") << std::hex << std::setw(8) << std::setfill('0')
                       << row[x] << std::dec << ',';
            }
        }
        source << "\n};\n\n";
        sizes << "    {" << size << ", kPixels" << size << "},\n";
    }
    source << "constexpr TIconPixels kSizes[] = {\n"
           << sizes.str() << "};\n\n}  // namespace\n\n"
           << "const std::span<const TIconPixels> kIconPixels(kSizes);\n\n}  // namespace tk\n";
    // Written whole or not at all, so that a failed run leaves no half file
    // that looks up to date.
    const std::string output = argv[1];
    {
        std::ofstream out(output + ".new", std::ios::binary | std::ios::trunc);
        out << source.str();
        // Flushing first brings out errors still hidden in the buffer; a failed open shows here
        // too.
        if (!out.flush()) {
            std::fprintf(stderr, "icon_pixels: cannot write %s.new\n", argv[1]);
            return 1;
        }
    }
    if (std::rename((output + ".new").c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "icon_pixels: cannot replace %s\n", argv[1]);
        return 1;
    }
    return 0;
}
