// The About box: the panel picture, the version and the copyright lines.
#pragma once

#include <string>

#include "ui/about_panel.h"

class CLQAboutDlg {
public:
    void SetVersionText(std::string utf8) { version_ = std::move(utf8); }
    ui::AboutContent Content() const;
    int DoModal() const { return ui::RunAboutPanel(Content()); }

private:
    std::string version_;
};
