// The Qt application object, our light palette, one instance per user, and the
// desktop's handlers for addresses and files.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/types.h"

namespace ui {

class Application {
public:
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static std::string ApplicationName();  // the executable's name without extension
    // Runs queued work for up to ms milliseconds (for tests and short waits).
    static void ProcessEvents(int ms = 0);
    // Runs the event loop until Quit, for programs whose windows are all modeless.
    static int Run();
    static void Quit(int code = 0);
    // Names the program to the desktop (its .desktop file id, which the task
    // switcher and Wayland match windows by) and gives every window the
    // product icon.
    static void SetDesktopIdentity(const std::string& desktopId);
    // Sizes of the product icon as rendered for the windows (for tests).
    static std::vector<int> WindowIconSizes();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The light palette the wizard draws with, whatever the desktop theme.
void ApplyLightPalette();

// One instance per user session: a lock file and a local socket. The first
// instance listens; a later one sends one request (a command word and one
// line of argument) and is told it is second.
class SingleInstance {
public:
    explicit SingleInstance(std::string name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock. Otherwise the running
    // instance is asked to raise the window with the given title.
    bool Acquire(const std::string& raiseTitle);
    // The same, handing the running instance `command` (a word of at most 63
    // characters) and `argument` (one line of at most 4095 bytes) instead.
    bool Acquire(const std::string& command, const std::string& argument);
    // A raise request: the title and the later start's activation token (from
    // its launcher; checked, empty when it had none), for Dialog::BringToFront.
    void OnRaiseRequest(
        std::function<void(const std::string& title, const std::string& token)> handler);
    // Every request, raise included. The argument is unchecked outside input.
    void OnRequest(
        std::function<void(const std::string& command, const std::string& argument)> handler);
    void Release();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

bool OpenUrl(const std::string& url);
bool OpenLocalFile(const std::string& path);

}  // namespace ui
