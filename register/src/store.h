// The register store in the machine hive: Software\Zorvel\JDL2\<group>\<record>.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct JDLRegRecord {
    std::string group, name;
    std::string version, region, language, executionEnv;
    std::int32_t additional = 0, unchkRegion = 0, unchkLanguage = 0;
};

struct JDLRegRecord3 : JDLRegRecord {
    std::string versionMajor, versionMinor, versionPatch;
    std::string productId, deliveryRoot;
};

// Version forms.
std::string JDLNormalizeVersion(std::string_view text);
std::string JDLCompactVersion(std::string_view text);
void JDLSplitVersion(std::string_view text, std::string& major, std::string& minor,
                     std::string& patch);

// Longest group or record name: its 32-byte field with the terminator.
inline constexpr std::size_t kJDLMaxName = 31;
// True for a name that may become one key of a path: not empty, no separator,
// not "." or "..", at most kJDLMaxName bytes. A refused name is reported on
// stderr, as the exports have no other way to say why.
bool JDLNameIsUsable(const char* name, const char* what);

int JDLRegReadRecord(const std::string& group, const std::string& name, JDLRegRecord& out);
int JDLRegReadRecord3(const std::string& group, const std::string& name, JDLRegRecord3& out);
int JDLRegReadGroup(const std::string& group, std::vector<JDLRegRecord>& out);
int JDLRegReadGroup3(const std::string& group, std::vector<JDLRegRecord3>& out);
int JDLRegReadAll(std::vector<JDLRegRecord>& out);
int JDLRegReadAll3(std::vector<JDLRegRecord3>& out);
int JDLRegWriteRecord(const JDLRegRecord& record);
int JDLRegWriteRecord3(const JDLRegRecord3& record);
int JDLRegDeleteRecord(const std::string& group, const std::string& name);
int JDLRegDeleteGroup(const std::string& group);
int JDLRegCountGroup(const std::string& group);
int JDLRegCountAll();
