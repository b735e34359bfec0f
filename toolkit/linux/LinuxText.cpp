#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "Cp932Text.h"
#include "Forms.h"
#include "LinuxText.h"
#include "NativeText.h"

namespace tk {

namespace {

// Converts with iconv, putting `replacement` for every byte sequence that
// the converter cannot take and carrying on after it.
std::string Convert(const char* to, const char* from, std::string_view text, std::string_view replacement,
                    bool fromUtf8)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    std::string out;
    std::string in(text);
    char* src = in.data();
    std::size_t srcLeft = in.size();
    char buffer[1024];
    while (srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, sizeof buffer - dstLeft);
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += replacement;
            ++src;
            --srcLeft;
            // Skip the rest of that UTF-8 character as well.
            while (fromUtf8 && srcLeft > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80) {
                ++src;
                --srcLeft;
            }
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string linuxos::LocaleTextToCp932(std::string_view text)
{
    const std::string charset = nl_langinfo(CODESET);
    return Convert("CP932", charset.c_str(), text, "?", charset == "UTF-8");
}

// Off Windows the program's texts are always code page 932.
bool IsLeadByte(unsigned char b) { return IsCp932LeadByte(b); }

bool IsNativeLeadByte(unsigned char) { return false; }

std::string NativeToCp932(std::string_view native) { return Convert("CP932", "UTF-8", native, "?", true); }

std::string Cp932ToUtf8(std::string_view cp932)
{
    return Convert("UTF-8", "CP932", cp932, "\xEF\xBF\xBD", false);
}

}  // namespace tk
