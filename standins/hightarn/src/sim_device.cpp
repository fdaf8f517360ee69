/*
 * Plays the device end of a PTP conversation in memory. Write checks an incoming container and,
 * once a request is complete, calls Run, which applies a configured fault, has Execute or Vendor
 * do the work and queues the answer; Read then takes queued containers one at a time. Password,
 * identity, modes and profiles live in state_, which is loaded at construction and saved after
 * each operation that changes it, while session and authentication flags last only as long as the
 * object. Nothing here takes a lock, so calls on one device must not overlap.
 */
#include "hightarn/sim_device.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <thread>

#include <sys/stat.h>

#include "platform/crypto.h"
#include "platform/text.h"

namespace hightarn {
namespace {

// The device's own code table, written out here and never taken from the
// host's, so that a wrong code on either side fails the tests.
enum class OperationCode : std::uint16_t {
    GetDeviceInfo = 0x1001,
    OpenSession = 0x1002,
    CloseSession = 0x1003,
    GetDevicePropDesc = 0x1014,
    TransmitterMarker = 0x90C2,
    Authenticate = 0x90E8,
    ChangePassword = 0x90E9,
    ResetPassword = 0x90EA,
    GetResponderCfg = 0x90EB,
    SetResponderCfg = 0x90EC,
    GetProfile = 0x90ED,
    SetProfile = 0x90EE,
    DeleteProfile = 0x90EF,
    GetWizardMode = 0x9356,
    GetProfileMode = 0x9358,
    SetProfileMode = 0x9359,
    CompleteParing = 0x935A,
    GetHardwareType = 0x935D,
    GetPossessionFaculty = 0x935E,
    GetSupportedProfileType = 0x936D,
    GetCommandFeature = 0x944C,
};

enum class ResponseCode : std::uint16_t {
    OK = 0x2001,
    GeneralError = 0x2002,
    SessionNotOpen = 0x2003,
    OperationNotSupported = 0x2005,
    ParameterNotSupported = 0x2006,
    StoreFull = 0x200C,
    AccessDenied = 0x200F,
    DeviceBusy = 0x2019,
    InvalidParameter = 0x201D,
    SessionAlreadyOpen = 0x201E,
};

template <typename Code>
constexpr std::uint16_t U16(Code c) {
    return static_cast<std::uint16_t>(c);
}

// Container kinds and the header: length, kind, code, transaction id.
constexpr std::uint16_t kCommandBlock = 1;
constexpr std::uint16_t kDataBlock = 2;
constexpr std::uint16_t kResponseBlock = 3;
// Four bytes of length, two of kind, two of code and four of transaction id; the length counts
// these 12 bytes too.
constexpr std::size_t kBlockHeader = 12;

// The most a profile may hold: what the device's buffer takes.
constexpr std::size_t kMaxProfileBytes = 0x1400;
constexpr std::uint16_t kPropWifiAllowed = 0xD12E;
constexpr std::uint16_t kTypeUint8 = 0x0002;
constexpr std::uint8_t kFormEnumeration = 0x02;

// The device's own little-endian writer: kept apart from the session's codecs
// so that tests against the simulated device check one against the other.
struct Writer {
    std::vector<std::uint8_t> bytes;
    void U8(std::uint8_t v) { bytes.push_back(v); }
    // Low byte first: 0x1001 goes out as 01 10. U32 builds on this by writing its low half first.
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void String(const std::string& ascii) {
        // The leading count is a single byte and includes the terminator, so at most 254
        // characters fit. "1.00" becomes the count 5, four units and a zero unit, 11 bytes in all;
        // an empty text is just the count 0 with no terminator.
        if (ascii.empty()) {
            U8(0);
            return;
        }
        std::size_t n = std::min<std::size_t>(ascii.size(), 254);
        U8(static_cast<std::uint8_t>(n + 1));
        // The cast keeps a byte above 0x7F from being sign-extended into a unit such as 0xFFE9.
        for (std::size_t i = 0; i < n; ++i)
            U16(static_cast<unsigned char>(ascii[i]));
        U16(0);
    }
    // The 32-bit count is written even for an empty list, which therefore takes four zero bytes.
    void U16Array(const std::vector<std::uint16_t>& values) {
        U32(static_cast<std::uint32_t>(values.size()));
        for (auto v : values)
            U16(v);
    }
};

// A PTP string from the data phase, as UTF-16 units without the terminator.
bool ReadString(std::span<const std::uint8_t> data, std::size_t& at, std::u16string& out) {
    // Running out of data is a failure, while a count of 0 is a valid empty string.
    if (at >= data.size())
        return false;
    std::size_t count = data[at++];
    // The position is at most the size here, so the subtraction can't wrap around.
    if (data.size() - at < count * 2)
        return false;
    out.clear();
    for (std::size_t i = 0; i < count; ++i) {
        char16_t unit = static_cast<char16_t>(data[at + 2 * i] | (data[at + 2 * i + 1] << 8));
        if (unit == 0)
            break;
        out.push_back(unit);
    }
    // Skips the full declared count even when a zero unit ended the text early, so that a
    // following string is read from its proper start.
    at += count * 2;
    return true;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Takes both letter cases. Empty text succeeds with no bytes, so callers that need a certain
// length check it themselves; after a failure out may hold part of the result.
bool Unhex(std::string_view text, std::vector<std::uint8_t>& out) {
    if (text.size() % 2)
        return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return true;
}

// No bounds check here or in GetU32: the caller must know that the bytes exist. Write does so by
// checking the header size first and the parameter length afterwards.
std::uint16_t GetU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t GetU32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Names the operations whose command waits for a data block. An operation missing here runs at
// once with empty data, and a data block sent after it is refused.
bool HasDataOut(std::uint16_t code) {
    switch (static_cast<OperationCode>(code)) {
        case OperationCode::Authenticate:
        case OperationCode::ChangePassword:
        case OperationCode::SetResponderCfg:
        case OperationCode::SetProfile:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::u16string DevicePath(const DeviceSettings& settings) {
    char text[64];
    // Both ids are padded to four lower-case digits, so product 0x0450 gives "pid_0450". This
    // fixed part has 22 characters and fits the buffer; the serial, whose length varies, is added
    // outside it.
    std::snprintf(text, sizeof text, "usb#vid_%04x&pid_%04x#", settings.vendorId,
                  settings.productId);
    std::string path = text + settings.serial;
    return std::u16string(path.begin(), path.end());
}

SimulatedDevice::SimulatedDevice(DeviceSettings settings) : settings_(std::move(settings)) {
    std::string file;
    // Everything but letters and digits becomes '_', so a serial such as "a/b" gives "a_b.state"
    // and can't lead into another directory.
    for (char c : settings_.serial)
        file.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    statePath_ = StateFolder() / (file + ".state");
    LoadState();
}

// Draws a new salt and stores only the digest of salt followed by password. It changes memory
// alone, so callers must follow it with SaveState.
void SimulatedDevice::SetPassword(const std::string& password) {
    // Sets the length that RandomBytes is to fill.
    state_.passwordSalt.assign(16, 0);
    (void)platform::crypto::RandomBytes(state_.passwordSalt);
    std::vector<std::uint8_t> input = state_.passwordSalt;
    input.insert(input.end(), password.begin(), password.end());
    state_.passwordHash = platform::crypto::Digest(platform::crypto::DigestKind::Sha256, input);
    // The buffer holds the password in plain form, so it is wiped before its memory is given back.
    platform::crypto::SecureZero(input);
}

// Must join salt and password in the same order as SetPassword, or no password would match.
bool SimulatedDevice::PasswordMatches(const std::string& password) const {
    std::vector<std::uint8_t> input = state_.passwordSalt;
    input.insert(input.end(), password.begin(), password.end());
    auto hash = platform::crypto::Digest(platform::crypto::DigestKind::Sha256, input);
    platform::crypto::SecureZero(input);
    // An empty digest never counts as a match, even if the stored hash is empty too.
    return !hash.empty() && hash == state_.passwordHash;
}

// Reads key=value lines and passes over those that are unknown or malformed, leaving the field as
// it was. A file that is missing or has no usable hash gets the factory password and is written at
// once.
void SimulatedDevice::LoadState() {
    std::ifstream in(statePath_);
    bool fresh = !in;
    bool haveGuid = false;
    std::string line;
    while (in && std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos || line[0] == '#')
            continue;
        std::string key = line.substr(0, eq);
        std::string_view value = std::string_view(line).substr(eq + 1);
        std::vector<std::uint8_t> bytes;
        // Each branch decodes into the same buffer and tests the length before touching state_, so
        // a damaged value can't replace a good one. A hash must have the 32 bytes of SHA-256.
        if (key == "salt" && Unhex(value, bytes)) {
            state_.passwordSalt = bytes;
        } else if (key == "hash" && Unhex(value, bytes) && bytes.size() == 32) {
            state_.passwordHash = bytes;
        } else if (key == "guid" && Unhex(value, bytes) && bytes.size() == 16) {
            std::copy(bytes.begin(), bytes.end(), state_.guid);
            haveGuid = true;
        } else if (key == "profileMode") {
            state_.profileMode =
                static_cast<std::uint32_t>(std::strtoul(line.c_str() + eq + 1, nullptr, 10));
        } else if (key == "pairing") {
            state_.pairingResult =
                static_cast<std::uint32_t>(std::strtoul(line.c_str() + eq + 1, nullptr, 10));
        } else if (key == "profile" && Unhex(value, bytes) && !bytes.empty() &&
                   bytes.size() <= kMaxProfileBytes &&
                   state_.profiles.size() < settings_.maxProfiles) {
            // Slots are numbered in the order of the lines. Profiles beyond maxProfiles aren't
            // loaded, and so disappear from the file at the next save.
            state_.profiles.push_back(bytes);
        }
    }
    // Only the password, and the identity if none was read, are renewed here; modes and profiles
    // already loaded are kept and saved again.
    if (fresh || state_.passwordHash.empty()) {
        SetPassword(settings_.factoryPassword);
        // A state file that names the device keeps its identity.
        std::span<std::uint8_t> guid(state_.guid, 16);
        if (!haveGuid)
            (void)platform::crypto::RandomBytes(guid);
        SaveState();
    }
}

// Writes a complete new file beside the old one and renames it into place, so a failed write
// leaves the earlier state readable. Failures aren't reported: the operation still succeeds and
// the change stays in memory.
void SimulatedDevice::SaveState() const {
    std::error_code ec;
    std::filesystem::create_directories(statePath_.parent_path(), ec);
    auto temp = statePath_;
    temp += ".new";
    {
        // The enclosing block closes the stream before the rename.
        std::ofstream out(temp, std::ios::trunc);
        if (!out)
            return;
        ::chmod(temp.c_str(), 0600);
        // The mode is set while the file is still empty, ahead of the password hash and the
        // profiles.
        out << "# simulated device state\n";
        out << "salt=" << Hex(state_.passwordSalt) << "\n";
        out << "hash=" << Hex(state_.passwordHash) << "\n";
        out << "guid=" << Hex(std::span<const std::uint8_t>(state_.guid, 16)) << "\n";
        out << "profileMode=" << state_.profileMode << "\n";
        out << "pairing=" << state_.pairingResult << "\n";
        // Written in slot order, because LoadState numbers the profiles by their position in the
        // file.
        for (const auto& p : state_.profiles)
            out << "profile=" << Hex(p) << "\n";
        if (!out.flush())
            return;
    }
    std::filesystem::rename(temp, statePath_, ec);
}

// The first fault in configured order that fits wins, and an operation of 0 fits every request.
// With "busy*2" listed first, two requests are answered busy and the third goes on to the next
// fault in the list.
std::optional<Fault> SimulatedDevice::TakeFault(std::uint16_t operation) {
    for (auto it = settings_.faults.begin(); it != settings_.faults.end(); ++it) {
        if (it->operation != 0 && it->operation != operation)
            continue;
        // Copied before the erase, which destroys the entry and invalidates the iterator;
        // returning right afterwards means the loop never uses it again.
        Fault f = *it;
        if (it->times > 0 && --it->times == 0)
            settings_.faults.erase(it);
        return f;
    }
    return std::nullopt;
}

// Ok means only that the container was accepted; whether the operation worked is told by the
// response that Read delivers. Opening session 1, for instance, takes 16 bytes: the length 16,
// kind 1, code 0x1002, a transaction id and the parameter 1.
Link SimulatedDevice::Write(std::span<const std::uint8_t> container) {
    if (disconnected_)
        return Link::Gone;
    // The length field must say exactly what arrived.
    if (container.size() < kBlockHeader || GetU32(container, 0) != container.size())
        return Link::Refused;
    const std::uint16_t kind = GetU16(container, 4);
    const std::uint16_t code = GetU16(container, 6);
    const std::uint32_t transactionId = GetU32(container, 8);
    auto payload = container.subspan(kBlockHeader);

    if (kind == kDataBlock) {
        // A data block must repeat the code and transaction id of the waiting command. One that
        // doesn't match is refused, and the command goes on waiting.
        if (!awaitingData_ || awaitingData_->transactionId != transactionId ||
            awaitingData_->code != code)
            return Link::Refused;
        // Copied out and cleared before Run, so the same data block sent twice is refused the
        // second time.
        Pending request = *awaitingData_;
        awaitingData_.reset();
        Run(request, payload);
        return Link::Ok;
    }
    // Parameters are whole 32-bit numbers, at most five of them, hence the limit of 20 bytes.
    if (kind != kCommandBlock || payload.size() % 4 || payload.size() > 20)
        return Link::Refused;
    Pending request{code, transactionId, {}};
    for (std::size_t i = 0; i < payload.size(); i += 4)
        request.params.push_back(GetU32(payload, i));
    if (HasDataOut(code)) {
        // Nothing runs or is answered until the data block arrives. Another command of this sort
        // takes the place of the one waiting.
        awaitingData_ = request;
        return Link::Ok;
    }
    Run(request, {});
    return Link::Ok;
}

Link SimulatedDevice::Read(std::vector<std::uint8_t>& container, std::size_t maxBytes,
                           std::chrono::milliseconds timeout) {
    if (disconnected_)
        return Link::Gone;
    // While stalled, even containers queued earlier are held back; the next request that runs
    // clears the flag. The full time-out is always slept, since the queue is filled only by Write
    // and not by a thread of its own.
    if (outbox_.empty() || stalled_) {
        // A device that does not answer: the caller's time-out is all that ends the wait.
        std::this_thread::sleep_for(timeout);
        return Link::Timeout;
    }
    container = std::move(outbox_.front());
    outbox_.pop_front();
    // The bytes cut off are lost, not kept for the next call, while the length field still gives
    // the full size, by which a caller can notice the cut.
    if (container.size() > maxBytes)
        container.resize(maxBytes);
    return Link::Ok;
}

std::vector<std::uint8_t> SimulatedDevice::Block(std::uint16_t kind, std::uint16_t code,
                                                 std::uint32_t transactionId,
                                                 std::span<const std::uint8_t> payload) {
    Writer w;
    // The length is taken from the payload as given, so a container stays consistent even after a
    // fault has changed its data. A response without parameters has length 12.
    w.U32(static_cast<std::uint32_t>(kBlockHeader + payload.size()));
    w.U16(kind);
    w.U16(code);
    w.U32(transactionId);
    w.bytes.insert(w.bytes.end(), payload.begin(), payload.end());
    return w.bytes;
}

// Timeout, Disconnect, Busy and WrongCode are settled before Execute, so the operation has no
// effect on the device. With the other faults it is carried out and only the answer is altered.
void SimulatedDevice::Run(const Pending& request, std::span<const std::uint8_t> dataOut) {
    stalled_ = false;
    // Taking the fault uses up one of its times even when it can't show, as with ShortData on an
    // operation that returns no data.
    auto fault = TakeFault(request.code);
    Answer answer;
    if (fault && fault->kind == FaultKind::Timeout) {
        stalled_ = true;
        return;
    }
    if (fault && fault->kind == FaultKind::Disconnect) {
        // The Write that set this off still returns Ok; the calls after it get Gone.
        disconnected_ = true;
        return;
    }
    if (fault && fault->kind == FaultKind::Busy) {
        answer.code = U16(ResponseCode::DeviceBusy);
    } else if (fault && fault->kind == FaultKind::WrongCode) {
        answer.code = U16(ResponseCode::GeneralError);
    } else {
        answer = Execute(request, dataOut);
    }
    if (answer.data && fault) {
        // Seven bytes are cut to three, LongData adds 8192 filler bytes, and EmptyData still sends
        // a data block consisting of the header alone.
        if (fault->kind == FaultKind::ShortData)
            answer.data->resize(answer.data->size() / 2);
        if (fault->kind == FaultKind::LongData)
            answer.data->resize(answer.data->size() + 8192, 0xA5);
        if (fault->kind == FaultKind::EmptyData)
            answer.data->clear();
    }
    if (answer.data) {
        // Data goes into the queue ahead of the response, which ends the transaction.
        outbox_.push_back(Block(kDataBlock, request.code, request.transactionId, *answer.data));
    }
    Writer params;
    for (auto p : answer.params)
        params.U32(p);
    // WrongId changes the response only; a data block queued above keeps the right id.
    std::uint32_t id = request.transactionId;
    if (fault && fault->kind == FaultKind::WrongId)
        ++id;
    outbox_.push_back(Block(kResponseBlock, answer.code, id, params.bytes));
}

// What the device claims to support. It has to agree with what Execute and Vendor answer, so an
// operation added there belongs in this list as well.
std::vector<std::uint16_t> SimulatedDevice::Operations() const {
    using enum OperationCode;
    std::vector<OperationCode> list = {GetDeviceInfo, OpenSession, CloseSession, GetDevicePropDesc};
    if (settings_.kind != DeviceKind::Plain) {
        list.insert(list.end(),
                    {TransmitterMarker, Authenticate, ChangePassword, ResetPassword,
                     GetResponderCfg, SetResponderCfg, GetProfile, SetProfile, DeleteProfile,
                     GetWizardMode, GetProfileMode, SetProfileMode, CompleteParing, GetHardwareType,
                     GetPossessionFaculty, GetSupportedProfileType, GetCommandFeature});
    }
    std::vector<std::uint16_t> ops;
    for (auto op : list)
        ops.push_back(U16(op));
    return ops;
}

std::vector<std::uint8_t> SimulatedDevice::DeviceInfo() const {
    // The fields follow the order of the PTP device info and carry no tags, so adding or moving
    // one shifts everything a reader finds after it.
    Writer w;
    w.U16(100);
    w.U32(6);
    w.U16(100);
    w.String("zorvel.com: 1.0");
    w.U16(0);
    // Execute counts the current read before calling this: with notReadyRounds at 2, reads 1 and 2
    // are not ready and the third is, while 0 makes the first read ready.
    bool ready = deviceInfoReads_ > settings_.notReadyRounds;
    w.U16Array(Operations());
    w.U16Array({});
    w.U16Array({kPropWifiAllowed});
    w.U16Array({});
    w.U16Array({0x3801});
    w.String("Zorvel");
    w.String(settings_.model);
    w.String("1.00");
    w.String(settings_.serial);
    if (!ready) {
        // Still starting: everything after the first 32 bytes reads as zero.
        std::fill(w.bytes.begin() + std::min<std::size_t>(32, w.bytes.size()), w.bytes.end(), 0);
        // An answer that isn't ready is never shorter than 128 bytes; a longer one keeps its
        // length.
        w.bytes.resize(std::max<std::size_t>(w.bytes.size(), 128), 0);
    }
    return w.bytes;
}

std::vector<std::uint8_t> SimulatedDevice::ResponderConfig() const {
    Writer w;
    w.U16(settings_.responderVersion);
    w.U32(settings_.maxProfiles);
    // The live count, so it changes as SetProfile inserts and DeleteProfile removes.
    w.U32(static_cast<std::uint32_t>(state_.profiles.size()));
    w.U32(0);  // the slot the network set-up works on
    for (auto b : state_.guid)
        w.U8(b);
    w.String(settings_.name);
    // A responderVersion below 200 ends the answer after the name, with no trailing field.
    if (settings_.responderVersion >= 200)
        w.U32(settings_.profileVersion);
    return w.bytes;
}

// The order of the checks matters: device info and opening a session work without an open session,
// everything below needs one, and a plain device is turned away before the vendor operations are
// reached.
SimulatedDevice::Answer SimulatedDevice::Execute(const Pending& request,
                                                 std::span<const std::uint8_t> dataOut) {
    auto code = static_cast<OperationCode>(request.code);
    auto ok = [](std::vector<std::uint32_t> params = {}) {
        return Answer{U16(ResponseCode::OK), std::move(params), std::nullopt};
    };
    auto fail = [](ResponseCode c) { return Answer{U16(c), {}, std::nullopt}; };
    switch (code) {
        case OperationCode::GetDeviceInfo: {
            // Counted before the answer is built, as DeviceInfo compares this number with
            // notReadyRounds.
            ++deviceInfoReads_;
            Answer a = ok();
            a.data = DeviceInfo();
            return a;
        }
        case OperationCode::OpenSession:
            if (sessionOpen_)
                return fail(ResponseCode::SessionAlreadyOpen);
            // Session id 0 is refused, as is a command without an id.
            if (request.params.empty() || request.params[0] == 0)
                return fail(ResponseCode::InvalidParameter);
            sessionOpen_ = true;
            // Opening and closing both drop the authentication, so the password is needed again in
            // each session.
            authenticated_ = false;
            return ok();
        case OperationCode::CloseSession:
            if (!sessionOpen_)
                return fail(ResponseCode::SessionNotOpen);
            sessionOpen_ = false;
            authenticated_ = false;
            return ok();
        default:
            break;
    }
    if (!sessionOpen_)
        return fail(ResponseCode::SessionNotOpen);
    if (code == OperationCode::GetDevicePropDesc) {
        if (request.params.size() < 1 || request.params[0] != kPropWifiAllowed)
            return fail(ResponseCode::ParameterNotSupported);
        Writer w;
        w.U16(kPropWifiAllowed);
        w.U16(kTypeUint8);
        w.U8(0);  // get only
        w.U8(0);  // factory default
        w.U8(settings_.propValue);
        w.U8(kFormEnumeration);
        // The number of list entries must match the bytes written after it: a propValue of 2 gives
        // the count 2 and the entries 0 and 2, any other value the count 1 and the entry 0.
        w.U16(settings_.propValue == 2 ? 2 : 1);
        w.U8(0);
        if (settings_.propValue == 2)
            w.U8(2);
        Answer a = ok();
        a.data = w.bytes;
        return a;
    }
    if (settings_.kind == DeviceKind::Plain)
        return fail(ResponseCode::OperationNotSupported);
    return Vendor(request, dataOut);
}

// Relies on Execute having checked that a session is open and the device isn't plain. Each
// operation that needs the password tests authenticated_ itself, so a new one must do the same.
SimulatedDevice::Answer SimulatedDevice::Vendor(const Pending& request,
                                                std::span<const std::uint8_t> dataOut) {
    auto ok = [](std::vector<std::uint32_t> params = {}) {
        return Answer{U16(ResponseCode::OK), std::move(params), std::nullopt};
    };
    auto fail = [](ResponseCode c) { return Answer{U16(c), {}, std::nullopt}; };
    // A parameter that wasn't sent reads as 0, so GetProfile without one returns the first
    // profile.
    auto param = [&](std::size_t i) { return i < request.params.size() ? request.params[i] : 0u; };
    // Taken before any change, so it is the number of slots the request refers to.
    const std::uint32_t count = static_cast<std::uint32_t>(state_.profiles.size());

    switch (static_cast<OperationCode>(request.code)) {
        case OperationCode::TransmitterMarker:
            return ok();
        case OperationCode::Authenticate: {
            std::size_t at = 0;
            std::u16string password;
            if (!ReadString(dataOut, at, password))
                return fail(ResponseCode::InvalidParameter);
            // A wrong password also ends an authentication gained earlier in the session.
            authenticated_ = PasswordMatches(platform::Utf16ToUtf8(password));
            return authenticated_ ? ok() : fail(ResponseCode::AccessDenied);
        }
        case OperationCode::ChangePassword: {
            std::size_t at = 0;
            std::u16string oldPassword, newPassword;
            // Both strings are read before any password is compared, so malformed data changes
            // nothing. The old password is the proof here; authenticated_ is neither needed nor
            // changed.
            if (!ReadString(dataOut, at, oldPassword) || !ReadString(dataOut, at, newPassword))
                return fail(ResponseCode::InvalidParameter);
            if (!PasswordMatches(platform::Utf16ToUtf8(oldPassword)))
                return fail(ResponseCode::AccessDenied);
            SetPassword(platform::Utf16ToUtf8(newPassword));
            SaveState();
            return ok();
        }
        case OperationCode::ResetPassword:
            // A reset is what a user without the password does: back to the factory state.
            SetPassword(settings_.factoryPassword);
            // Needs no authentication, so the profiles, which can otherwise be read only with the
            // password, go with it. The device's identity and its modes stay.
            state_.profiles.clear();
            authenticated_ = false;
            SaveState();
            return ok();
        case OperationCode::GetResponderCfg: {
            Answer a = ok();
            a.data = ResponderConfig();
            return a;
        }
        case OperationCode::SetResponderCfg:
            if (!authenticated_)
                return fail(ResponseCode::AccessDenied);
            // Only the length is checked and nothing is stored, so GetResponderCfg answers as
            // before.
            return dataOut.size() >= 14 ? ok() : fail(ResponseCode::InvalidParameter);
        case OperationCode::GetProfile: {
            if (!authenticated_)
                return fail(ResponseCode::AccessDenied);
            // Keeps the index in range; with no profiles stored, every slot is refused.
            if (param(0) >= count)
                return fail(ResponseCode::InvalidParameter);
            Answer a = ok();
            a.data = state_.profiles[param(0)];
            return a;
        }
        case OperationCode::SetProfile: {
            if (!authenticated_)
                return fail(ResponseCode::AccessDenied);
            if (dataOut.empty() || dataOut.size() > kMaxProfileBytes)
                return fail(ResponseCode::InvalidParameter);
            std::vector<std::uint8_t> bytes(dataOut.begin(), dataOut.end());
            // A second parameter of 1 inserts, anything else replaces. Only inserting needs a free
            // slot, so a full store still accepts a replacement.
            if (param(1) == 1) {
                if (count >= settings_.maxProfiles)
                    return fail(ResponseCode::StoreFull);
                // A slot past the end means append: with two profiles stored, slot 9 becomes 2.
                // Inserting further forward moves the later profiles up by one.
                std::size_t slot = std::min<std::size_t>(param(0), count);
                state_.profiles.insert(state_.profiles.begin() + static_cast<long>(slot), bytes);
            } else {
                if (param(0) >= count)
                    return fail(ResponseCode::InvalidParameter);
                state_.profiles[param(0)] = bytes;
            }
            SaveState();
            return ok();
        }
        case OperationCode::DeleteProfile:
            if (!authenticated_)
                return fail(ResponseCode::AccessDenied);
            if (param(0) >= count)
                return fail(ResponseCode::InvalidParameter);
            // The later profiles move down by one, so slot numbers a caller noted earlier may now
            // mean other profiles.
            state_.profiles.erase(state_.profiles.begin() + static_cast<long>(param(0)));
            SaveState();
            return ok();
        case OperationCode::GetWizardMode:
            return ok({settings_.wizardMode});
        case OperationCode::GetProfileMode:
            return ok({state_.profileMode});
        case OperationCode::SetProfileMode:
            // Modes 0 to 4 are taken, without authentication; a missing parameter sets mode 0.
            if (param(0) > 4)
                return fail(ResponseCode::InvalidParameter);
            state_.profileMode = param(0);
            SaveState();
            return ok();
        case OperationCode::CompleteParing:
            // Stored as given, whatever the value, and kept across restarts through the state
            // file.
            state_.pairingResult = param(0);
            SaveState();
            return ok();
        case OperationCode::GetHardwareType:
            return ok({settings_.hardwareFlags});
        case OperationCode::GetPossessionFaculty:
            return ok({settings_.possessionFaculty});
        case OperationCode::GetSupportedProfileType:
            return ok({settings_.supportedProfileTypes});
        case OperationCode::GetCommandFeature: {
            // Answers for GetProfile alone, named by its code 0x90ED as the parameter; the
            // configured feature is the last of the three bytes returned.
            if (param(0) != U16(OperationCode::GetProfile))
                return fail(ResponseCode::ParameterNotSupported);
            Answer a = ok();
            a.data = std::vector<std::uint8_t>{0, 0, settings_.commandFeature};
            return a;
        }
        default:
            return fail(ResponseCode::OperationNotSupported);
    }
}

}  // namespace hightarn
