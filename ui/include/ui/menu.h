// The window's menu bar, drawn flat in our own colours.
#pragma once

#include <string>
#include <vector>

#include "ui/types.h"

namespace ui {

class Dialog;

struct MenuItem {
    int id = 0;            // command sent to the dialog's OnCommand; 0 for a separator
    std::string label;     // may hold '&' for the keyboard underline
    std::string shortcut;  // shown right-aligned; empty for none
    bool separator = false;
    bool enabled = true;
};

struct MenuPopup {
    std::string label;
    std::vector<MenuItem> items;
};

struct MenuColours {
    Colour background = 0xF0F0F0;
    Colour text = 0x000000;
    Colour disabled = 0x8C8C8C;
    Colour selected = 0x4B4B4B;
    Colour separatorDark = 0x535353;
    Colour separatorLight = 0x929292;
};

class MenuBar {
public:
    static void Set(Dialog& window, const std::vector<MenuPopup>& popups,
                    const MenuColours& colours);
    // Activates a command as a click on the item would (for tests and shortcuts).
    static bool Trigger(Dialog& window, int id);
    static std::vector<std::string> PopupLabels(Dialog& window);
};

}  // namespace ui
