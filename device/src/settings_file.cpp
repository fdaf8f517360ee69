#include "device/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/text.h"
#include "ptp/packing.h"

namespace {

std::u16string DecodeText(const std::string& bytes) {
    std::size_t start = 0;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return platform::Utf8ToUtf16(std::string_view(bytes).substr(3));
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0)
        start = 2;
    return ptp::ReadUtf16Le(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + start,
                                      bytes.size() - start));
}

std::u16string DropCarriageReturnsBeforeLineFeeds(const std::u16string& in) {
    std::u16string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n')
            continue;
        out.push_back(in[i]);
    }
    return out;
}

}  // namespace

std::string DecodeSettingsText(const std::string& bytes) {
    return platform::Utf16ToUtf8(DropCarriageReturnsBeforeLineFeeds(DecodeText(bytes)));
}

bool ReadFileBytes(const std::string& path, std::string& out, std::size_t limit) {
    auto opened = platform::OpenRegularFile(path, O_RDONLY);
    if (!opened)
        return false;
    const platform::UniqueFd& fd = *opened;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0)
        return false;
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        return false;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        bytes.append(buf, static_cast<std::size_t>(n));
        if (bytes.size() > limit)
            return false;
    }
    out = std::move(bytes);
    return true;
}

bool WriteFileBytesPrivate(const std::string& path, std::string_view bytes) {
    auto opened = platform::OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!opened)
        return false;
    platform::UniqueFd& fd = *opened;
    // An existing file keeps no wider access than a new one would get.
    if (fchmod(fd.get(), 0600) != 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd.release()) == 0;
}

bool PrintXML::ReadFile(const std::string& path) {
    if (!platform::OpenRegularFile(path, O_RDONLY))
        return false;
    std::string bytes;
    // A file too large to take leaves content as it was, yet counts as opened.
    if (!ReadFileBytes(path, bytes, kMaxSettingsFileBytes))
        return true;
    content_ = DecodeSettingsText(bytes);
    return true;
}

bool PrintXML::WriteFile(std::string_view utf8) {
    std::u16string text = platform::Utf8ToUtf16(utf8);
    std::u16string lines;
    lines.reserve(text.size() + 64);
    for (char16_t u : text) {
        if (u == u'\n')
            lines.push_back(u'\r');
        lines.push_back(u);
    }
    std::vector<std::uint8_t> bytes = {0xFF, 0xFE};
    ptp::ByteWriter out(bytes);
    ptp::WriteUtf16Le(out, lines);
    return WriteFileBytesPrivate(
        path_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
