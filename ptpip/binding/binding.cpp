/*
 * Gives callers one PTPI_TRANSPORT interface whichever generation of the library was loaded. A
 * library with its own factory entry hands out its own object; otherwise an adapter object is
 * filled with the flat entries, and the functions in the two tables forward to them. Callers see
 * just the embedded interface, from which each table function finds its way back to the owning
 * object. Objects are reference counted and a device holds a reference to its transport, so the
 * transport outlasts its devices whatever the order of release. The library's code must stay
 * loaded as long as such an object lives.
 */
#include "ptpip/binding.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/text.h"

namespace ptpip {
namespace {

constexpr std::uint32_t kDestroyedCount = 0xFFFFFFFF;
// As a signed value this is -1, so it counts as a failure but differs from the codes in ptpi.h.
constexpr PTPI_HRESULT kNoEntry = static_cast<PTPI_HRESULT>(0xFFFFFFFF);

template <typename Interface>
struct PtpiBaseObj;

// What callers hold: the table pointer first, then the way back to the object.
template <typename Interface>
struct Embedded : Interface {
    PtpiBaseObj<Interface>* owner;
};

// The virtual destructor gives this type a hidden table pointer of its own, so `iface` does not
// share the object's address and a plain cast from the interface would miss; hence the owner
// pointer. The count starts at 1, the reference that the creator hands to the caller.
template <typename Interface>
struct PtpiBaseObj {
    Embedded<Interface> iface{};
    std::atomic<std::uint32_t> refs{1};
    PtpiBaseObj() { iface.owner = this; }
    virtual ~PtpiBaseObj() { refs = kDestroyedCount; }
    // A copied `iface.owner` would still point to the first object.
    PtpiBaseObj(const PtpiBaseObj&) = delete;
    PtpiBaseObj& operator=(const PtpiBaseObj&) = delete;
};

// Neither cast is checked: the pointer must come from an adapter made in this file, with Obj as
// its real type. An interface that a library's own factory returned has no owner behind it.
template <typename Obj, typename Interface>
Obj* Self(Interface* i) {
    return static_cast<Obj*>(static_cast<Embedded<Interface>*>(i)->owner);
}

struct PtpiTransportObj : PtpiBaseObj<PTPI_TRANSPORT> {
    void* enumHandle = nullptr;
    PFN_PtpCreateEnum createEnum = nullptr;
    PFN_PtpCloseEnum closeEnum = nullptr;
    PFN_PtpOpenDevice openDevice = nullptr;
    PFN_PtpCloseDevice closeDevice = nullptr;
    PFN_PtpSendCmd sendCmd = nullptr;
    PFN_PtpWriteData writeData = nullptr;
    PFN_PtpWaitAck waitAck = nullptr;
    PFN_PtpReadData readData = nullptr;
    PFN_PtpGetRsp getRsp = nullptr;
    PFN_PtpCancelTransaction cancelTransaction = nullptr;
    PFN_PtpGetEvt getEvt = nullptr;
    PFN_PtpCancelGetEvt cancelGetEvt = nullptr;
    // `enumHandle` is set only through a bound createEnum, so an object whose binding stopped
    // halfway is deleted without calling a null pointer.
    ~PtpiTransportObj() override {
        if (enumHandle)
            closeEnum(enumHandle);
    }
};

// Owns the open device handle and one reference to the transport, whose function pointers it uses
// for each call.
struct PtpiDevObj : PtpiBaseObj<PTPI_DEV> {
    void* handle = nullptr;
    PtpiTransportObj* transport = nullptr;
    ~PtpiDevObj() override;
};

// Declared ahead because OpenDevice needs the table before the functions in it are defined.
extern const PTPI_DEV_VTBL kDevTable;

PtpiTransportObj* T(PTPI_TRANSPORT* t) {
    return Self<PtpiTransportObj>(t);
}
PtpiDevObj* D(PTPI_DEV* d) {
    return Self<PtpiDevObj>(d);
}

std::uint32_t TransportAddRef(PTPI_TRANSPORT* t) {
    return ++T(t)->refs;
}
std::uint32_t TransportRelease(PTPI_TRANSPORT* t) {
    PtpiTransportObj* self = T(t);
    std::uint32_t n = --self->refs;
    if (n == 0)
        delete self;
    // Returns the local copy, as the object may be gone by now.
    return n;
}

// The handle is closed first: releasing the transport may delete it, and with it the closeDevice
// pointer.
PtpiDevObj::~PtpiDevObj() {
    if (handle)
        transport->closeDevice(handle);
    if (transport)
        TransportRelease(&transport->iface);
}

// Without the keep-watching bit a routine gets a single pass and a running watch is left alone.
// With the bit, the new watch replaces the old one. A null routine just ends the watch, whatever
// the flags. So flags 0x2 with a routine make one pass, and 0x3 starts a watch.
PTPI_HRESULT SetEnumRoutine(PTPI_TRANSPORT* t, std::uint32_t flags, PTPI_ENUM_ROUTINE routine,
                            void* context) {
    PtpiTransportObj* self = T(t);
    if (!(flags & ptpi::kEnumKeepWatching) && routine) {
        void* once = nullptr;
        PTPI_HRESULT hr = self->createEnum(flags, routine, context, &once);
        if (once)
            self->closeEnum(once);
        return hr;
    }
    // The old watch ends before the new one begins, so the two do not report side by side; if
    // createEnum then fails, no watch is left.
    if (self->enumHandle) {
        self->closeEnum(self->enumHandle);
        self->enumHandle = nullptr;
    }
    return routine ? self->createEnum(flags, routine, context, &self->enumHandle) : ptpi::kOk;
}

PTPI_HRESULT OpenDevice(PTPI_TRANSPORT* t, const char16_t* url, std::uint32_t reserved,
                        PTPI_DEV** out) {
    if (!out)
        return ptpi::kInvalidArg;
    *out = nullptr;
    PtpiTransportObj* self = T(t);
    auto* dev = new (std::nothrow) PtpiDevObj;
    if (!dev)
        return ptpi::kOutOfMemory;
    dev->iface.vtbl = &kDevTable;
    // This reference belongs to the device and is given back by its destructor, on the failure
    // path below as well.
    TransportAddRef(t);
    dev->transport = self;
    PTPI_HRESULT hr = self->openDevice(url, reserved, &dev->handle);
    if (hr != ptpi::kOk) {
        // The entry may have written something here despite failing; clearing it keeps the
        // destructor from closing a device that was not opened.
        dev->handle = nullptr;
        delete dev;
        return hr;
    }
    *out = &dev->iface;
    return ptpi::kOk;
}

// None of the twelve flat entries refreshes, so this reports success without doing anything.
PTPI_HRESULT RefreshEnum(PTPI_TRANSPORT*) {
    return ptpi::kOk;
}
// Gives 0x20001, where kApiVersion is 0x20004, so callers can tell the adapter from the newer
// interface.
PTPI_HRESULT GetApiVersion(PTPI_TRANSPORT*, std::uint32_t* version) {
    if (version)
        *version = ptpi::kFlatApiVersion;
    return ptpi::kOk;
}
// Fills both the GUID and the name slot, for which there is no flat entry; the caller's pointer is
// cleared so that it does not keep an old value.
PTPI_HRESULT NoText(PTPI_TRANSPORT*, const char16_t** out) {
    if (out)
        *out = nullptr;
    return ptpi::kNotSupported;
}

// The order must match the fields of PTPI_TRANSPORT_VTBL. The last slot, PingDev, is null, so
// callers have to test it before calling.
const PTPI_TRANSPORT_VTBL kTransportTable = {TransportAddRef, TransportRelease, SetEnumRoutine,
                                             OpenDevice,      RefreshEnum,      GetApiVersion,
                                             NoText,          NoText,           nullptr};

std::uint32_t DevAddRef(PTPI_DEV* d) {
    return ++D(d)->refs;
}
// Dropping the last reference closes the device and may delete the transport too, if the caller
// has already released it.
std::uint32_t DevReleaseCount(PTPI_DEV* d) {
    PtpiDevObj* self = D(d);
    std::uint32_t n = --self->refs;
    if (n == 0)
        delete self;
    return n;
}
// This and the forwards below pass arguments and results through unchanged. They rely on an open
// handle, which holds because OpenDevice hands out a device only after success.
PTPI_HRESULT SendCmd(PTPI_DEV* d, PTPI_COMMAND* c) {
    return D(d)->transport->sendCmd(D(d)->handle, c);
}
PTPI_HRESULT WriteData(PTPI_DEV* d, const void* data, std::uint64_t* n) {
    return D(d)->transport->writeData(D(d)->handle, data, n);
}
PTPI_HRESULT WaitAck(PTPI_DEV* d, std::uint32_t* n) {
    return D(d)->transport->waitAck(D(d)->handle, n);
}
PTPI_HRESULT ReadData(PTPI_DEV* d, void* buffer, std::uint64_t* n) {
    return D(d)->transport->readData(D(d)->handle, buffer, n);
}
PTPI_HRESULT GetRsp(PTPI_DEV* d, PTPI_RESPONSE* r) {
    return D(d)->transport->getRsp(D(d)->handle, r);
}
PTPI_HRESULT CancelTransaction(PTPI_DEV* d, std::uint32_t id) {
    return D(d)->transport->cancelTransaction(D(d)->handle, id);
}
PTPI_HRESULT GetEvt(PTPI_DEV* d, PTPI_EVENT* e) {
    return D(d)->transport->getEvt(D(d)->handle, e);
}
PTPI_HRESULT CancelGetEvt(PTPI_DEV* d) {
    return D(d)->transport->cancelGetEvt(D(d)->handle);
}
PTPI_HRESULT GetTransport(PTPI_DEV* d, PTPI_TRANSPORT** out) {
    if (!out)
        return ptpi::kInvalidArg;
    // Counted for the caller, who has to release the transport it gets.
    TransportAddRef(&D(d)->transport->iface);
    *out = &D(d)->transport->iface;
    return ptpi::kOk;
}
PTPI_HRESULT NoDevText(PTPI_DEV*, const char16_t** out) {
    if (out)
        *out = nullptr;
    return ptpi::kNotSupported;
}

// The symbol is cast to the type of `out` without a check, so the name and the pointer type must
// be paired correctly at the call.
template <typename Fn>
bool Bind(const platform::DynamicLibrary& lib, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(lib.Symbol(name));
    return out != nullptr;
}

// Stops at the first missing entry and leaves the later pointers null, so after false the object
// is fit only to be deleted.
bool BindFlat(const platform::DynamicLibrary& lib, PtpiTransportObj& t) {
    return Bind(lib, "PtpCreateEnum", t.createEnum) && Bind(lib, "PtpCloseEnum", t.closeEnum) &&
           Bind(lib, "PtpOpenDevice", t.openDevice) && Bind(lib, "PtpCloseDevice", t.closeDevice) &&
           Bind(lib, "PtpSendCmd", t.sendCmd) && Bind(lib, "PtpWriteData", t.writeData) &&
           Bind(lib, "PtpWaitAck", t.waitAck) && Bind(lib, "PtpReadData", t.readData) &&
           Bind(lib, "PtpGetRsp", t.getRsp) &&
           Bind(lib, "PtpCancelTransaction", t.cancelTransaction) &&
           Bind(lib, "PtpGetEvt", t.getEvt) && Bind(lib, "PtpCancelGetEvt", t.cancelGetEvt);
}

// Libraries that gave a transport; never unloaded, as objects may outlive any owner.
std::mutex g_keptLock;
// A pointer that is not freed, so no destructor at process exit unloads libraries whose code may
// still be in use.
std::vector<platform::DynamicLibrary>* g_kept = nullptr;

const PTPI_DEV_VTBL kDevTable = {
    DevAddRef,         DevReleaseCount, SendCmd,      WriteData,    WaitAck,   ReadData, GetRsp,
    CancelTransaction, GetEvt,          CancelGetEvt, GetTransport, NoDevText, NoDevText};

}  // namespace

PTPI_HRESULT CreateTransportFromModule(const platform::DynamicLibrary& library,
                                       PTPI_TRANSPORT** transport) {
    if (!transport)
        return ptpi::kInvalidArg;
    *transport = nullptr;
    if (!library.IsLoaded())
        return ptpi::kFail;
    if (auto create = library.Bind<PTPI_HRESULT(PTPI_TRANSPORT**)>("PtpiCreateTransport"))
        return create(transport);
    auto* t = new (std::nothrow) PtpiTransportObj;
    if (!t)
        return ptpi::kOutOfMemory;
    t->iface.vtbl = &kTransportTable;
    if (!BindFlat(library, *t)) {
        // Deleted directly, as nobody else has seen the object yet and its single reference was
        // not handed out.
        delete t;
        return ptpi::kFail;
    }
    *transport = &t->iface;
    return ptpi::kOk;
}

PTPI_HRESULT CreateTransportFromDll(std::u16string_view name, PTPI_TRANSPORT** transport) {
    if (!transport)
        return ptpi::kInvalidArg;
    *transport = nullptr;
    auto library = platform::DynamicLibrary::Load(platform::Utf16ToUtf8(name));
    if (!library)
        return ptpi::kFail;
    PTPI_HRESULT hr = CreateTransportFromModule(*library, transport);
    if (hr != ptpi::kOk)
        return hr;  // the library unloads here
    // Guards just the list, so loading a library and creating its transport do not hold up other
    // threads.
    std::lock_guard<std::mutex> guard(g_keptLock);
    if (!g_kept)
        g_kept = new std::vector<platform::DynamicLibrary>;
    g_kept->push_back(std::move(*library));
    return ptpi::kOk;
}

// `value` is cleared first, so it reads 0 when the library is null, not loaded or lacks the entry.
PTPI_HRESULT CallPeSvcCreate(const platform::DynamicLibrary* library, std::uint32_t* value) {
    if (value)
        *value = 0;
    if (!library || !library->IsLoaded())
        return kNoEntry;
    auto create = library->Bind<PTPI_HRESULT(std::uint32_t*)>("PeSvcCreate");
    return create ? create(value) : kNoEntry;
}

}  // namespace ptpip
