#include "runtime/path_strings.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/files.h"
#include "runtime/file_handle.h"
#include "unicode_text.h"

namespace {

bool IsSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

std::size_t LastSeparator(std::u16string_view text) {
    return text.find_last_of(u"/\\");
}

// Components split at either separator, empty ones dropped.
std::vector<std::u16string_view> Components(std::u16string_view text) {
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsSeparator(text[i])) {
            if (i > start)
                parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Every component but the last, each followed by "/", then last; a leading separator is kept.
std::u16string Rebuild(std::u16string_view original, const std::vector<std::u16string_view>& parts,
                       std::u16string_view last) {
    std::u16string out;
    if (!original.empty() && IsSeparator(original[0]))
        out += u'/';
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        out.append(parts[i]);
        out += u'/';
    }
    out.append(last);
    return out;
}

std::u16string_view Extension(std::u16string_view text) {
    const std::size_t sep = LastSeparator(text);
    const std::size_t dot = text.rfind(u'.');
    if (dot == std::u16string_view::npos || (sep != std::u16string_view::npos && dot < sep))
        return {};
    return text.substr(dot);
}

std::u16string_view FileName(std::u16string_view text, bool withoutExtension) {
    const std::size_t sep = LastSeparator(text);
    std::u16string_view name = sep == std::u16string_view::npos ? text : text.substr(sep + 1);
    if (withoutExtension)
        name.remove_suffix(Extension(text).size());
    return name;
}

struct NoCaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        return ZvqFoldedLower(a) < ZvqFoldedLower(b);
    }
};

using TypeTable = std::map<std::u16string, eZvqFileType, NoCaseLess>;

const TypeTable& Types() {
    static const TypeTable table = {
        {u".jpg", 0x01100001},  {u".jpeg", 0x01100001}, {u".tif", 0x01100002},
        {u".tiff", 0x01100002}, {u".vkr", 0x01100003},  {u".vkw", 0x01100004},
        {u".pct", 0x01200001},  {u".pict", 0x01200001}, {u".png", 0x01200002},
        {u".bmp", 0x01200003},  {u".vkc", 0x01200004},  {u".vk2", 0x01200005},
        {u".mov", 0x02000001},  {u".mpg", 0x02000002},  {u".mpeg", 0x02000002},
        {u".mp4", 0x02000003},  {u".wmv", 0x02000004},  {u".avi", 0x02000005},
        {u".wav", 0x08000001},  {u".txt", 0x08000002},  {u".csv", 0x08000003},
        {u".vkd", 0x08000004},  {u".xmp", 0x08000005},  {u".vkx", 0x08000006},
    };
    return table;
}

// Each type's extensions in the table's (case-insensitive alphabetical) order.
const std::map<eZvqFileType, std::vector<std::u16string>>& ExtensionsByType() {
    static const auto byType = [] {
        std::map<eZvqFileType, std::vector<std::u16string>> m;
        for (const auto& [ext, type] : Types())
            m[type].push_back(ext);
        return m;
    }();
    return byType;
}

// Runs op on the path's full path, or gives fallback when it has none.
template <typename Op>
auto WithFullPath(const CZvqFilePath& path, Op op, decltype(op(CZvqStringData())) fallback) {
    CZvqStringData full;
    if (ZvqFailed(path.GetFullPath(&full)))
        return fallback;
    return op(full);
}

}  // namespace

CZvqStringData ZvqPathAddBackslash(const CZvqStringData& text) {
    const std::u16string_view t = ZvqText(text);
    if (!t.empty() && IsSeparator(t.back()))
        return text;
    return ZvqMakeString(std::u16string(t) + u'/');
}

CZvqStringData ZvqPathRemoveBackslash(const CZvqStringData& text) {
    const std::u16string_view t = ZvqText(text);
    // The root stays the root.
    if (t.size() < 2 || !IsSeparator(t.back()))
        return text;
    return ZvqMakeString(t.substr(0, t.size() - 1));
}

CZvqStringData ZvqPathFindExtension(const CZvqStringData& text, bool withPeriod) {
    std::u16string_view ext = Extension(ZvqText(text));
    if (ext.empty())
        return {};
    if (!withPeriod)
        ext.remove_prefix(1);
    return ZvqMakeString(ext);
}

CZvqStringData ZvqPathFindFileName(const CZvqStringData& text, bool withoutExtension) {
    return ZvqMakeString(FileName(ZvqText(text), withoutExtension));
}

eZvqFileType ZvqPathConvertExtensionToType(const CZvqStringData& extension) {
    const auto it = Types().find(std::u16string(ZvqText(extension)));
    return it == Types().end() ? ZvqFileUtility::kUnknown : it->second;
}

eZvqFileType ZvqPathFindExtensionType(const CZvqStringData& text, bool skipSpecial) {
    const std::u16string_view ext = Extension(ZvqText(text));
    if (ext.empty())
        return ZvqFileUtility::kUnknown;
    if (skipSpecial) {
        const std::uint32_t attribute = CZvqFileHandle::GetAttribute(text);
        if (attribute & ZvqAttribute::kFolder)
            return ZvqFileUtility::kUnknown;
    }
    return ZvqPathConvertExtensionToType(ZvqMakeString(ext));
}

ZvqResult ZvqPathFindTypeExtension(eZvqFileType type, std::vector<CZvqStringData>& out) {
    const auto it = ExtensionsByType().find(type);
    if (it == ExtensionsByType().end())
        return ZvqResultCode::kNoParent;
    std::vector<CZvqStringData> list;
    for (const std::u16string& ext : it->second)
        list.push_back(ZvqMakeString(ext));
    out = std::move(list);
    return ZvqResultCode::kOk;
}

CZvqStringData ZvqPathRenameExtension(const CZvqStringData& text, const CZvqStringData& extension) {
    const std::u16string_view t = ZvqText(text);
    std::u16string_view ext = ZvqText(extension);
    if (!ext.empty() && ext[0] == u'.')
        ext.remove_prefix(1);
    const auto parts = Components(t);
    std::u16string name(FileName(parts.empty() ? t : parts.back(), true));
    if (!ext.empty()) {
        name += u'.';
        name.append(ext);
    }
    return ZvqMakeString(Rebuild(t, parts, name));
}

CZvqStringData ZvqPathRenameFileName(const CZvqStringData& text, const CZvqStringData& name) {
    const std::u16string_view t = ZvqText(text);
    const auto parts = Components(t);
    std::u16string out =
        parts.empty() ? std::u16string(ZvqText(name)) : Rebuild(t, parts, ZvqText(name));
    if (const std::u16string_view ext = Extension(t); ext.size() > 1)
        out.append(ext);
    return ZvqMakeString(out);
}

ZvqResult ZvqSplitFilePath(const CZvqStringData& text, std::vector<CZvqStringData>* out) {
    if (!out)
        return ZvqResultCode::kInvalidArgument;
    out->clear();
    const std::u16string_view t = ZvqText(text);
    if (LastSeparator(t) == std::u16string_view::npos)
        return ZvqResultCode::kOk;
    for (std::u16string_view part : Components(t))
        out->push_back(ZvqMakeString(part));
    return ZvqResultCode::kOk;
}

bool ZvqPathIsEqualOrRootActually(const CZvqStringData& a, const CZvqStringData& b,
                                  bool addBackslash) {
    const std::u16string_view ta = ZvqText(a), tb = ZvqText(b);
    if (ta.empty() || tb.empty() || tb.size() < ta.size())
        return false;
    if (ZvqEqualNoCase(ta, tb))
        return true;
    const std::u16string p(addBackslash ? ZvqText(ZvqPathAddBackslash(a)) : ta);
    return p.size() <= tb.size() && ZvqEqualNoCase(p, tb.substr(0, p.size()));
}

bool ZvqPathIsEqualActually(const CZvqFileHandle& a, const CZvqFilePath& b) {
    return a.IsEqualActually(b);
}
bool ZvqPathIsEqualVirtually(const CZvqFileHandle& a, const CZvqFilePath& b) {
    return a.IsEqualVirtually(b);
}
bool ZvqPathIsEqualOrRootActually(const CZvqFilePath& a, const CZvqFileHandle& b) {
    return b.IsEqualRootPathActually(a);
}
bool ZvqPathIsEqualOrRootVirtually(const CZvqFilePath& a, const CZvqFileHandle& b) {
    return b.IsEqualRootPath(a);
}

// Twins taking a path: the operation on its full path.
CZvqStringData ZvqPathAddBackslash(const CZvqFilePath& path) {
    return WithFullPath(path, [](const CZvqStringData& f) { return ZvqPathAddBackslash(f); }, {});
}
CZvqStringData ZvqPathRemoveBackslash(const CZvqFilePath& path) {
    return WithFullPath(path, [](const CZvqStringData& f) { return ZvqPathRemoveBackslash(f); },
                        {});
}
CZvqStringData ZvqPathFindExtension(const CZvqFilePath& path, bool withPeriod) {
    return WithFullPath(
        path, [&](const CZvqStringData& f) { return ZvqPathFindExtension(f, withPeriod); }, {});
}
CZvqStringData ZvqPathFindFileName(const CZvqFilePath& path, bool withoutExtension) {
    return WithFullPath(
        path, [&](const CZvqStringData& f) { return ZvqPathFindFileName(f, withoutExtension); },
        {});
}
eZvqFileType ZvqPathFindExtensionType(const CZvqFilePath& path, bool skipSpecial) {
    return WithFullPath(
        path, [&](const CZvqStringData& f) { return ZvqPathFindExtensionType(f, skipSpecial); },
        0u);
}
CZvqStringData ZvqPathRenameExtension(const CZvqFilePath& path, const CZvqStringData& extension) {
    return WithFullPath(
        path, [&](const CZvqStringData& f) { return ZvqPathRenameExtension(f, extension); }, {});
}
CZvqStringData ZvqPathRenameFileName(const CZvqFilePath& path, const CZvqStringData& name) {
    return WithFullPath(
        path, [&](const CZvqStringData& f) { return ZvqPathRenameFileName(f, name); }, {});
}
ZvqResult ZvqSplitFilePath(const CZvqFilePath& path, std::vector<CZvqStringData>* out) {
    CZvqStringData full;
    if (const ZvqResult r = path.GetFullPath(&full); ZvqFailed(r))
        return r;
    return ZvqSplitFilePath(full, out);
}
