#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// An ordered list of byte strings (code page 932), indexed from 0. Empty
// strings and duplicates are kept as they are.
class TTokenList {
public:
    void Clear() { FItems.clear(); }
    void Add(std::string item) { FItems.push_back(std::move(item)); }
    [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
    [[nodiscard]] const std::string& operator[](int index) const
    {
        return FItems[static_cast<std::size_t>(index)];
    }
    [[nodiscard]] const std::vector<std::string>& Items() const { return FItems; }

private:
    std::vector<std::string> FItems;
};
