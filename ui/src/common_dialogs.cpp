/*
 * Runs message boxes, file pickers and a folder picker on top of a Dialog's window and turns Qt's
 * answers into the program's own result types. OpenFileDialog and SaveFileDialog both go through
 * Run and differ only in the save flag; BrowseFolder sets up its own picker but shares Owner and
 * StartFolder with them. Each call blocks in exec() until the user answers, and no state is kept
 * from one call to the next.
 */
#include "ui/common_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

#include "ui/dialog.h"

namespace ui {

namespace {

// A null dialog gives a null parent, so the box opens without an owner. window() climbs from a
// dialog embedded in a frame to the frame itself, which is the window the modal box has to block.
QWidget* Owner(Dialog* d) {
    return d ? static_cast<QWidget*>(d->NativeHandle())->window() : nullptr;
}

// A label "Text" with the pattern "*.txt;*.log" becomes "Text (*.txt *.log)": Qt separates
// patterns inside the brackets by blanks and whole filters by ";;".
QString Filters(const std::vector<FileFilter>& filters) {
    QStringList parts;
    for (const FileFilter& f : filters) {
        QString pat = QString::fromStdString(f.pattern);
        pat.replace(';', ' ');
        parts << QString::fromStdString(f.label) + " (" + pat.trimmed() + ")";
    }
    return parts.join(";;");
}

// Where a file dialog opens when the caller names no folder: the user's
// pictures, else home, never the working folder the program was started in.
QString StartFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QDir(pictures).exists())
        return pictures;
    return QDir::homePath();
}

// The desktop's own dialogs (through the portal where the platform theme has
// one); Qt's own widgets where it has none.
FileDialogResult Run(Dialog* owner, const FileDialogOptions& o, bool save) {
    QFileDialog dlg(Owner(owner));
    dlg.setDirectory(StartFolder());
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile
                         : (o.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
    if (save && !o.confirmOverwrite)
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    // An empty filter list arrives here as an empty string, which SkipEmptyParts turns into no
    // filter at all instead of one blank filter.
    dlg.setNameFilters(Filters(o.filters).split(";;", Qt::SkipEmptyParts));
    if (!o.defaultExtension.empty())
        dlg.setDefaultSuffix(QString::fromStdString(o.defaultExtension));
    if (!o.initialName.empty())
        dlg.selectFile(QString::fromStdString(o.initialName));
    dlg.setObjectName(save ? "lw_save_dialog" : "lw_open_dialog");
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    const QString path = dlg.selectedFiles().first();
    // The limit counts UTF-16 units and needs one place more than the path: with maxPathChars 260
    // a path of 259 passes and one of 260 is PathTooLong.
    if (std::size_t(path.size()) + 1 > o.maxPathChars)
        return {FileDialogOutcome::PathTooLong, {}};
    return {FileDialogOutcome::Chosen, path.toStdString()};
}

}  // namespace

MbResult MessageBox(Dialog* owner, std::string_view text, std::string_view title, MbButtons buttons,
                    MbIcon icon, MbDefault defaultButton) {
    QMessageBox box(Owner(owner));
    box.setObjectName("lw_message_box");
    box.setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    // Plain text keeps characters such as < in the message from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(QString::fromUtf8(title.data(), qsizetype(title.size())));
    switch (icon) {
        case MbIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MbIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MbIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MbIcon::None:
            break;
    }
    if (buttons == MbButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(defaultButton == MbDefault::Second ? QMessageBox::No
                                                                : QMessageBox::Yes);
        // Escape and the window's close button answer No, whichever button is the default.
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int r = box.exec();
    // The keyboard goes back to the window that asked, also where no window
    // manager hands the activation back.
    if (QWidget* o = Owner(owner))
        o->window()->activateWindow();
    if (r == QMessageBox::Yes)
        return MbResult::Yes;
    if (r == QMessageBox::No)
        return MbResult::No;
    if (r == QMessageBox::Ok)
        return MbResult::Ok;
    // Any other code from exec() counts as No when there was a choice, else as Ok.
    return buttons == MbButtons::YesNo ? MbResult::No : MbResult::Ok;
}

FileDialogResult OpenFileDialog(Dialog* owner, const FileDialogOptions& o) {
    return Run(owner, o, false);
}
FileDialogResult SaveFileDialog(Dialog* owner, const FileDialogOptions& o) {
    return Run(owner, o, true);
}

std::optional<std::string> BrowseFolder(Dialog* owner, std::string_view title,
                                        const std::string& start) {
    QFileDialog dlg(Owner(owner), QString::fromUtf8(title.data(), qsizetype(title.size())));
    dlg.setObjectName("lw_folder_dialog");
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    const QString given = QString::fromStdString(start);
    // A start folder that is empty or does not exist falls back to the same folder the file
    // dialogs open in.
    dlg.setDirectory(!given.isEmpty() && QDir(given).exists() ? given : StartFolder());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().first().toStdString();
}

}  // namespace ui
