#include "properties.h"

namespace ptpstorage {

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t';
}
bool NameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
bool PlainChar(char c) {
    return c != '\0' && c != ' ' && c != '-' && c != '"' && c != '\n';
}

}  // namespace

Properties ParseProperties(std::string_view text) {
    Properties out;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto skipBlanks = [&] {
        while (i < n && Blank(text[i]))
            ++i;
    };
    for (;;) {
        skipBlanks();
        if (i == n) {
            out.valid = true;
            return out;
        }
        if (text[i] != '-')
            return out;
        std::size_t start = ++i;
        while (i < n && NameChar(text[i]))
            ++i;
        if (i == start)
            return out;
        const std::string name(text.substr(start, i - start));
        std::string value;
        if (i < n && Blank(text[i])) {
            skipBlanks();
            // One or more adjacent segments; the value ends at a blank, a bare
            // '-' or the end.
            while (i < n) {
                const char c = text[i];
                if (PlainChar(c)) {
                    while (i < n && PlainChar(text[i]))
                        value += text[i++];
                } else if (c == '"' || c == '\n') {
                    const char close = c;
                    ++i;
                    for (;;) {
                        if (i == n) {
                            out.values[name] = value;
                            return out;  // unterminated segment
                        }
                        if (text[i] == close) {
                            ++i;
                            break;
                        }
                        if (text[i] == '\\' && i + 1 < n &&
                            (text[i + 1] == '-' || (close == '"' && text[i + 1] == '"'))) {
                            value += text[i + 1];
                            i += 2;
                            continue;
                        }
                        value += text[i++];
                    }
                } else {
                    break;
                }
            }
        }
        out.values[name] = value;
    }
}

std::string JoinArgumentsAsProperties(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& a : arguments) {
        if (!text.empty())
            text += ' ';
        bool name = a.size() > 1 && a[0] == '-';
        for (std::size_t k = 1; name && k < a.size(); ++k)
            name = NameChar(a[k]);
        if (name) {
            text += a;
            continue;
        }
        text += '"';
        for (char c : a) {
            if (c == '"' || c == '-')
                text += '\\';
            text += c;
        }
        text += '"';
    }
    return text;
}

}  // namespace ptpstorage
