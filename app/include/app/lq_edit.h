// The wizard's ASCII text boxes (passwords, names, keys, addresses): the filter the
// pages give their edit boxes, deciding what may be typed or pasted.
#pragma once

#include <cwctype>
#include <string_view>

#include "ui/dialog.h"

class CLQXEdit final : public ui::EditFilter {
public:
    // The one filter every such box shares; it holds no state.
    static const CLQXEdit& Control() {
        static const CLQXEdit control;
        return control;
    }

    // True when every character, upper-cased (a-z only), is one of the 69
    // allowed: digits, capitals, ASCII punctuation and the space. Empty is allowed.
    static bool IsAllowedText(std::u16string_view text) {
        for (char16_t c : text) {
            if (c >= u'a' && c <= u'z')
                c = char16_t(c - 32);
            if (c < 0x20 || c > 0x7E)
                return false;
        }
        return true;
    }

    // An allowed character, or a control character (backspace, the clipboard
    // shortcuts, tab, return), goes on to the box; any other key is dropped.
    bool OnChar(char16_t c) const override {
        return IsAllowedText(std::u16string_view(&c, 1)) ||
               std::iswcntrl(static_cast<std::wint_t>(c));
    }
    // A paste goes in whole or not at all, so a line end or tab in it refuses it.
    bool OnPaste(std::u16string_view text) const override { return IsAllowedText(text); }
};
