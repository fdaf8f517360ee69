// The program's start-up sequence and the first-run carry-over of settings.
#pragma once

#include "app/page_manager.h"

class LQ3_Setup_Application {
public:
    // Runs the whole program; the result is the process's exit code.
    static int InitInstance(int argc, char** argv, const PageFactory& factory);
};

// On the first run per user, writes the destination-folder settings, taken
// from the older storage plug-in's key where it has usable values.
void MigrateFirstRun();

inline constexpr const char* kLanguageFileName = "LinkwrightLang.nlf";
inline constexpr const char* kLanguageLoadError = "Load error : LinkwrightLang.nlf";
inline constexpr const char* kDesktopId = "org.linkwright.Linkwright";  // .desktop file id
