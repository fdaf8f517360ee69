/*
 * Keeps one table of texts by key for the whole process and fills it from a language file. The
 * bytes are cut into sections at the header lines, one section is chosen by code and region, and
 * its KEY=VALUE lines go into the table. The table is cleared once the bytes have been read, so a
 * file that cannot be opened leaves the earlier texts in place, while bytes without a section
 * leave it empty. CZvqStringResource looks a key up and holds the text as UTF-16. Two helpers
 * beside this read the model and serial number of the session's device.
 */
#include "app/language.h"

#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "device/device_session.h"
#include "platform/folders.h"
#include "runtime/string_data.h"

namespace {

constexpr std::string_view kHeader = "ZVLANG=";
constexpr std::string_view kRegion = "ZVREGION=";
// Longest line we read; a longer one is cut there, never read past memory.
constexpr std::size_t kMaxLine = 64 * 1024;
constexpr std::size_t kMaxPathUnits = 259;
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

// Built on first use, so a lookup made before any load meets an empty table, not an unconstructed
// one.
std::map<std::string, std::string>& Table() {
    static std::map<std::string, std::string> table;
    return table;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Works in two passes whose order matters. Two backslashes followed by n become a backslash and a
// line feed; shrinking the run first would leave the line feed alone. A backslash before t stays,
// and DisplayText in the menu code turns that pair into a tab.
std::string Unescape(std::string v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += v[i];
        }
    }
    // Runs of backslashes end as one.
    std::string single;
    for (char c : out) {
        if (c == '\\' && !single.empty() && single.back() == '\\')
            continue;
        single += c;
    }
    return single;
}

// KEY=VALUE with the first '=' at byte 4 or later.
bool ParseEntry(const std::string& line, std::string& key, std::string& value) {
    const std::size_t eq = line.find('=');
    // "ABC=x" has its '=' at byte 3 and is refused; "ABCD=x" passes.
    if (eq == std::string::npos || eq < 4)
        return false;
    key = line.substr(0, eq);
    value = line.substr(eq + 1);
    // Quoted text runs from the first quote to the last, so inner quotes stay and what follows the
    // last one is dropped. With a single quote the rest of the line counts. A value without quotes
    // is taken raw, escapes included.
    const std::size_t first = value.find('"');
    if (first != std::string::npos) {
        const std::size_t last = value.rfind('"');
        value = last == first ? value.substr(first + 1) : value.substr(first + 1, last - first - 1);
        value = Unescape(std::move(value));
    }
    return true;
}

struct Section {
    std::string code;
    std::vector<std::string> lines;  // the header first
};

std::vector<Section> ReadSections(std::string_view bytes) {
    std::vector<Section> sections;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        // npos is the largest size_t, so min also covers a last line without a line feed. The
        // prefix removed next is the full line, so the tail of a cut line is dropped and not read
        // as a line of its own.
        std::string line(bytes.substr(0, std::min(end, kMaxLine)));
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, kHeader.size(), kHeader) == 0) {
            sections.push_back({line.substr(kHeader.size()), {}});
        }
        // Lines before the first header belong to no section and are dropped.
        if (!sections.empty())
            sections.back().lines.push_back(std::move(line));
    }
    return sections;
}

std::string RegionOf(const Section& s) {
    for (const std::string& l : s.lines) {
        if (l.compare(0, kRegion.size(), kRegion) == 0)
            return l.substr(kRegion.size());
    }
    return {};
}

}  // namespace

std::string GetDeviceModelText() {
    const ptp::DeviceInfo* info = DeviceSession::Instance().GetDeviceInfo();
    return info ? info->Model.ToUtf8() : std::string();
}

std::string GetDeviceSerialText() {
    const ptp::DeviceInfo* info = DeviceSession::Instance().GetDeviceInfo();
    std::string serial;
    if (info)
        for (char c : info->SerialNumber.ToUtf8())
            if (!std::isspace(static_cast<unsigned char>(c)))
                serial += c;
    return serial;
}

std::size_t LoadLanguageFileAt(const std::filesystem::path& path, std::string_view code,
                               std::string_view region) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileBytes)
        return 0;  // unreadable, or not a language file of ours
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    std::string bytes(size, '\0');
    in.read(bytes.data(), std::streamsize(size));
    // The file may have shrunk since its size was taken; only the bytes really read are kept.
    bytes.resize(std::size_t(in.gcount()));
    return LoadLanguageText(bytes, code, region);
}

std::size_t LoadLanguageText(std::string_view bytes, std::string_view code,
                             std::string_view region) {
    const std::vector<Section> all = ReadSections(bytes);
    const std::vector<Section>* sections = &all;
    auto& table = Table();
    table.clear();
    const Section* chosen = nullptr;
    // The first section that fits both wins. An empty code or region fits any section, and when
    // nothing fits, the first section of the file is used.
    for (const Section& s : *sections) {
        const bool codeMatches = code.empty() || EqualsIgnoringAsciiCase(s.code, code);
        if (codeMatches && (region.empty() || EqualsIgnoringAsciiCase(RegionOf(s), region))) {
            chosen = &s;
            break;
        }
    }
    if (!chosen && !sections->empty())
        chosen = &sections->front();
    if (!chosen)
        return 0;
    // The header and region lines also pass ParseEntry, so they are stored and counted in the
    // result.
    for (const std::string& l : chosen->lines) {
        std::string key, value;
        if (ParseEntry(l, key, value))
            table.emplace(std::move(key), std::move(value));  // first stays
    }
    return table.size();
}

std::size_t LoadLanguageFile(const char* code, const char* fileName, const char* subfolder,
                             const char* region) {
    if (!code || !fileName)
        return 0;
    std::filesystem::path path = platform::ProgramFolder();
    if (path.empty())
        return 0;
    if (subfolder && *subfolder)
        path /= subfolder;
    path /= fileName;
    if (path.u16string().size() > kMaxPathUnits)
        return 0;
    return LoadLanguageFileAt(path, code, region ? region : "");
}

// The pointer leads into the table and is valid until the next load clears it.
const char* LookupLanguageText(const char* key) {
    if (!key)
        return nullptr;
    auto it = Table().find(key);
    return it == Table().end() ? nullptr : it->second.c_str();
}

CZvqStringResource::CZvqStringResource(const CZvqStringData& text) {
    if (const char16_t* p = text.GetPtrPlatform())
        text_ = p;
}

// A missing key returns false and leaves text_ as it was, which callers that reuse one object rely
// on.
bool CZvqStringResource::LoadByKey(const char* key) {
    const char* value = LookupLanguageText(key);
    if (!value)
        return false;
    CZvqStringData s;
    s.InitWithUtf8(value);
    const char16_t* p = s.GetPtrPlatform();
    text_ = p ? p : u"";
    return true;
}

std::string CZvqStringResource::Utf8() const {
    CZvqStringData s{ZvqCharPlatform(text_.c_str())};
    const char* p = s.GetPtrUtf8();
    return p ? p : "";
}
