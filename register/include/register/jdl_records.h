// The register library's interface: the records that cross it and its exports.
// Texts are narrow, zero-terminated, in the system code page; exports return 1
// for success and 0 for failure (list reads and counts: how many they filled).
#pragma once

#include <cstddef>
#include <cstdint>

#define JDL_API extern "C" __attribute__((visibility("default")))

struct JDLRecord {
    char name[32];
    char region[4];
    char language[4];
    char version[4];  // compact form: one character per part
    std::uint32_t flags;
    std::uint8_t reserved[8];
};

struct JDLRecElement {
    char group[32];
    JDLRecord record;
};

struct JDLRec3Info {
    char region[4];
    char language[4];
    std::uint32_t flags;
    char versionMajor[4];
    char versionMinor[4];
    char versionPatch[4];
    char productId[16];
    char deliveryRoot[16];
    char executionEnv[32];
};

struct JDLRec3Element {
    char group[32];
    char name[32];
    JDLRec3Info info;
};

static_assert(sizeof(JDLRecord) == 56 && offsetof(JDLRecord, flags) == 44);
static_assert(sizeof(JDLRecElement) == 88 && offsetof(JDLRecElement, record) == 32);
static_assert(sizeof(JDLRec3Info) == 88 && offsetof(JDLRec3Info, executionEnv) == 56);
static_assert(sizeof(JDLRec3Element) == 152 && offsetof(JDLRec3Element, info) == 64);

// Flag bits of JDLRecord::flags and JDLRec3Info::flags.
inline constexpr std::uint32_t kJDLFlagAdditional = 0x01;
inline constexpr std::uint32_t kJDLFlagUnchkRegion = 0x10;
inline constexpr std::uint32_t kJDLFlagUnchkLanguage = 0x20;

// Version 1 (both builds, and the older library's entries).
JDL_API int JDLRecWrite(const char* group, JDLRecord* record);
JDL_API int JDLRecWriteAppInfo(const char* group, const char* name, const char* executionEnv);
JDL_API int JDLRecRead(const char* group, JDLRecord* record);
JDL_API int JDLRecArrayRead(const char* group, int count, JDLRecord* records);
JDL_API int JDLRecAllRead(int count, JDLRecElement* elements);
JDL_API int JDLRecReadAppInfo(const char* group, const char* name, char* executionEnv);
JDL_API int JDLRecDelete(const char* group, const char* name);
JDL_API int JDLRecAllDelete(const char* group);
JDL_API int JDLRecGetCount(const char* group);
JDL_API int JDLRecGetAllCount();

// Version 3 (libJDLRecLib3 only).
JDL_API int JDLRec3Read(const char* group, const char* name, JDLRec3Info* info);
JDL_API int JDLRec3Write(const char* group, const char* name, JDLRec3Info* info);
JDL_API int JDLRec3ArrayRead(const char* group, int count, JDLRec3Element* elements);
JDL_API int JDLRec3AllRead(int count, JDLRec3Element* elements);
JDL_API int JDLRec3ArrayWrite(int count, JDLRec3Element* elements);
JDL_API int JDLRec3Delete(const char* group, const char* name);

// Entry types, for binding by name.
using JDLRecWriteFn = int(const char*, JDLRecord*);
using JDLRecWriteAppInfoFn = int(const char*, const char*, const char*);
using JDLRecReadFn = int(const char*, JDLRecord*);
using JDLRecArrayReadFn = int(const char*, int, JDLRecord*);
using JDLRecAllReadFn = int(int, JDLRecElement*);
using JDLRecReadAppInfoFn = int(const char*, const char*, char*);
using JDLRecDeleteFn = int(const char*, const char*);
using JDLRecAllDeleteFn = int(const char*);
using JDLRecGetCountFn = int(const char*);
using JDLRecGetAllCountFn = int();
using JDLRec3ReadFn = int(const char*, const char*, JDLRec3Info*);
using JDLRec3WriteFn = int(const char*, const char*, JDLRec3Info*);
using JDLRec3ArrayReadFn = int(const char*, int, JDLRec3Element*);
using JDLRec3AllReadFn = int(int, JDLRec3Element*);
using JDLRec3ArrayWriteFn = int(int, JDLRec3Element*);
using JDLRec3DeleteFn = int(const char*, const char*);
