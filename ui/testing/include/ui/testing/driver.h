// Drives real ui widgets in tests: clicks, typing, modal answers and screenshots.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialog.h"
#include "ui/types.h"

namespace ui::testing {

// A QApplication for a test program (offscreen in ctest); made once.
void EnsureApplication();

void Click(Dialog& d, int id);                             // left click on the control
void ClickListRow(Dialog& d, int id, int row);             // a list box row
void ClickLabel(Dialog& d, int id);                        // on a choice's text
void TypeText(Dialog& d, int id, std::string_view utf8);   // key by key
void TypeChar(Dialog& d, int id, char16_t c);              // one key with that text
void ClearText(Dialog& d, int id);                         // select all, delete
void PasteText(Dialog& d, int id, std::string_view utf8);  // clipboard + Ctrl+V
void PressEscape(Dialog& d, int id = 0);                   // on a control, or the dialog
void PressEnter(Dialog& d, int id);
void PressBackspace(Dialog& d, int id);  // the key, with the text it carries
void CloseWindow(Dialog& d);             // the close box
// The user picks entry `index` of a drop-down list or list box (keyboard, then a
// click on a list box's row).
void ChooseEntry(Dialog& d, int id, int index);
// Tab (or Shift+Tab) from the focused widget; the id of the control then focused,
// 0 for none of d's controls (the frame's buttons are controls of the frame).
int PressTab(Dialog& d, bool backwards = false);
enum class Key { Up, Down, Home, Space };
void PressKey(Dialog& d, int id, Key key);  // a key without text, on the control
int FocusedControl(Dialog& d);              // as PressTab reports it
void PressEnterOnFocus();                   // Enter where the keyboard focus is
void PressEscapeOnFocus();

// Layout faults of the dialog's visible controls as "id: what" lines: a text that
// does not fit its control (cut off, or wrapped out of sight), a control outside
// the dialog, two controls that overlap.
std::vector<std::string> LayoutFaults(Dialog& d);

void Pump(int ms = 0);
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Saves the dialog's window as $LW_SCREENSHOT_DIR/<name>.png; false without the folder.
bool SaveScreenshot(Dialog& d, const std::string& name);

// How the window's menu is really drawn: the bar's background, and for one
// item of one popup (shown, with the item selected or not) its background and
// the darkest pixel of its text. nullopt when there is no such item.
struct MenuLook {
    Colour barBackground = 0;
    Colour itemBackground = 0;
    Colour darkestText = 0;
};
std::optional<MenuLook> LookAtMenu(Dialog& window, int popup, int item, bool selected);

struct ModalSeen {
    bool shown = false;
    std::string text;  // message box text
    std::string title;
    std::string initialName;  // file dialogs: the proposed name
    std::string folder;       // file dialogs: the folder shown first
    std::vector<std::string> filters;
};

// Armed before the action that opens the modal window; answers the first one seen.
std::shared_ptr<ModalSeen> AnswerMessageBox(MbResult answer);
std::shared_ptr<ModalSeen> AnswerFileDialog(std::optional<std::string> path);  // nullopt: cancel
std::shared_ptr<ModalSeen> ClickAboutPanel(bool right = false);

}  // namespace ui::testing
