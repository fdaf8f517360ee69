// Path texts and string functions over any input: nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/path_strings.h"
#include "runtime/string_functions.h"

// Feeds two texts cut from one input through the string and path functions. Results are ignored,
// since a crash or a hang is what counts here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The cut lies in 0..size, so either half may be empty: with size 4 and a first byte of 9, 9 %
    // 5 is 4 and b gets nothing. Empty input skips the read of data[0].
    const std::size_t cut = size ? data[0] % (size + 1) : 0;
    const std::string a(reinterpret_cast<const char*>(data), cut);
    const std::string b(reinterpret_cast<const char*>(data) + cut, size - cut);
    // c_str() ends at the first zero byte, so t can be shorter than the b.size() passed as a count
    // below.
    const CZvqStringData s(ZvqCharUtf8(a.c_str())), t(ZvqCharUtf8(b.c_str()));
    std::vector<CZvqStringData> parts;
    ZvqStringDataSplit(s, t, &parts);
    ZvqSplitFilePath(s, &parts);
    (void)ZvqStringDataReplace(s, t, s);
    (void)ZvqStringDataTrim(s, t);
    (void)ZvqStringDataStrReverse(s, t);
    (void)ZvqStringDataStrNoCase(s, t);
    (void)ZvqStringDataCmpni(s, t, b.size());
    (void)ZvqPathRenameExtension(s, t);
    (void)ZvqPathRenameFileName(s, t);
    (void)ZvqPathFindFileName(s, true);
    (void)ZvqPathIsEqualOrRootActually(s, t, true);
    (void)ZvqStringDataToNumber(s.GetCharPlatform());
    (void)ZvqStringDataToFloat(t.GetCharPlatform());
    return 0;
}
