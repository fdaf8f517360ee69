/*
 * Checks how shared libraries are found, bound and unloaded when code asks for them by a
 * Windows-style name. The first case covers the name mapping alone; the others load real libraries
 * from the program folder, the system and a scratch folder, and check the error for one that is
 * absent.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/testing/scratch.h"

namespace {
namespace fs = std::filesystem;
using platform::DynamicLibrary;

// The .dll ending is matched in either case and becomes lib....so; a name already in the system's
// form passes unchanged.
TEST(LibraryFileName, MapsTheSystemNameToTheSharedObject) {
    EXPECT_EQ(platform::LibraryFileName("ZvHightarn.dll"), "libZvHightarn.so");
    EXPECT_EQ(platform::LibraryFileName("ZvPtpip.DLL"), "libZvPtpip.so");
    EXPECT_EQ(platform::LibraryFileName("libz.so.1"), "libz.so.1");
}

TEST(DynamicLibrary, FindsTheLibraryInTheProgramFolderFirst) {
    // libzvplatform.so is built beside the test program.
    auto lib = DynamicLibrary::Load("zvplatform.dll");
    ASSERT_TRUE(lib) << DynamicLibrary::LastLoadError();
    EXPECT_EQ(lib->path().parent_path(), platform::ProgramFolder());
    // The entry found is the very function this program calls.
    Dl_info info{};
    // Lookup needs the exported, mangled name; the B5cxx11 part is libstdc++'s ABI tag. dladdr
    // returns 0 when no loaded object holds the address.
    ASSERT_NE(dladdr(lib->Symbol("_ZN8platform13ProgramFolderB5cxx11Ev"), &info), 0);
    EXPECT_EQ(fs::path(info.dli_fname).filename(), "libzvplatform.so");
    EXPECT_EQ(lib->Symbol("NoSuchEntry"), nullptr);
}

TEST(DynamicLibrary, LoadsFromAGivenFolderByTheSystemName) {
    platform::testing::ScratchDir scratch;
    auto system = DynamicLibrary::Load("libm.so.6");
    ASSERT_TRUE(system) << DynamicLibrary::LastLoadError();
    // A copy under another name proves the folder and the name mapping are used.
    Dl_info info{};
    // The library was loaded by bare name, so dladdr is asked which file it really came from.
    ASSERT_NE(dladdr(system->Symbol("cos"), &info), 0);
    fs::copy_file(info.dli_fname, scratch / "libMathCopy.so");

    auto lib = DynamicLibrary::Load((scratch / "MathCopy.dll").string());
    ASSERT_TRUE(lib) << DynamicLibrary::LastLoadError();
    auto cosine = lib->Bind<double(double)>("cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    // The cosine pointer must not be called after this, since its code may be unmapped.
    lib->Unload();
    EXPECT_FALSE(lib->IsLoaded());
    EXPECT_EQ(lib->Symbol("cos"), nullptr);
}

TEST(DynamicLibrary, MissingLibraryFailsWithTheLoadersReason) {
    platform::testing::ScratchDir scratch;
    auto lib = DynamicLibrary::Load((scratch / "Absent.dll").string());
    EXPECT_EQ(lib.error(), std::errc::no_such_file_or_directory);
    // The message names libAbsent.so, which shows that the name was mapped before loading was
    // tried.
    EXPECT_NE(DynamicLibrary::LastLoadError().find("libAbsent.so"), std::string::npos);
}

}  // namespace
