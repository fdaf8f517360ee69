// The rule of the wizard's ASCII text boxes (passwords, names, keys, addresses):
// the ui layer's filtered edit box applies it to typed and pasted text.
#pragma once

#include <string_view>

class CLQXEdit {
public:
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
};
