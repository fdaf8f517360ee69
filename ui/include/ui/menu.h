// The window's menu bar, drawn by our own style: flat, in the program's colours,
// with the system's menu font.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

// The text and ground colour of an item, as the program's menu class decides them.
using MenuItemColours = std::pair<Colour, Colour> (*)(bool menuBar, bool grayed, bool selected);

struct MenuColours {
    Colour background = 0xF0F0F0;  // the bar, the popups and every item's ground
    Colour hot = 0x4B4B4B;         // text of a bar item under the mouse
    Colour separatorDark = 0x535353;
    Colour separatorLight = 0x929292;
    MenuItemColours itemColours = nullptr;  // none: black text on the background
};

// When the & underlines show. A bar item selected with the left mouse button up
// (the menu opened from the keyboard) shows them; one selected with it down does
// not. A selection within 200 ms of the last deselection, as when the mouse slides
// from one bar item to the next, keeps the state the menu had then.
class KeyboardCues {
public:
    explicit KeyboardCues(bool alwaysShown = false) : always_(alwaysShown) {}
    void Selected(std::int64_t nowMs, bool leftButtonDown);
    void Deselected(std::int64_t nowMs);
    bool Shown() const { return always_ || flag_; }

private:
    bool always_;
    bool flag_ = false;
    bool saved_ = false;
    std::optional<std::int64_t> lastDeselected_;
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
