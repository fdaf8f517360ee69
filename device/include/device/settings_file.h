// The common base of the program's small settings and profile files: one path,
// the file's text, and UTF-16LE file reading and writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Files above this are not read (content stays as it was).
inline constexpr std::size_t kMaxSettingsFileBytes = 64u * 1024u * 1024u;

class PrintXML {
public:
    explicit PrintXML(std::string path = {}) : path_(std::move(path)) {}
    virtual ~PrintXML() = default;

    // Reads a UTF-16LE text file (a UTF-8 or UTF-16LE byte-order mark decides
    // when present; CR LF reads as LF) into content as UTF-8. False when the file
    // cannot be opened; then content is unchanged.
    bool ReadFile(const std::string& path);
    // Writes FF FE and the text as UTF-16LE, LF as CR LF, to the object's path,
    // readable by the user only. False when it cannot be opened or fully written.
    bool WriteFile(std::string_view utf8);

    bool IsLoaded() const { return loaded_ != 0; }
    const std::string& GetPath() const { return path_; }
    const std::string& GetContent() const { return content_; }

protected:
    void SetLoaded(bool loaded) { loaded_ = loaded ? 1 : 0; }
    void SetPath(std::string path) { path_ = std::move(path); }
    void SetContent(std::string content) { content_ = std::move(content); }

private:
    std::uint8_t loaded_ = 0;
    std::string path_;
    std::string content_;
};

// A settings file's bytes as UTF-8 text, decoded as ReadFile does.
std::string DecodeSettingsText(const std::string& bytes);

// Reads a whole file as bytes, at most `limit` of them. False when it cannot
// be opened or read, or is larger than the limit.
bool ReadFileBytes(const std::string& path, std::string& out, std::size_t limit);
// Creates or truncates the file with mode 0600 and writes all bytes.
bool WriteFileBytesPrivate(const std::string& path, std::string_view bytes);
