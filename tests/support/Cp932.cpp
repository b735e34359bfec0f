/*
 * Converts the whole text in one iconv call and throws if the converter is missing or a character
 * cannot be converted.
 */
#include "Cp932.h"

#include <iconv.h>

#include <stdexcept>

std::string Cp932(std::u8string_view utf8)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 converter");
    std::string in(utf8.begin(), utf8.end());
    // Two output bytes per input byte are ample: a kanji takes three in UTF-8 and two here.
    std::string out(in.size() * 2 + 4, '\0');
    char* src = in.data();
    char* dst = out.data();
    std::size_t srcLeft = in.size();
    std::size_t dstLeft = out.size();
    const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error("text not in CP932");
    // Cuts off the unused tail.
    out.resize(out.size() - dstLeft);
    return out;
}
