// The message dialog program: one of six fixed messages, by number, in the
// user's language; one running instance per user takes later starts' numbers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/application.h"
#include "ui/dialog.h"

class CZvqStringData;

inline constexpr const char* kZvLQXLanguageFile = "LQXImageTransferLang.nlf";
inline constexpr const char* kZvLQXLoadError = "Load error : LQXImageTransferLang.nlf";

// Window messages of the program.
inline constexpr std::uint32_t WM_ZVLQX_DIALOG_CLOSED = platform::WM_APP + 1;  // w: the dialog
inline constexpr std::uint32_t WM_ZVLQX_SHOW_MESSAGE = platform::WM_APP + 2;   // w: the number
inline constexpr std::uint32_t WM_ZVLQX_CLOSE = 0x0010;                        // WM_CLOSE

// Control ids of the message dialog.
inline constexpr int IDC_ZVLQX_OK = 1;
inline constexpr int IDC_ZVLQX_ICON = 1000;
inline constexpr int IDC_ZVLQX_TEXT = 1001;

// The language key of a message number's text.
const char* ZvLQXMessageKey(std::int32_t number);

// The command line: every argument, flag ("-"/"/" taken off) or not, sets the
// number as atoi reads it; the last one wins.
struct MyCommandLineInfo {
    std::int32_t number = 0;
    void ParseParam(const std::string& param, bool flag, bool last);
};
void ParseCommandLine(const std::vector<std::string>& arguments, MyCommandLineInfo& info);

// A machine-hive string value, 64-bit view first, then the 32-bit view.
// 0 on success, 0x1101 on any failure (missing, not a non-empty string).
std::uint32_t ZvLQXReadRegistryString(const char16_t* path, const char16_t* name,
                                      CZvqStringData& out);
// The language file in `folder` for `code` (empty: the first section), without
// a region filter. The number of entries, 0 on failure.
std::size_t ZvLQXLoadLangFile(const std::filesystem::path& folder, const char* code);

class CZvLQXMsgManager;

// One modeless message window.
class CZvLQXMessageDialogDlg : public ui::Dialog {
public:
    CZvLQXMessageDialogDlg(CZvLQXMsgManager& manager, std::int32_t number);
    std::int32_t Number() const { return number_; }
    void OnInitDialog();

protected:
    void OnCommand(int id, ui::Notify code) override;
    bool OnMessage(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) override;
    void OnClose() override { OnCancel(); }
    bool OnEscape() override {
        OnCancel();
        return true;
    }

private:
    void OnCancel();
    CZvLQXMsgManager& manager_;
    std::int32_t number_;
};

// The hidden main window: keeps the open message windows, one per number.
class CZvLQXMsgManager : public ui::Dialog {
public:
    explicit CZvLQXMsgManager(std::int32_t number);
    ~CZvLQXMsgManager() override;

    void OnInitDialog();
    // Called once the last message window closed.
    void OnClosed(std::function<void()> handler) { onClosed_ = std::move(handler); }
    bool IsClosed() const { return closed_; }

    // A number handed over by a later start (its text, unchecked).
    void OnHandedOver(const std::string& text);

    std::size_t DialogCount() const { return dialogs_.size(); }
    CZvLQXMessageDialogDlg* DialogAt(std::size_t index) const { return dialogs_[index].get(); }
    int CurrentIndex() const { return current_; }

protected:
    bool OnMessage(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) override;

private:
    void OpenMessage(std::int32_t number);
    void ShowNumber(std::int32_t number);
    void CloseDialog(std::uintptr_t which);
    void BringToFront(CZvLQXMessageDialogDlg& d);

    std::vector<std::unique_ptr<CZvLQXMessageDialogDlg>> dialogs_;
    int current_ = -1;
    std::int32_t number_;
    bool closed_ = false;
    std::function<void()> onClosed_;
};

struct ZvLQXRunOptions {
    std::filesystem::path folder;  // where the language file lies
    std::string instanceName;      // the single-instance name
};

// The first instance: the channel that takes later starts' numbers, and the manager.
struct ZvLQXInstance {
    explicit ZvLQXInstance(const std::string& name, std::int32_t number)
        : single(name), manager(number) {}
    ui::SingleInstance single;
    CZvLQXMsgManager manager;
};

// The start-up sequence once the application object exists. The first
// instance comes back with its first window open; null when this start ends
// at once (language file unusable, no positive number, number handed over).
std::unique_ptr<ZvLQXInstance> ZvLQXStart(const std::vector<std::string>& arguments,
                                          const ZvLQXRunOptions& options);

class CZvLQXMessageDialogApp {
public:
    static int InitInstance(int argc, char** argv);
};
