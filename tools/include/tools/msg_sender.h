// The shell notifier: started with a file's path, it hands the folder and the
// file to the registered outside component as item-ID lists. Always exit code 1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell_namespace.h"
#include "tools/msg_component.h"

// Longest path converted, in UTF-16 units; a longer one is refused whole.
inline constexpr std::size_t kZvMsgSenderMaxPath = 255;

// The command line: the arguments after the program name, joined by one blank.
std::string ZvMsgSenderCommandLine(const std::vector<std::string>& arguments);
// The text between the first two double quotes; the whole line with fewer quotes.
std::string ZvMsgSenderExtractPath(std::string_view commandLine);
// The part before the last separator ('/' or '\'); empty without one.
std::string ZvMsgSenderFolderOf(std::string_view path);

// The desktop folder's item-ID list of the path; null for an empty path, one
// over the limit, or one the desktop folder cannot parse.
platform::shell::IdListPtr ZvMsgSenderPathToItemIDList(std::string_view path);

// The argument of a component call: an array of variants, each holding one
// item-ID list as bytes, terminator included. Owns what it points to.
struct ZvMsgPackedLists {
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<ZvMsgVariant> elements;
    ZvMsgVariant argument{0, 0, nullptr};
};
// False (output cleared) when a list is missing.
bool ZvMsgSenderPackItemIDList(const std::vector<const platform::shell::IdList*>& lists,
                               ZvMsgPackedLists& out);

// Tells the component; the result of NotifyFile, 1 when it was not called.
std::int32_t ZvMsgSenderNotify(const std::string& folder, const std::string& path);
// Tells the desktop that the folder changed.
void ZvMsgSenderShellNotify(const std::string& folder);
// The whole program; its exit code.
int ZvMsgSenderMain(const std::vector<std::string>& arguments);
