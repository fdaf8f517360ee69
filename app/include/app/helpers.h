// Small stateless helpers shared by the shell, the pages and the settings code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

std::string WideToMultiByte(std::u16string_view wide);
std::u16string MultiByteToWide(std::string_view narrow);
std::string BytesToHexText(const std::uint8_t* bytes, std::size_t count);
inline std::string FromProfileText(std::string_view t) {
    return std::string(t);
}
inline std::string ToProfileText(std::string_view t) {
    return std::string(t);
}
std::string GetLanguageStringUtf8(const char* key);  // empty when missing

std::u16string GuidToText(std::string_view digits32);
void TextToGuid(std::u16string_view text, std::array<std::uint8_t, 16>& record);

void FindYenBackslash(std::string_view text, bool& backslash, bool& yen);
std::string MakeYenBackslashVariant(std::string_view text, bool& backslash, bool& yen);

// Here every system is newer than the ones these tests were written for.
inline bool IsWindowsXpSp2OrLater() {
    return true;
}
inline bool IsWindows8OrLater() {
    return true;
}

bool IsMakerProductInstalled(std::string_view name);
std::string GetMessageCentrePath(bool appendFileName);
void StartMessageCentre();

std::string GetProductVersionMajorMinor();
std::u16string GetProductVersionText();

std::string GetModuleDirectory();  // no trailing separator
// The shell's folder ids the program uses: 26, 28, 35, 36, 38, 39. Created when missing.
std::string GetSpecialFolderPath(int csidl);
std::string GetCommonAppDataFolder();
std::string GetAppDataFolder();
std::string GetMyPicturesFolder();

// Fills each "%s" (also "%ls", "%S") of a language text with the next argument
// and "%%" with "%"; never passes the text to printf, so a text cannot act
// as a format string.
std::string FormatLanguageText(std::string_view format,
                               std::initializer_list<std::string_view> args);
