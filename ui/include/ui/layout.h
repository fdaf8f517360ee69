// Page layouts as data: rows of controls and spacers with pixel or percent sizes.
#pragma once

#include <vector>

namespace ui {

struct Size {
    int value = 0;  // 0: the control's natural size
    bool percent = false;
    static Size Px(int v) { return {v, false}; }
    static Size Pct(int v) { return {v, true}; }
};

enum class Align { Left, Centre, Right };
enum class VAlign { Top, Middle, Bottom };

struct LayoutItem {
    enum class Kind { Control, Spacer, Stretch, Embed };
    Kind kind = Kind::Spacer;
    int id = 0;  // control id, or the embed place's id
    Size width;
    Size height;

    static LayoutItem Control(int id, Size w = {}, Size h = {}) {
        return {Kind::Control, id, w, h};
    }
    static LayoutItem Spacer(Size w, Size h = {}) { return {Kind::Spacer, 0, w, h}; }
    static LayoutItem Stretch() { return {Kind::Stretch, 0, {}, {}}; }
    static LayoutItem Embed(int id) { return {Kind::Embed, id, {}, {}}; }
};

struct LayoutRow {
    std::vector<LayoutItem> items;
    Align align = Align::Left;
    VAlign valign = VAlign::Top;
    bool grow = false;  // the row takes the spare height
};

struct LayoutSpec {
    std::vector<LayoutRow> rows;
    int margin = 10;
    int spacing = 4;
    // Rows of one text, choice or progress control take the whole width.
    bool fillWidth = false;
};

// One row holding one control, the common case of page layouts.
inline LayoutRow Line(int id, int widthPx = 0) {
    return {{LayoutItem::Control(id, Size::Px(widthPx))}};
}
inline LayoutRow Gap(int heightPx) {
    return {{LayoutItem::Spacer(Size::Px(0), Size::Px(heightPx))}};
}

}  // namespace ui
