// Message boxes and the open, save and folder dialogs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/types.h"

namespace ui {

class Dialog;

MbResult MessageBox(Dialog* owner, std::string_view text, std::string_view title,
                    MbButtons buttons = MbButtons::Ok, MbIcon icon = MbIcon::None,
                    MbDefault defaultButton = MbDefault::First);

struct FileFilter {
    std::string label;    // "Profile files"
    std::string pattern;  // "*.xml" or "*.xml;*.txt"
};

struct FileDialogOptions {
    std::vector<FileFilter> filters;
    std::string defaultExtension;  // without the dot
    std::string initialName;
    bool mustExist = false;          // open
    bool confirmOverwrite = false;   // save
    std::size_t maxPathChars = 260;  // a longer choice is refused
};

enum class FileDialogOutcome { Chosen, Cancelled, PathTooLong };

struct FileDialogResult {
    FileDialogOutcome outcome = FileDialogOutcome::Cancelled;
    std::string path;
};

FileDialogResult OpenFileDialog(Dialog* owner, const FileDialogOptions& options);
FileDialogResult SaveFileDialog(Dialog* owner, const FileDialogOptions& options);
std::optional<std::string> BrowseFolder(Dialog* owner, std::string_view title,
                                        const std::string& startFolder);

}  // namespace ui
