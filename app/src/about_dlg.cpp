#include "app/about_dlg.h"

#include "about_picture_svg.h"
#include "app/helpers.h"
#include "app/language.h"

namespace {

std::string TextOrKey(const char* key) {
    CZvqStringResource s;
    return s.LoadByKey(key) ? s.Utf8() : std::string(key);
}

}  // namespace

ui::AboutContent CLQAboutDlg::Content() const {
    ui::AboutContent c;
    c.width = 600;
    c.height = 330;
    c.pictureSvg.assign(reinterpret_cast<const char*>(kAboutPictureSvg), sizeof kAboutPictureSvg);
    const std::string copyright = FormatLanguageText(TextOrKey("IDS_ABOUT_PANEL_COPYRIGHT_FORMAT"),
                                                     {TextOrKey("IDS_ABOUT_PANEL_COPYRIGHT_YEAR")});
    c.lines = {
        {"Linkwright", 25, 40, 0, 0, 28},
        {FormatLanguageText("Ver. %s", {version_}), 0, 0, 26, 90, 20},
        {copyright, 25, 272, 0, 0, 10},
        {"Linkwright and its logo are trademarks of their owner.", 25, 283, 0, 0, 10},
        {"Other names may be trademarks of their respective owners.", 25, 294, 0, 0, 10},
    };
    return c;
}
