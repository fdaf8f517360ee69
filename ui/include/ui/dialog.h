// A dialog whose controls are addressed by numeric id, as the system's pages are.
// Top-level dialogs run modally; child dialogs sit in an embed place of their parent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/messages.h"
#include "ui/layout.h"
#include "ui/types.h"

namespace ui {

// What a filtered edit box takes. The page's control class decides each typed
// character, and each paste as a whole; what it refuses is dropped without a sound.
class EditFilter {
public:
    virtual bool OnChar(char16_t c) const = 0;                 // true: the key goes in
    virtual bool OnPaste(std::u16string_view text) const = 0;  // true: all of it goes in

protected:
    ~EditFilter() = default;
};

struct EditOptions {
    const EditFilter* filter = nullptr;  // none: any text; must outlive the box
    bool password = false;               // shows one '*' per character
    bool readOnly = false;
    int limit = 0;  // characters; 0 = no limit
};

class Dialog {
public:
    // A top-level dialog when parent is null, else a child shown in one of the
    // parent's embed places (see AttachTo).
    explicit Dialog(Dialog* parent = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    Dialog* Parent() const { return parent_; }

    // Window.
    void SetTitle(std::string_view utf8);
    std::string Title() const;
    void SetMinimumSize(int width, int height);
    // A window of one size, the larger of this and what its content needs,
    // with a minimise box and no maximise box.
    void SetFixedFrame(int minWidth, int minHeight);
    void Minimise();
    bool IsMinimised() const;
    void SetBackground(Colour colour);
    void ShowWindow(bool show);
    bool IsWindowVisible() const;
    // Restores and raises the window and asks the window manager to activate
    // it, with a launcher's activation token where one came with the request.
    void BringToFront(const std::string& activationToken = {});
    int RunModal();  // top-level only; returns the EndDialog value
    void EndDialog(int result);
    bool IsModalRunning() const;
    Rect WindowRect() const;  // in the top-level window's client coordinates
    void Repaint();

    // Control creation. Radio buttons of one dialog form one exclusive group.
    void AddStatic(int id, std::string_view text = {});
    void AddPicture(int id);
    void AddButton(int id, std::string_view text, bool isDefault = false);
    void AddRadio(int id, std::string_view text);
    void AddCheck(int id, std::string_view text);
    void AddEdit(int id, const EditOptions& options = {});
    void AddDropList(int id);
    void AddListBox(int id);    // single selection; the List* calls below apply
    void AddIpAddress(int id);  // dotted IPv4 text, four fields of 0..255; reports FocusLost
    void AddTable(int id);      // a read-only grid of field rows, headings and spacers
    void AddProgress(int id);
    bool HasControl(int id) const;

    // Operations on any control.
    void SetText(int id, std::string_view utf8);
    std::string GetText(int id) const;
    void Enable(int id, bool enable);
    bool IsEnabled(int id) const;
    void ShowControl(int id, bool show);
    bool IsControlVisible(int id) const;  // shown itself (the dialog may be hidden)
    void SetFocus(int id);
    bool HasFocus(int id) const;
    bool ContainsFocus() const;  // the keyboard focus is on one of this dialog's controls
    // Focuses the first enabled, shown input in Tab order (for a radio group its
    // checked choice); false when the dialog has none.
    bool FocusFirstInput();
    int FocusRequests() const;  // how many times SetFocus was called
    void SetFont(int id, double points, bool bold, bool underline = false);
    double FontPoints(int id) const;
    bool FontBold(int id) const;
    void SetTextColour(int id, std::optional<Colour> colour);  // nullopt: the palette's
    std::optional<Colour> TextColour(int id) const;
    Rect ControlRect(int id) const;  // in the top-level window's client coordinates
    void MoveControl(int id, const Rect& rect);
    // Places the control by hand beneath every other control (a backdrop).
    void PlaceBehind(int id, const Rect& rect);
    // Moves the control to the end of the window's Tab order.
    void PutLastInTabOrder(int id);

    // Buttons.
    void SetCheck(int id, bool checked);
    bool IsChecked(int id) const;

    // Edit boxes.
    void SetLimit(int id, int characters);
    int Limit(int id) const;
    int SelectionEnd(int id) const;
    void SetCaret(int id, int position);

    // Drop-down lists.
    void ListClear(int id);
    void ListAdd(int id, std::string_view utf8);
    int ListCount(int id) const;
    void ListSelect(int id, int index);  // -1 clears the selection
    int ListSelected(int id) const;
    std::string ListText(int id, int index) const;
    int ListFindExact(int id, std::string_view utf8) const;  // letter case ignored; -1 none
    void ListRemove(int id, int index);

    // Tables: two columns; rows are only appended.
    enum class TableRow { Field, Heading, Spacer };
    void TableSetColumns(int id, std::string_view first, std::string_view second);
    void TableClear(int id);
    void TableAdd(int id, TableRow kind, std::string_view first, std::string_view second = {});
    int TableRowCount(int id) const;
    std::string TableText(int id, int row, int column) const;
    // Column 0 as wide as its texts, column 1 the rest.
    void TableFitColumns(int id);

    // Progress bars.
    void ProgressSetRange(int id, int low, int high);
    void ProgressSetPos(int id, int pos);
    int ProgressPos(int id) const;
    void ProgressDelta(int id, int delta);

    // Pictures.
    bool SetPictureFile(int id, const std::string& pngPath, Colour background);
    // The platform's standard icon of a message kind (information, warning, error).
    bool SetPictureIcon(int id, MbIcon icon);
    // An SVG drawing rendered at the control's size and the screen's scale.
    bool SetPictureSvg(int id, std::string_view svg, Colour background);

    // Layout. Embed places hold child dialogs attached under the place's id.
    void SetLayout(const LayoutSpec& spec);
    void PlaceLayout();
    // The child's text, choice and progress rows widen to the place's width
    // (their pixel widths become minimum widths).
    void AttachTo(Dialog& host, int placeId);

    // Messages: posted from any thread, delivered in order on the ui thread.
    void Post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
    // The platform message target of this window (posts reach OnMessage).
    platform::TargetHandle Handle() const;
    void SetTimer(int id, int periodMs);
    void KillTimer(int id);
    bool IsTimerRunning(int id) const;

    // Runs the command handler as a click on control or menu item id would.
    void DispatchCommand(int id, Notify code) { OnCommand(id, code); }

    // The native widget, for the ui layer's own helpers and tests.
    void* NativeHandle() const;

protected:
    virtual void OnCommand(int /*id*/, Notify /*code*/) {}
    virtual bool OnMessage(std::uint32_t /*msg*/, std::uintptr_t /*w*/, std::intptr_t /*l*/) {
        return false;
    }
    virtual void OnTimer(int /*id*/) {}
    virtual void OnClose() { EndDialog(0); }   // close box or Alt+F4
    virtual bool OnEscape() { return false; }  // true: consumed
    virtual void OnShowWindow() {}

public:
    struct Impl;  // opaque; public so the layer's widgets can reach it

private:
    Dialog* parent_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui
