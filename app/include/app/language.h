// The language file and the process-wide table of texts by key.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

class CZvqStringData;

// Reads the section of `fileName` (beside the program, or in `subfolder` there)
// whose ZVLANG code equals `code` (ASCII case ignored; empty: the first
// section). With a region, a section whose ZVREGION differs is passed over.
// Returns the number of entries now in the table, 0 on failure.
std::size_t LoadLanguageFile(const char* code, const char* fileName, const char* subfolder,
                             const char* region = nullptr);
// The same for a file at a known path (the loader behind LoadLanguageFile).
std::size_t LoadLanguageFileAt(const std::filesystem::path& path, std::string_view code,
                               std::string_view region = {});
// The same for the file's bytes (the parser behind both).
std::size_t LoadLanguageText(std::string_view bytes, std::string_view code,
                             std::string_view region = {});
// The UTF-8 text of a key, or null when the key is null or not in the table.
const char* LookupLanguageText(const char* key);

// The open device's DeviceInfo Model, and its SerialNumber with every white-space
// character removed, as UTF-8; empty without device information.
std::string GetDeviceModelText();
std::string GetDeviceSerialText();

// A language text by key, held as UTF-16.
class CZvqStringResource {
public:
    CZvqStringResource() = default;
    explicit CZvqStringResource(const CZvqStringData& text);

    // True when the key is in the table; the text becomes its value ('%'
    // taken literally). False leaves the previous text.
    bool LoadByKey(const char* key);

    const std::u16string& Text() const { return text_; }
    std::string Utf8() const;
    bool IsEmpty() const { return text_.empty(); }

private:
    std::u16string text_;
};
