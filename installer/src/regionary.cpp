#include "installer/regionary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileClose {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileClose>;

// A folder opens for reading here but not on the system the installers come
// from, so it counts as not opened.
File OpenForReading(const char* path) {
    if (!path)
        return nullptr;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "r");
    if (!f)
        close(fd);
    return File(f);
}

// At most `keep` characters of the first line (read up to 255), terminated.
// The line ending's CR goes too: these files are written with CRLF.
void FirstLinePrefix(FILE* f, char* out, std::size_t keep) {
    char line[256] = {};
    if (!f || !std::fgets(line, sizeof line, f))
        line[0] = '\0';
    std::size_t n = std::strcspn(line, "\n");
    if (n > 0 && line[n - 1] == '\r')
        --n;
    n = std::min(n, keep);
    std::memcpy(out, line, n);
    out[n] = '\0';
}

}  // namespace

int GetLangRegion(char* language, char* region, const char* languagePath, const char* regionPath) {
    File languageFile = OpenForReading(languagePath);
    if (!languageFile) {
        if (language)
            std::memcpy(language, kRegionaryFailureText, sizeof kRegionaryFailureText);
        return -1;
    }
    File regionFile = OpenForReading(regionPath);
    if (language)
        FirstLinePrefix(languageFile.get(), language, 3);
    if (region)
        FirstLinePrefix(regionFile.get(), region, 2);
    return 0;
}

int GetEnvironmentSetting_CheckBox(const char* path) {
    File f = OpenForReading(path);
    return f && !std::ferror(f.get()) ? 1 : -1;
}
