// The main window's menu as item records, and the colours it is drawn in.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/menu.h"
#include "ui/types.h"

struct CLQMenuData {
    std::string text;  // a tab separates the label from a shortcut text
    std::int32_t commandId = 0;
    std::int32_t hasText = 0;
    bool popup = false;
    bool menuBar = false;

    std::string GetLabel() const { return text.substr(0, text.find('\t')); }
    std::string GetShortcut() const {
        const auto tab = text.find('\t');
        return tab == std::string::npos ? std::string{} : text.substr(tab + 1);
    }
};

class CLQMenu {
public:
    static constexpr ui::Colour kBackground = 0xF0F0F0;
    // Text and background colour of an item in the given state; the ui layer's
    // menu style asks it for every item it draws.
    static std::pair<ui::Colour, ui::Colour> GetItemColours(bool menuBar, bool grayed,
                                                            bool selected);
    // The colours the window's menu is drawn in.
    static ui::MenuColours Colours();
};

// Menu resource 217 turned into records: one per popup, followed by its items.
// Each text is the language text of the item's key (the key itself when the
// file lacks it), with every two-character "\t" made a tab.
std::vector<CLQMenuData> ConvertMenu();
