/*
 * Supplies the menu's colours and its entries as a flat list, in which a popup record comes before
 * the items that belong to it. BuildMenu in the main window relies on that order, because it adds
 * an item to the latest popup and drops one that has none before it.
 */
#include "app/lq_menu.h"

#include "app/language.h"

std::pair<ui::Colour, ui::Colour> CLQMenu::GetItemColours(bool menuBar, bool grayed,
                                                          bool selected) {
    ui::Colour text = 0x000000;
    // Tested first, so a grayed entry on the menu bar stays black until it is selected; then the
    // gray test comes before the selected one and gives 0x8C8C8C.
    if (menuBar && !selected) {
        text = 0x000000;
    } else if (grayed) {
        text = 0x8C8C8C;
    } else if (selected) {
        text = 0x4B4B4B;
    }
    return {text, kBackground};
}

ui::MenuColours CLQMenu::Colours() {
    ui::MenuColours c;
    c.background = kBackground;
    c.hot = 0x4B4B4B;
    c.separatorDark = 0x535353;
    c.separatorLight = 0x929292;
    c.itemColours = &CLQMenu::GetItemColours;
    return c;
}

namespace {

std::string DisplayText(const char* key) {
    CZvqStringResource s;
    // A key without a text is shown as the key itself, so the entry is still there to click.
    const std::string t = s.LoadByKey(key) ? s.Utf8() : std::string(key);
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == 't') {
            out += '\t';
            ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

}  // namespace

std::vector<CLQMenuData> ConvertMenu() {
    struct Item {
        int id;
        const char* key;
    };
    static const Item kItems[] = {{40004, "IDS_MENU_OTHER_HELP"},
                                  {40005, "IDS_MENU_OTHER_VERSION"}};
    std::vector<CLQMenuData> out;
    const std::string popup = DisplayText("IDS_MENU_OTHER");
    out.push_back({popup, -1, popup.empty() ? 0 : -1, true, true});
    for (const Item& i : kItems)
        out.push_back({DisplayText(i.key), i.id, -1, false, false});
    return out;
}
