// A borderless panel with rounded corners that shows a picture and text lines,
// and closes on a click.
#pragma once

#include <string>
#include <vector>

namespace ui {

struct AboutLine {
    std::string text;
    int left = 0, top = 0;  // top-left corner, unless rightMargin > 0
    int rightMargin = 0;    // > 0: the line ends this far from the right edge
    int baseline = 0;       // with rightMargin: the line's bottom
    int pixelHeight = 10;
};

struct AboutContent {
    int width = 600, height = 330;
    std::string pictureSvg;   // an SVG drawing, rendered at the panel's size and scale
    std::string picturePath;  // else a PNG; a drawn gradient when empty or unreadable
    std::vector<AboutLine> lines;
};

int RunAboutPanel(const AboutContent& content);

}  // namespace ui
