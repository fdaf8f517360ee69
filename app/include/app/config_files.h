// Where the configuration files are looked for, and reading them into the session.
#pragma once

#include <string>

namespace ui {
class Dialog;
}

bool PrepareConfigFolders();  // false, always
void RunProfileCheckTool(ui::Dialog* owner, bool showMessages);
bool SelectConfigFolder();
bool LoadPidTable();
bool LoadCameraCategories();
bool LoadServerLinks();
std::string GetConfigFolder();
std::string GetDataFolder();
