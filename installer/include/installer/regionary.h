// libRegionary.so: the language and region codes an installation keeps in
// two one-line text files. Narrow texts, no state.
#pragma once

#define REGIONARY_API extern "C" __attribute__((visibility("default")))

// Up to 3 characters of the language file's first line into `language`
// (8 bytes at least) and up to 2 of the region file's into `region` (3 bytes
// at least). 0 when the language file opened; -1 and the failure text in
// `language` otherwise, `region` untouched.
REGIONARY_API int GetLangRegion(char* language, char* region, const char* languagePath,
                                const char* regionPath);

// 1 when the file can be opened for reading, -1 otherwise (folders included).
REGIONARY_API int GetEnvironmentSetting_CheckBox(const char* path);

// "Failure" in code page 932, as the installers compare it.
inline constexpr char kRegionaryFailureText[] = "\x8E\xB8\x94\x73";
