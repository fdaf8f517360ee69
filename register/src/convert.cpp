#include "convert.h"

#include <cstring>

#ifndef JDL_LANGUAGE_CHARS
#define JDL_LANGUAGE_CHARS 2
#endif

namespace {

constexpr std::uint32_t kFlagMask =
    kJDLFlagAdditional | kJDLFlagUnchkRegion | kJDLFlagUnchkLanguage;

std::uint32_t FlagsOf(const JDLRegRecord& r) {
    return ((r.additional & 1) ? kJDLFlagAdditional : 0) |
           ((r.unchkRegion & 1) ? kJDLFlagUnchkRegion : 0) |
           ((r.unchkLanguage & 1) ? kJDLFlagUnchkLanguage : 0);
}

void SetFlags(JDLRegRecord& r, std::uint32_t flags) {
    r.additional = (flags & kJDLFlagAdditional) ? 1 : 0;
    r.unchkRegion = (flags & kJDLFlagUnchkRegion) ? 1 : 0;
    r.unchkLanguage = (flags & kJDLFlagUnchkLanguage) ? 1 : 0;
}

std::string Dotted(const char* major, const char* minor, const char* patch) {
    return JDLFieldText(major, 4) + "." + JDLFieldText(minor, 4) + "." + JDLFieldText(patch, 4);
}

}  // namespace

std::string JDLFieldText(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

void JDLCutCopy(char* field, std::size_t n, const std::string& text) {
    const std::size_t len = std::min(n, strnlen(text.c_str(), text.size()));
    std::memcpy(field, text.data(), len);
    field[len] = '\0';
}

void JDLRecToV1(const JDLRegRecord& r, JDLRecord& out) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(&out);
    std::memset(bytes, 0, sizeof out);
    std::memset(bytes + 32, ' ', 12);
    JDLCutCopy(out.name, kJDLMaxName, r.name);
    JDLCutCopy(out.region, 3, r.region);
    JDLCutCopy(out.language, JDL_LANGUAGE_CHARS, r.language);
    JDLCutCopy(out.version, 3, JDLCompactVersion(r.version));
    out.flags = FlagsOf(r);
}

JDLRegRecord JDLRecFromV1(const std::string& group, const JDLRecord& record) {
    JDLRegRecord r;
    r.group = group;
    r.name = JDLFieldText(record.name, sizeof record.name);
    r.region = JDLFieldText(record.region, sizeof record.region);
    r.language = JDLFieldText(record.language, sizeof record.language);
    r.version = JDLNormalizeVersion(JDLFieldText(record.version, sizeof record.version));
    SetFlags(r, record.flags);
    return r;
}

void JDLRec3ToInfo(const JDLRegRecord3& r, JDLRec3Info& out) {
    std::memset(&out, 0, sizeof out);
    JDLCutCopy(out.region, 3, r.region);
    JDLCutCopy(out.language, 2, r.language);
    out.flags = FlagsOf(r);
    JDLCutCopy(out.versionMajor, 3, r.versionMajor);
    JDLCutCopy(out.versionMinor, 3, r.versionMinor);
    JDLCutCopy(out.versionPatch, 3, r.versionPatch);
    JDLCutCopy(out.productId, 15, r.productId);
    JDLCutCopy(out.deliveryRoot, 15, r.deliveryRoot);
    JDLCutCopy(out.executionEnv, 31, r.executionEnv);
}

JDLRegRecord3 JDLRec3FromInfo(const std::string& group, const std::string& name,
                              JDLRec3Info& info) {
    auto* bytes = reinterpret_cast<char*>(&info);
    for (std::size_t last : {3, 7, 15, 19, 23, 39, 55, 87})
        bytes[last] = '\0';
    JDLRegRecord3 r;
    r.group = group;
    r.name = name;
    r.versionMajor = info.versionMajor;
    r.versionMinor = info.versionMinor;
    r.versionPatch = info.versionPatch;
    r.version =
        JDLNormalizeVersion(Dotted(info.versionMajor, info.versionMinor, info.versionPatch));
    r.region = info.region;
    r.language = info.language;
    r.productId = info.productId;
    r.deliveryRoot = info.deliveryRoot;
    r.executionEnv = info.executionEnv;
    SetFlags(r, info.flags);
    return r;
}

JDLRecord JDLRecordFromInfo(const std::string& name, const JDLRec3Info& info) {
    JDLRecord rec;
    std::memset(&rec, 0, sizeof rec);
    JDLCutCopy(rec.name, kJDLMaxName, name);
    JDLCutCopy(rec.region, 3, JDLFieldText(info.region, sizeof info.region));
    JDLCutCopy(rec.language, 2, JDLFieldText(info.language, sizeof info.language));
    JDLCutCopy(rec.version, 3,
               JDLCompactVersion(Dotted(info.versionMajor, info.versionMinor, info.versionPatch)));
    rec.flags = info.flags & kFlagMask;
    return rec;
}

void JDLInfoFromRecord(const JDLRecord& record, JDLRec3Info& out) {
    std::memset(&out, 0, sizeof out);
    out.flags = record.flags & kFlagMask;
    JDLCutCopy(out.region, 3, JDLFieldText(record.region, sizeof record.region));
    JDLCutCopy(out.language, 2, JDLFieldText(record.language, sizeof record.language));
    std::string major, minor, patch;
    JDLSplitVersion(JDLNormalizeVersion(JDLFieldText(record.version, 3)), major, minor, patch);
    JDLCutCopy(out.versionMajor, 3, major);
    JDLCutCopy(out.versionMinor, 3, minor);
    JDLCutCopy(out.versionPatch, 3, patch);
}
