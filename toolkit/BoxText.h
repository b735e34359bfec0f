#pragma once

// The text of a box that quotes a path: the program's own text, code page
// 932, with native paths in it. A path goes to the box in the system's own
// text, so that the box names a folder as the system does, whatever
// characters code page 932 lacks; only what no text can show is escaped
// (ShownPath).

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "NativeText.h"

namespace tk {

class TBoxText {
public:
    struct TPart {
        std::string Bytes;
        bool IsPath = false;  // native, else code page 932
    };

    TBoxText() = default;
    explicit TBoxText(std::string cp932) { Add(std::move(cp932)); }

    TBoxText& Add(std::string cp932)
    {
        FParts.push_back({std::move(cp932), false});
        return *this;
    }
    TBoxText& AddPath(std::string native)
    {
        FParts.push_back({std::move(native), true});
        return *this;
    }
    [[nodiscard]] const std::vector<TPart>& Parts() const { return FParts; }

    // All of it in code page 932, each character of a path that the code
    // page lacks as "?": for where only code page 932 goes, never for a box.
    [[nodiscard]] std::string Cp932() const
    {
        std::string text;
        for (const TPart& part : FParts) text += part.IsPath ? NativeToCp932(part.Bytes) : part.Bytes;
        return text;
    }

private:
    std::vector<TPart> FParts;
};

// A native path as a box shows it, in UTF-8: every character as it is;
// a byte that is no UTF-8 (a Linux name in another encoding) as "\xNN", an
// unpaired surrogate (a Windows name) as "\uDNNN", and control characters,
// which would break or hide the line, in the same forms.
std::string ShownPath(std::string_view native);

// The whole text as a box shows it, in UTF-8.
std::string ShownText(const TBoxText& text);

// An error whose text quotes paths: ShowException shows them as the system
// names them; what() is the code page 932 form.
class EQuotingError : public std::runtime_error {
public:
    explicit EQuotingError(TBoxText text) : std::runtime_error(text.Cp932()), FText(std::move(text)) {}
    [[nodiscard]] const TBoxText& Text() const noexcept { return FText; }

private:
    TBoxText FText;
};

// What an error box shows for `error`: the paths it quotes, where it is an
// EQuotingError, else its text.
TBoxText BoxTextOf(const std::exception& error);

}  // namespace tk
