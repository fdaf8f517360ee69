/*
 * Turns text settings into the list of simulated devices. ConfiguredDevices picks one source, the
 * environment list or else a file, and passes each entry to ParseDeviceLine, which fills a
 * DeviceSettings and leaves fault descriptions to ParseFault. A bad entry costs only that entry,
 * not the whole list. StateFolder stands apart and names the directory where devices and record
 * files keep their data.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "hightarn/sim_device.h"
#include "platform/folders.h"

namespace hightarn {
namespace {

// Succeeds only when the whole text is one number that fits 32 bits; out stays untouched
// otherwise, so callers keep their earlier value.
bool ParseNumber(const std::string& text, int base, std::uint32_t& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoul sets errno on overflow but doesn't clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    unsigned long v = std::strtoul(text.c_str(), &end, base);
    if (errno || *end || v > 0xFFFFFFFFul)
        return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool ParseFault(const std::string& text, Fault& fault) {
    // kind[@opcode][*times]
    std::string kind = text, op, times;
    // The count is cut off before the operation, because it stands last: "busy@1002*3" gives times
    // "3" and leaves "busy@1002", which then splits into "busy" and operation 0x1002. The other
    // order would leave "1002*3" as the operation.
    if (auto star = kind.find('*'); star != std::string::npos) {
        times = kind.substr(star + 1);
        kind.resize(star);
    }
    if (auto at = kind.find('@'); at != std::string::npos) {
        op = kind.substr(at + 1);
        kind.resize(at);
    }
    static const std::pair<const char*, FaultKind> kinds[] = {
        {"timeout", FaultKind::Timeout},       {"busy", FaultKind::Busy},
        {"wrongcode", FaultKind::WrongCode},   {"wrongid", FaultKind::WrongId},
        {"short", FaultKind::ShortData},       {"long", FaultKind::LongData},
        {"disconnect", FaultKind::Disconnect}, {"empty", FaultKind::EmptyData},
    };
    bool known = false;
    for (const auto& [name, k] : kinds) {
        if (kind == name) {
            fault.kind = k;
            known = true;
        }
    }
    if (!known)
        return false;
    // An empty operation or count is treated as left out, and the value already in the Fault
    // stays.
    std::uint32_t v = 0;
    if (!op.empty()) {
        if (!ParseNumber(op, 16, v) || v > 0xFFFF)
            return false;
        fault.operation = static_cast<std::uint16_t>(v);
    }
    if (!times.empty()) {
        if (times == "always") {
            // TakeFault counts down only positive values, so a fault with -1 is never used up.
            fault.times = -1;
        } else if (!ParseNumber(times, 10, v) || v == 0 || v > 1000000) {
            return false;
        } else {
            fault.times = static_cast<int>(v);
        }
    }
    return true;
}

}  // namespace

// The first word chooses the device kind and its presets; the key=value words after it are applied
// from left to right, so a repeated key takes its last value, while each fault is added to the
// list. Words split at white space, so no value can contain a space. The error text is written
// only on failure.
std::optional<DeviceSettings> ParseDeviceLine(const std::string& line, std::string* error) {
    std::istringstream words(line);
    std::string kind;
    DeviceSettings s;
    auto bad = [&](const std::string& why) -> std::optional<DeviceSettings> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!(words >> kind))
        return bad("empty entry");
    if (kind == "transmitter") {
        s.kind = DeviceKind::Transmitter;
    } else if (kind == "camera") {
        s.kind = DeviceKind::Camera;
        s.productId = 0x0450;
        s.model = "Camera simulator";
        s.name = "Camera";
        s.hardwareFlags = 0x20;
        s.serial = "SIMCAM1";
    } else if (kind == "plain") {
        s.kind = DeviceKind::Plain;
        s.productId = 0x0451;
        s.model = "PTP camera simulator";
        s.serial = "SIMPTP1";
    } else {
        return bad("unknown device kind '" + kind + "'");
    }
    std::string word;
    while (words >> word) {
        // Splits at the first '=', so a value may itself contain more of them.
        auto eq = word.find('=');
        if (eq == std::string::npos)
            return bad("expected key=value: '" + word + "'");
        std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        std::uint32_t v = 0;
        // Parses into v and checks the range in one step. A value that fails makes its branch
        // false, and the word falls through to the last else: "maxprofiles=65" exceeds 64 and is
        // reported as a bad setting.
        auto number = [&](int base, std::uint32_t max) {
            return ParseNumber(value, base, v) && v <= max;
        };
        if (key == "vid" && number(16, 0xFFFF)) {
            s.vendorId = static_cast<std::uint16_t>(v);
        } else if (key == "pid" && number(16, 0xFFFF)) {
            s.productId = static_cast<std::uint16_t>(v);
        } else if (key == "serial" && !value.empty() && value.size() <= 64) {
            s.serial = value;
        } else if (key == "model" && value.size() <= 64) {
            s.model = value;
        } else if (key == "name" && value.size() <= 64) {
            s.name = value;
        } else if (key == "password" && value.size() <= 64) {
            s.factoryPassword = value;
        } else if (key == "hardware" && number(16, 0xFFFFFFFF)) {
            s.hardwareFlags = v;
        } else if (key == "faculty" && number(16, 0xFFFFFFFF)) {
            s.possessionFaculty = v;
        } else if (key == "profiletypes" && number(16, 0xFFFFFFFF)) {
            s.supportedProfileTypes = v;
        } else if (key == "feature" && number(16, 0xFF)) {
            s.commandFeature = static_cast<std::uint8_t>(v);
        } else if (key == "maxprofiles" && number(10, 64)) {
            s.maxProfiles = v;
        } else if (key == "rcversion" && number(10, 0xFFFF)) {
            s.responderVersion = static_cast<std::uint16_t>(v);
        } else if (key == "profileversion" && number(10, 0xFFFFFFFF)) {
            s.profileVersion = v;
        } else if (key == "wizardmode" && number(10, 0xFFFFFFFF)) {
            s.wizardMode = v;
        } else if (key == "propvalue" && number(10, 0xFF)) {
            s.propValue = static_cast<std::uint8_t>(v);
        } else if (key == "notready" && number(10, 1000)) {
            s.notReadyRounds = static_cast<int>(v);
        } else if (key == "heldby" && !value.empty() && value.size() <= 64) {
            s.heldBy = value;
        } else if (key == "fault") {
            Fault f;
            if (!ParseFault(value, f))
                return bad("bad fault '" + value + "'");
            s.faults.push_back(f);
        } else {
            return bad("bad setting '" + word + "'");
        }
    }
    return s;
}

// A file that can't be opened yields one device with default settings, but a source that is
// present and holds no entries yields an empty list. Rejected entries are left out, with their
// reasons added to errors when the caller passes it.
std::vector<DeviceSettings> ConfiguredDevices(std::vector<std::string>* errors) {
    std::vector<std::string> lines;
    // Being set is enough to win over the file: an empty variable means no devices at all.
    if (const char* list = std::getenv("LW_HIGHTARN_DEVICES")) {
        std::string text = list, item;
        std::istringstream in(text);
        while (std::getline(in, item, ';'))
            lines.push_back(item);
    } else {
        // Stays empty when neither the variable nor a config folder gives a path; opening it then
        // fails and leads to the default device.
        std::filesystem::path file;
        if (const char* named = std::getenv("LW_HIGHTARN_CONFIG")) {
            file = named;
        } else if (auto config = platform::FolderPath(platform::Folder::Config)) {
            file = *config / "zorvel" / "hightarn-sim.conf";
        }
        std::ifstream in(file);
        if (!in)
            return {DeviceSettings{}};
        std::string line;
        // Only lines that are kept count towards the 64; blank lines and those with '#' as their
        // first character don't.
        while (std::getline(in, line) && lines.size() < 64) {
            if (line.find_first_not_of(" \t\r") == std::string::npos || line[0] == '#')
                continue;
            lines.push_back(line);
        }
    }
    std::vector<DeviceSettings> devices;
    for (const auto& line : lines) {
        // Catches the blank items of the environment list, such as the one between two semicolons
        // in "camera;;plain", which would otherwise be reported as empty entries.
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::string why;
        if (auto s = ParseDeviceLine(line, &why)) {
            devices.push_back(*s);
        } else if (errors) {
            errors->push_back(why);
        }
    }
    return devices;
}

// Only works out the path; whoever writes there creates the directory first. A variable that is
// set but empty counts as unset.
std::filesystem::path StateFolder() {
    if (const char* dir = std::getenv("LW_HIGHTARN_STATE_DIR"); dir && *dir)
        return dir;
    if (auto data = platform::FolderPath(platform::Folder::Data))
        return *data / "zorvel" / "hightarn";
    return std::filesystem::temp_directory_path() / "zorvel-hightarn";
}

}  // namespace hightarn
