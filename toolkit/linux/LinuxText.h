#pragma once

#include <string>
#include <string_view>

namespace tk::linuxos {

// Text from the C library (strerror and the like), in the character set of
// the current locale, as code page 932; characters it lacks become "?".
std::string LocaleTextToCp932(std::string_view text);

}  // namespace tk::linuxos
