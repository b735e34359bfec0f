#include "TokenList.h"

#include <algorithm>

namespace {

unsigned char LowerAscii(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b - 'A' + 'a') : b;
}

}  // namespace

bool SameTextIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

int TTokenList::IndexOf(std::string_view text) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (SameTextIgnoringCase(FItems[i], text)) return static_cast<int>(i);
    }
    return -1;
}
