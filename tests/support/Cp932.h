#pragma once

#include <string>
#include <string_view>

// UTF-8 text as code page 932 bytes, converted with the system's iconv, so
// that tests state the expected bytes as readable Japanese.
std::string Cp932(std::u8string_view utf8);
