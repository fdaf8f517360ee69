// The binding over a library of each kind: our own libZvPtpip.so, and
// libraries of the older generation with the flat entries.
#include "ptpip/binding.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/scratch.h"

// Checks both ways a transport can be built from a loaded library: through its create export, or
// through an adapter laid over flat entries. LoadFlat picks a variant of the test library,
// CreateTransportFromModule binds it, and the tests then call through the vtables. The library
// counts what it has open in a FlatState that State fetches, so reference counting and cleanup can
// be observed from outside. The struct is read straight through the library's pointer, so its
// layout has to match the library's own.
struct FlatState {
    int openEnums = 0;
    int createEnumCalls = 0;
    int openDevices = 0;
    int lastOperation = 0;
    void* lastHandle = nullptr;
    std::uint32_t lastFlags = 0;
};

namespace ptpip {
namespace {

// Resolved from the running executable, so the tests find their libraries whatever the working
// directory is.
std::filesystem::path BinDir() {
    return std::filesystem::canonical("/proc/self/exe").parent_path();
}

// The variant goes before the extension: "_with_create" loads
// libptpip_flat_transport_testlib_with_create.so. A failed load is recorded but not fatal, and the
// caller gets an empty library.
platform::DynamicLibrary LoadFlat(const std::string& variant = "") {
    auto lib = platform::DynamicLibrary::Load(
        (BinDir() / ("libptpip_flat_transport_testlib" + variant + ".so")).string());
    EXPECT_TRUE(lib) << platform::DynamicLibrary::LastLoadError();
    return lib ? std::move(*lib) : platform::DynamicLibrary();
}

FlatState* State(const platform::DynamicLibrary& lib) {
    return lib.Bind<FlatState*()>("FlatTestState")();
}

void Routine(void*, const char16_t*, const PTPI_DEVICE_REPORT*) {}

TEST(BindingTest, OwnLibraryIsUsedThroughItsExport) {
    platform::testing::ScratchDir scratch;
    PTPI_TRANSPORT* t = nullptr;
    ASSERT_EQ(CreateTransportFromDll(u"ZvPtpip.dll", &t), ptpi::kOk);
    std::uint32_t version = 0;
    EXPECT_EQ(t->vtbl->GetApiVersion(t, &version), ptpi::kOk);
    EXPECT_EQ(version, ptpi::kApiVersion);
    t->vtbl->Release(t);
    // t still holds the pointer released above, so the null check after this call proves that a
    // failed create clears it.
    EXPECT_EQ(CreateTransportFromDll(u"NoSuchLibrary.dll", &t), ptpi::kFail);
    EXPECT_EQ(t, nullptr);
}

TEST(BindingTest, LibraryWithBothKindsUsesItsExportOnly) {
    auto lib = LoadFlat("_with_create");
    PTPI_TRANSPORT* t = nullptr;
    EXPECT_EQ(CreateTransportFromModule(lib, &t), ptpi::kFail);  // the export's own result
    EXPECT_EQ(t, nullptr);
}

TEST(BindingTest, MissingFlatEntryCannotBeBound) {
    auto lib = LoadFlat("_no_cancel_get_evt");
    PTPI_TRANSPORT* t = nullptr;
    EXPECT_EQ(CreateTransportFromModule(lib, &t), ptpi::kFail);
    EXPECT_EQ(t, nullptr);
    // An empty library is an ordinary failure too.
    EXPECT_EQ(CreateTransportFromModule(platform::DynamicLibrary(), &t), ptpi::kFail);
}

TEST(BindingTest, FlatAdapterTables) {
    auto lib = LoadFlat();
    FlatState* s = State(lib);
    PTPI_TRANSPORT* t = nullptr;
    ASSERT_EQ(CreateTransportFromModule(lib, &t), ptpi::kOk);
    std::uint32_t version = 0;
    EXPECT_EQ(t->vtbl->GetApiVersion(t, &version), ptpi::kOk);
    EXPECT_EQ(version, 0x20001u);
    const char16_t* text = u"x";
    // text starts non-null, so the next check shows that the refused call clears it.
    EXPECT_EQ(t->vtbl->GetInitiatorGuid(t, &text), ptpi::kNotSupported);
    EXPECT_EQ(text, nullptr);
    // An operation the adapter lacks is a null slot, so callers have to test it before calling.
    EXPECT_EQ(t->vtbl->PingDev, nullptr);

    // Flags 0: one pass, nothing left open; flags 1: one standing enumeration.
    EXPECT_EQ(t->vtbl->SetEnumRoutine(t, 0, Routine, nullptr), ptpi::kOk);
    EXPECT_EQ(s->openEnums, 0);
    EXPECT_EQ(s->createEnumCalls, 1);
    EXPECT_EQ(t->vtbl->SetEnumRoutine(t, 1, Routine, nullptr), ptpi::kOk);
    // Setting the routine again while an enumeration stands must not leave two open.
    EXPECT_EQ(t->vtbl->SetEnumRoutine(t, 1, Routine, nullptr), ptpi::kOk);
    EXPECT_EQ(s->openEnums, 1);

    PTPI_DEV* d = nullptr;
    EXPECT_EQ(t->vtbl->OpenDevice(t, u"fail", 0, &d), static_cast<PTPI_HRESULT>(0x80070037));
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(t->vtbl->AddRef(t), 2u);  // the failed open left the count as it was
    EXPECT_EQ(t->vtbl->Release(t), 1u);

    ASSERT_EQ(t->vtbl->OpenDevice(t, u"ptp://10.0.0.1:15740/", 0, &d), ptpi::kOk);
    PTPI_COMMAND c{};
    c.operationCode = 0x1001;
    EXPECT_EQ(d->vtbl->SendCmd(d, &c), ptpi::kOk);
    EXPECT_EQ(s->lastOperation, 0x1001);
    EXPECT_NE(s->lastHandle, static_cast<void*>(d));  // the flat handle, not ours
    PTPI_EVENT e{};
    EXPECT_EQ(d->vtbl->GetEvt(d, &e), ptpi::kCancelled);
    EXPECT_EQ(d->vtbl->GetResponderName(d, &text), ptpi::kNotSupported);
    PTPI_TRANSPORT* parent = nullptr;
    EXPECT_EQ(d->vtbl->GetTransport(d, &parent), ptpi::kOk);
    EXPECT_EQ(parent, t);
    // GetTransport hands out a counted reference. Without this release the caller's last Release
    // below would return 2, not 1.
    parent->vtbl->Release(parent);

    // The device keeps its transport alive past the caller's last release.
    EXPECT_EQ(t->vtbl->Release(t), 1u);
    EXPECT_EQ(s->openEnums, 1);
    EXPECT_EQ(s->openDevices, 1);
    d->vtbl->Release(d);
    EXPECT_EQ(s->openDevices, 0);
    EXPECT_EQ(s->openEnums, 0);  // the transport went with it, closing its enumeration
}

}  // namespace
}  // namespace ptpip
