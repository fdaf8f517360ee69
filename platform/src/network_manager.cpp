#include "platform/network_manager.h"

#include <arpa/inet.h>
#include <systemd/sd-bus.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <thread>

namespace platform::nm {

namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr const char* kManagerPath = "/org/freedesktop/NetworkManager";
constexpr const char* kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* kDeviceIface = "org.freedesktop.NetworkManager.Device";
constexpr const char* kWiredIface = "org.freedesktop.NetworkManager.Device.Wired";
constexpr const char* kWirelessIface = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr const char* kActiveIface = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* kConnIface = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr const char* kIp4Iface = "org.freedesktop.NetworkManager.IP4Config";

sd_bus* Bus(void* p) {
    return static_cast<sd_bus*>(p);
}

int Append(sd_bus_message* m, const Value& v) {
    if (v.signature.empty())
        return -EINVAL;
    char t = v.signature[0];
    switch (t) {
        case 'b': {
            int x = v.i != 0;
            return sd_bus_message_append_basic(m, t, &x);
        }
        case 'y': {
            auto x = static_cast<std::uint8_t>(v.i);
            return sd_bus_message_append_basic(m, t, &x);
        }
        case 'n': {
            auto x = static_cast<std::int16_t>(v.i);
            return sd_bus_message_append_basic(m, t, &x);
        }
        case 'q': {
            auto x = static_cast<std::uint16_t>(v.i);
            return sd_bus_message_append_basic(m, t, &x);
        }
        case 'i': {
            auto x = static_cast<std::int32_t>(v.i);
            return sd_bus_message_append_basic(m, t, &x);
        }
        case 'u': {
            auto x = static_cast<std::uint32_t>(v.i);
            return sd_bus_message_append_basic(m, t, &x);
        }
        case 'x': {
            std::int64_t x = v.i;
            return sd_bus_message_append_basic(m, t, &x);
        }
        case 't': {
            std::uint64_t x = v.u;
            return sd_bus_message_append_basic(m, t, &x);
        }
        case 'd':
            return sd_bus_message_append_basic(m, t, &v.d);
        case 's':
        case 'o':
        case 'g':
            return sd_bus_message_append_basic(m, t, v.s.c_str());
        case 'a': {
            std::string contents = v.signature.substr(1);
            int r = sd_bus_message_open_container(m, 'a', contents.c_str());
            for (const auto& e : v.items)
                if (r >= 0)
                    r = Append(m, e);
            return r < 0 ? r : sd_bus_message_close_container(m);
        }
        case '{':
        case '(': {
            std::string contents = v.signature.substr(1, v.signature.size() - 2);
            int r = sd_bus_message_open_container(m, t == '{' ? 'e' : 'r', contents.c_str());
            for (const auto& e : v.items)
                if (r >= 0)
                    r = Append(m, e);
            return r < 0 ? r : sd_bus_message_close_container(m);
        }
        case 'v': {
            if (v.items.size() != 1)
                return -EINVAL;
            int r = sd_bus_message_open_container(m, 'v', v.items[0].signature.c_str());
            if (r >= 0)
                r = Append(m, v.items[0]);
            return r < 0 ? r : sd_bus_message_close_container(m);
        }
        default:
            return -EINVAL;
    }
}

int Read(sd_bus_message* m, Value& out, int depth = 0) {
    if (depth > 32)
        return -EBADMSG;
    char type = 0;
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(m, &type, &contents);
    if (r <= 0)
        return r < 0 ? r : -EBADMSG;
    auto readContainer = [&](char kind, std::string signature) {
        out.signature = std::move(signature);
        int q = sd_bus_message_enter_container(m, kind, contents);
        while (q >= 0 && (q = sd_bus_message_at_end(m, 0)) == 0) {
            Value item;
            q = Read(m, item, depth + 1);
            if (q >= 0)
                out.items.push_back(std::move(item));
        }
        return q < 0 ? q : sd_bus_message_exit_container(m);
    };
    switch (type) {
        case 'a':
            return readContainer('a', std::string("a") + contents);
        case 'v':
            return readContainer('v', "v");
        case 'r':
            return readContainer('r', std::string("(") + contents + ")");
        case 'e':
            return readContainer('e', std::string("{") + contents + "}");
        case 's':
        case 'o':
        case 'g': {
            const char* s = nullptr;
            r = sd_bus_message_read_basic(m, type, &s);
            out.signature = std::string(1, type);
            out.s = s ? s : "";
            return r;
        }
        case 'd':
            out.signature = "d";
            return sd_bus_message_read_basic(m, type, &out.d);
        default: {
            union {
                int b;
                std::uint8_t y;
                std::int16_t n;
                std::uint16_t q;
                std::int32_t i;
                std::uint32_t u;
                std::int64_t x;
                std::uint64_t t;
            } x{};
            r = sd_bus_message_read_basic(m, type, &x);
            out.signature = std::string(1, type);
            switch (type) {
                case 'b':
                    out.i = x.b;
                    break;
                case 'y':
                    out.i = x.y;
                    break;
                case 'n':
                    out.i = x.n;
                    break;
                case 'q':
                    out.i = x.q;
                    break;
                case 'i':
                    out.i = x.i;
                    break;
                case 'u':
                    out.i = x.u;
                    break;
                case 'x':
                    out.i = x.x;
                    break;
                case 't':
                    out.u = x.t;
                    out.i = static_cast<std::int64_t>(x.t);
                    break;
                default:
                    out.i = x.i;
                    break;
            }
            return r;
        }
    }
}

Value Variant(Value inner) {
    Value v;
    v.signature = "v";
    v.items.push_back(std::move(inner));
    return v;
}

Value SettingsValue(const Settings& settings) {
    Value outer;
    outer.signature = "a{sa{sv}}";
    for (const auto& [name, setting] : settings) {
        Value entry;
        entry.signature = "{sa{sv}}";
        entry.items.push_back(Value::Str(name));
        entry.items.push_back(Value::VarDict(setting));
        outer.items.push_back(std::move(entry));
    }
    return outer;
}

Settings ToSettings(const Value& v) {
    Settings out;
    for (const auto& entry : v.items)
        if (entry.items.size() == 2)
            out[entry.items[0].s] = entry.items[1].AsDict();
    return out;
}

std::string Upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

Value Value::Bool(bool b) {
    Value v;
    v.signature = "b";
    v.i = b;
    return v;
}
Value Value::I32(std::int32_t x) {
    Value v;
    v.signature = "i";
    v.i = x;
    return v;
}
Value Value::U32(std::uint32_t x) {
    Value v;
    v.signature = "u";
    v.i = x;
    return v;
}
Value Value::Str(std::string x) {
    Value v;
    v.signature = "s";
    v.s = std::move(x);
    return v;
}
Value Value::Path(std::string x) {
    Value v;
    v.signature = "o";
    v.s = std::move(x);
    return v;
}
Value Value::Bytes(const std::string& bytes) {
    std::vector<Value> items;
    for (unsigned char c : bytes) {
        Value b;
        b.signature = "y";
        b.i = c;
        items.push_back(b);
    }
    return Array("y", std::move(items));
}
Value Value::StrArray(const std::vector<std::string>& x) {
    std::vector<Value> items;
    for (const auto& s : x)
        items.push_back(Str(s));
    return Array("s", std::move(items));
}
Value Value::U32Array(const std::vector<std::uint32_t>& x) {
    std::vector<Value> items;
    for (auto n : x)
        items.push_back(U32(n));
    return Array("u", std::move(items));
}
Value Value::Array(std::string elementSignature, std::vector<Value> elements) {
    Value v;
    v.signature = "a" + elementSignature;
    v.items = std::move(elements);
    return v;
}
Value Value::VarDict(const std::map<std::string, Value>& entries) {
    Value v;
    v.signature = "a{sv}";
    for (const auto& [k, x] : entries) {
        Value e;
        e.signature = "{sv}";
        e.items.push_back(Str(k));
        e.items.push_back(x.signature == "v" ? x : Variant(x));
        v.items.push_back(std::move(e));
    }
    return v;
}
Value Value::StrDict(const std::map<std::string, std::string>& entries) {
    Value v;
    v.signature = "a{ss}";
    for (const auto& [k, x] : entries) {
        Value e;
        e.signature = "{ss}";
        e.items.push_back(Str(k));
        e.items.push_back(Str(x));
        v.items.push_back(std::move(e));
    }
    return v;
}

std::string Value::AsBytes() const {
    std::string out;
    for (const auto& b : Unwrapped().items)
        out.push_back(static_cast<char>(b.i));
    return out;
}

std::vector<std::string> Value::AsStrings() const {
    std::vector<std::string> out;
    for (const auto& s : Unwrapped().items)
        out.push_back(s.s);
    return out;
}

std::map<std::string, Value> Value::AsDict() const {
    std::map<std::string, Value> out;
    for (const auto& e : Unwrapped().items)
        if (e.items.size() == 2)
            out[e.items[0].s] = e.items[1].Unwrapped();
    return out;
}

const Value& Value::Unwrapped() const {
    return signature == "v" && items.size() == 1 ? items[0].Unwrapped() : *this;
}

bool NmError::Denied() const {
    return name == "org.freedesktop.NetworkManager.PermissionDenied" ||
           name == "org.freedesktop.DBus.Error.AccessDenied" ||
           name == "org.freedesktop.NetworkManager.Settings.PermissionDenied" ||
           name.find("PermissionDenied") != std::string::npos;
}

bool NmError::NotRunning() const {
    return name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
           name == "org.freedesktop.DBus.Error.NameHasNoOwner" || name == "linkwright.NoBus";
}

std::unique_ptr<Client> Client::Connect(NmError& error) {
    sd_bus* bus = nullptr;
    int r = sd_bus_open_system(&bus);
    if (r < 0) {
        error = {"linkwright.NoBus", std::string("no system bus: ") + std::strerror(-r)};
        return nullptr;
    }
    sd_bus_set_method_call_timeout(
        bus, std::chrono::duration_cast<std::chrono::microseconds>(kCallTimeout).count());
    return std::unique_ptr<Client>(new Client(bus));
}

Client::~Client() {
    sd_bus_slot_unref(static_cast<sd_bus_slot*>(slot_));
    sd_bus_flush_close_unref(Bus(bus_));
}

int Client::OnStateChanged(void* message, void* self, void*) {
    std::uint32_t now = 0, old = 0, reason = 0;
    if (sd_bus_message_read(static_cast<sd_bus_message*>(message), "uuu", &now, &old, &reason) >= 0)
        static_cast<Client*>(self)->changes_.emplace_back(now, reason);
    return 0;
}

void Client::WatchDevice(const std::string& device) {
    slot_ = sd_bus_slot_unref(static_cast<sd_bus_slot*>(slot_));
    changes_.clear();
    sd_bus_slot* slot = nullptr;
    auto handler = [](sd_bus_message* m, void* self, sd_bus_error* e) {
        return OnStateChanged(m, self, e);
    };
    if (sd_bus_match_signal(Bus(bus_), &slot, kService, device.c_str(), kDeviceIface,
                            "StateChanged", handler, this) >= 0)
        slot_ = slot;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> Client::TakeStateChanges() {
    while (sd_bus_process(Bus(bus_), nullptr) > 0) {
    }
    return std::exchange(changes_, {});
}

void Client::WaitForMessage(std::chrono::milliseconds timeout) {
    sd_bus_wait(Bus(bus_), static_cast<std::uint64_t>(timeout.count()) * 1000);
}

bool Client::Call(const std::string& path, const std::string& interface, const std::string& method,
                  const std::vector<Value>& args, std::vector<Value>* results, NmError& error) {
    sd_bus_message* m = nullptr;
    int r = sd_bus_message_new_method_call(Bus(bus_), &m, kService, path.c_str(), interface.c_str(),
                                           method.c_str());
    for (const auto& a : args)
        if (r >= 0)
            r = Append(m, a);
    if (r < 0) {
        sd_bus_message_unref(m);
        error = {"linkwright.BadCall", std::strerror(-r)};
        return false;
    }
    sd_bus_error e = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call(Bus(bus_), m, 0, &e, &reply);
    sd_bus_message_unref(m);
    if (r < 0) {
        error = {e.name ? e.name : "linkwright.CallFailed",
                 e.message ? e.message : std::strerror(-r)};
        if (r == -ETIMEDOUT && !e.name)
            error.name = "org.freedesktop.DBus.Error.Timeout";
        sd_bus_error_free(&e);
        return false;
    }
    sd_bus_error_free(&e);
    if (results) {
        while ((r = sd_bus_message_at_end(reply, 0)) == 0) {
            Value v;
            r = Read(reply, v);
            if (r < 0)
                break;
            results->push_back(std::move(v));
        }
    }
    sd_bus_message_unref(reply);
    if (r < 0) {
        error = {"linkwright.BadReply", "the service's answer could not be read"};
        return false;
    }
    return true;
}

bool Client::Running() {
    sd_bus_message* m = nullptr;
    sd_bus_error e = SD_BUS_ERROR_NULL;
    int r = sd_bus_call_method(Bus(bus_), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner", &e, &m, "s", kService);
    int has = 0;
    if (r >= 0)
        r = sd_bus_message_read(m, "b", &has);
    sd_bus_message_unref(m);
    sd_bus_error_free(&e);
    return r >= 0 && has;
}

std::optional<Value> Client::Property(const std::string& path, const std::string& interface,
                                      const std::string& name, NmError& error) {
    std::vector<Value> out;
    if (!Call(path, "org.freedesktop.DBus.Properties", "Get",
              {Value::Str(interface), Value::Str(name)}, &out, error) ||
        out.empty())
        return std::nullopt;
    return out[0].Unwrapped();
}

std::vector<std::string> Client::Devices(NmError& error) {
    std::vector<Value> out;
    if (!Call(kManagerPath, "org.freedesktop.NetworkManager", "GetDevices", {}, &out, error) ||
        out.empty())
        return {};
    return out[0].AsStrings();
}

std::vector<std::string> Client::ListConnections(NmError& error) {
    std::vector<Value> out;
    if (!Call(kSettingsPath, "org.freedesktop.NetworkManager.Settings", "ListConnections", {}, &out,
              error) ||
        out.empty())
        return {};
    return out[0].AsStrings();
}

bool Client::GetSettings(const std::string& connection, Settings& settings, NmError& error) {
    std::vector<Value> out;
    if (!Call(connection, kConnIface, "GetSettings", {}, &out, error) || out.empty())
        return false;
    settings = ToSettings(out[0]);
    return true;
}

bool Client::GetSettingsWithSecrets(const std::string& connection, const std::string& setting,
                                    Settings& settings, NmError& error) {
    if (!GetSettings(connection, settings, error))
        return false;
    if (!settings.count(setting))
        return true;
    std::vector<Value> out;
    if (!Call(connection, kConnIface, "GetSecrets", {Value::Str(setting)}, &out, error) ||
        out.empty())
        return false;
    for (auto& [name, values] : ToSettings(out[0]))
        for (auto& [k, v] : values)
            settings[name][k] = v;
    return true;
}

bool Client::Update(const std::string& connection, const Settings& settings, NmError& error) {
    return Call(connection, kConnIface, "Update", {SettingsValue(settings)}, nullptr, error);
}

bool Client::Delete(const std::string& connection, NmError& error) {
    return Call(connection, kConnIface, "Delete", {}, nullptr, error);
}

std::string Client::AddConnection(const Settings& settings, NmError& error) {
    std::vector<Value> out;
    if (!Call(kSettingsPath, "org.freedesktop.NetworkManager.Settings", "AddConnection",
              {SettingsValue(settings)}, &out, error) ||
        out.empty())
        return {};
    return out[0].s;
}

std::string Client::Activate(const std::string& connection, const std::string& device,
                             NmError& error) {
    std::vector<Value> out;
    if (!Call(kManagerPath, "org.freedesktop.NetworkManager", "ActivateConnection",
              {Value::Path(connection), Value::Path(device), Value::Path("/")}, &out, error) ||
        out.empty())
        return {};
    return out[0].s;
}

bool Client::Disconnect(const std::string& device, NmError& error) {
    return Call(device, kDeviceIface, "Disconnect", {}, nullptr, error);
}

bool Client::RequestScan(const std::string& device, NmError& error) {
    return Call(device, kWirelessIface, "RequestScan", {Value::VarDict({})}, nullptr, error);
}

std::string Device::Description() const {
    return product.empty() ? interfaceName : product + " (" + interfaceName + ")";
}

std::string AdapterKey(const std::string& hardwareAddress) {
    std::string hex;
    for (char c : Upper(hardwareAddress))
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex.push_back(c);
    if (hex.size() != 12)
        return {};
    return "{4C574E4D-0000-0000-0000-" + hex + "}";
}

std::optional<std::array<std::uint8_t, 16>> KeyToGuid(const std::string& key) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (key.size() != 38 || key.front() != '{' || key.back() != '}')
        return std::nullopt;
    std::string hex;
    for (std::size_t i = 1; i + 1 < key.size(); ++i) {
        char c = key[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != '-')
                return std::nullopt;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        hex.push_back(c);
    }
    std::array<std::uint8_t, 16> bytes{};
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    std::array<std::uint8_t, 16> guid = bytes;
    // Data1, Data2, Data3 are stored little-endian.
    guid[0] = bytes[3], guid[1] = bytes[2], guid[2] = bytes[1], guid[3] = bytes[0];
    guid[4] = bytes[5], guid[5] = bytes[4], guid[6] = bytes[7], guid[7] = bytes[6];
    return guid;
}

std::string GuidToKey(const std::array<std::uint8_t, 16>& g) {
    char text[40];
    std::snprintf(text, sizeof text,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[3],
                  g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13],
                  g[14], g[15]);
    return text;
}

namespace {

std::string PropString(Client& c, const std::string& path, const char* iface, const char* name) {
    NmError ignored;
    auto v = c.Property(path, iface, name, ignored);
    return v ? v->s : std::string();
}

std::uint32_t PropU32(Client& c, const std::string& path, const char* iface, const char* name) {
    NmError ignored;
    auto v = c.Property(path, iface, name, ignored);
    return v ? static_cast<std::uint32_t>(v->i) : 0;
}

void ReadAddressing(Client& c, Device& d) {
    NmError ignored;
    if (!d.activeConnection.empty() && d.activeConnection != "/") {
        d.connection = PropString(c, d.activeConnection, kActiveIface, "Connection");
        Settings s;
        if (!d.connection.empty() && c.GetSettings(d.connection, s, ignored)) {
            auto ipv4 = s.find("ipv4");
            std::string method =
                ipv4 != s.end() && ipv4->second.count("method") ? ipv4->second["method"].s : "auto";
            d.dhcp = method == "auto";
        }
    }
    std::string ip4 = PropString(c, d.path, kDeviceIface, "Ip4Config");
    if (ip4.empty() || ip4 == "/")
        return;
    if (auto data = c.Property(ip4, kIp4Iface, "AddressData", ignored))
        for (const auto& entry : data->items) {
            auto fields = entry.AsDict();
            if (fields.count("address"))
                d.ipv4.push_back(fields["address"].s);
        }
    d.gateway = PropString(c, ip4, kIp4Iface, "Gateway");
}

}  // namespace

std::vector<Device> ListDevices(Client& client, NmError& error) {
    std::vector<Device> devices;
    for (const auto& path : client.Devices(error)) {
        Device d;
        d.path = path;
        d.type = PropU32(client, path, kDeviceIface, "DeviceType");
        if (d.type == kDeviceVeth)
            d.type = kDeviceEthernet;  // an Ethernet link without hardware behind it
        if (d.type != kDeviceEthernet && d.type != kDeviceWifi)
            continue;
        d.interfaceName = PropString(client, path, kDeviceIface, "Interface");
        const char* iface = d.type == kDeviceWifi ? kWirelessIface : kWiredIface;
        d.hardwareAddress = PropString(client, path, iface, "PermHwAddress");
        if (AdapterKey(d.hardwareAddress).empty())
            d.hardwareAddress = PropString(client, path, iface, "HwAddress");
        if (AdapterKey(d.hardwareAddress).empty())
            d.hardwareAddress = PropString(client, path, kDeviceIface, "HwAddress");
        d.key = AdapterKey(d.hardwareAddress);
        if (d.key.empty())
            continue;  // nothing stable to name it by
        d.product = PropString(client, path, kDeviceIface, "Product");
        d.state = PropU32(client, path, kDeviceIface, "State");
        NmError ignored;
        if (auto v = client.Property(path, kDeviceIface, "Managed", ignored))
            d.managed = v->AsBool();
        if (auto v = client.Property(path, kDeviceIface, "Autoconnect", ignored))
            d.autoconnect = v->AsBool();
        d.activeConnection = PropString(client, path, kDeviceIface, "ActiveConnection");
        if (d.activeConnection == "/")
            d.activeConnection.clear();
        if (d.type == kDeviceWifi) {
            d.wifiCapabilities = PropU32(client, path, kWirelessIface, "WirelessCapabilities");
            d.wifiMode = PropU32(client, path, kWirelessIface, "Mode");
        }
        ReadAddressing(client, d);
        devices.push_back(std::move(d));
    }
    return devices;
}

std::optional<Device> FindDevice(Client& client, const std::string& key, NmError& error) {
    for (auto& d : ListDevices(client, error))
        if (d.key == key)
            return d;
    if (!error)
        error = {"linkwright.NoDevice", "the adapter is no longer there"};
    return std::nullopt;
}

std::string UserData(const Settings& settings, const std::string& name) {
    auto user = settings.find("user");
    if (user == settings.end())
        return {};
    auto data = user->second.find("data");
    if (data == user->second.end())
        return {};
    auto dict = data->second.AsDict();
    auto it = dict.find(name);
    return it == dict.end() ? std::string() : it->second.s;
}

void SetUserData(Settings& settings, const std::string& name, const std::string& value) {
    std::map<std::string, std::string> data;
    auto& user = settings["user"];
    if (user.count("data"))
        for (auto& [k, v] : user["data"].AsDict())
            data[k] = v.s;
    data[name] = value;
    user["data"] = Value::StrDict(data);
}

namespace {

std::string NewUuid() {
    std::random_device rd;
    std::uint8_t b[16];
    for (auto& x : b)
        x = static_cast<std::uint8_t>(rd());
    b[6] = (b[6] & 0x0F) | 0x40;
    b[8] = (b[8] & 0x3F) | 0x80;
    char text[40];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

unsigned PrefixOf(const std::string& mask) {
    in_addr a{};
    if (inet_pton(AF_INET, mask.c_str(), &a) != 1)
        return 33;
    std::uint32_t m = ntohl(a.s_addr);
    unsigned n = 0;
    while (n < 32 && (m & (0x80000000u >> n)))
        ++n;
    return (n == 32 || (m << n) == 0) ? n : 33;  // 33: not a contiguous mask
}

bool ValidAddress(const std::string& text) {
    in_addr a{};
    return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// Legacy forms the service prefers over the new ones when both are sent.
void DropLegacy(Settings& s) {
    for (const char* family : {"ipv4", "ipv6"}) {
        auto it = s.find(family);
        if (it == s.end())
            continue;
        it->second.erase("addresses");
        it->second.erase("routes");
    }
}

bool FillIpv4(Setting& ipv4, const Ipv4Config& c, NmError& error) {
    ipv4.erase("addresses");
    ipv4.erase("routes");
    ipv4.erase("address-data");
    ipv4.erase("gateway");
    ipv4.erase("dns");
    ipv4.erase("dns-data");
    ipv4["ignore-auto-dns"] = Value::Bool(false);
    ipv4["dad-timeout"] = Value::I32(c.detectConflict ? 3000 : -1);
    if (c.dhcp) {
        ipv4["method"] = Value::Str("auto");
    } else {
        unsigned prefix = PrefixOf(c.mask);
        if (!ValidAddress(c.address) || prefix == 0 || prefix > 32) {
            error = {"linkwright.InvalidAddress", "the address or mask is not valid"};
            return false;
        }
        ipv4["method"] = Value::Str("manual");
        ipv4["address-data"] = Value::Array(
            "a{sv}",
            {Value::VarDict({{"address", Value::Str(c.address)}, {"prefix", Value::U32(prefix)}})});
        if (!c.gateway.empty() && c.gateway != "0.0.0.0") {
            if (!ValidAddress(c.gateway)) {
                error = {"linkwright.InvalidAddress", "the gateway is not valid"};
                return false;
            }
            ipv4["gateway"] = Value::Str(c.gateway);
        }
    }
    if (!c.dnsAuto) {
        std::vector<std::uint32_t> servers;
        for (const auto& d : c.dns) {
            in_addr a{};
            if (inet_pton(AF_INET, d.c_str(), &a) != 1) {
                error = {"linkwright.InvalidAddress", "a DNS server is not valid"};
                return false;
            }
            servers.push_back(a.s_addr);
        }
        ipv4["dns"] = Value::U32Array(servers);
        ipv4["ignore-auto-dns"] = Value::Bool(true);
    }
    return true;
}

std::string FindOwnAddressConnection(Client& client, const Device& device, Settings* settings) {
    NmError ignored;
    for (const auto& path : client.ListConnections(ignored)) {
        Settings s;
        if (!client.GetSettings(path, s, ignored))
            continue;
        if (UserData(s, "linkwright.kind") == "address" &&
            UserData(s, "linkwright.adapter") == device.key) {
            if (settings)
                *settings = s;
            return path;
        }
    }
    return {};
}

std::string FindByUuid(Client& client, const std::string& uuid) {
    NmError ignored;
    if (uuid.empty())
        return {};
    for (const auto& path : client.ListConnections(ignored)) {
        Settings s;
        if (client.GetSettings(path, s, ignored) && s["connection"]["uuid"].s == uuid)
            return path;
    }
    return {};
}

std::string SecretSetting(const Settings& s) {
    return s.count("802-11-wireless-security") ? "802-11-wireless-security" : "";
}

// Brings back what the wizard's address connection replaced and removes it.
AddressResult RestorePrevious(Client& client, const Device& device, const std::string& own,
                              const Settings& ownSettings, NmError& error,
                              std::chrono::seconds bound) {
    std::string previous = FindByUuid(client, UserData(ownSettings, "linkwright.previous"));
    if (!client.Delete(own, error))
        return AddressResult::kFailed;
    NmError ignored;
    if (previous.empty()) {
        // Nothing to bring back by name: let the service pick the adapter's best one.
        client.Activate("/", device.path, ignored);
        return AddressResult::kApplied;
    }
    client.WatchDevice(device.path);
    if (client.Activate(previous, device.path, error).empty())
        return AddressResult::kFailed;
    return WaitForActivation(client, device.path, previous, bound, false, error);
}

}  // namespace

AddressResult WaitForActivation(Client& client, const std::string& devicePath,
                                const std::string& connection, std::chrono::seconds bound,
                                bool probing, NmError& error) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    bool started = false;
    // The service's word on a failed activation, once it has come in.
    auto failure = [&]() -> std::optional<AddressResult> {
        for (auto [state, reason] : client.TakeStateChanges()) {
            if (state == kStateFailed) {
                if (probing && reason == kReasonIpConfigUnavailable) {
                    error = {"linkwright.AddressInUse", "the address is in use on the network"};
                    return AddressResult::kInUse;
                }
                error = {"linkwright.ActivationFailed", "the adapter could not be configured"};
                return AddressResult::kFailed;
            }
        }
        return std::nullopt;
    };
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto result = failure())
            return *result;
        NmError e;
        auto s = client.Property(devicePath, kDeviceIface, "State", e);
        if (!s) {
            error = e;
            return AddressResult::kFailed;
        }
        auto state = static_cast<std::uint32_t>(s->i);
        std::string active = PropString(client, devicePath, kDeviceIface, "ActiveConnection");
        std::string running = active.empty() || active == "/"
                                  ? ""
                                  : PropString(client, active, kActiveIface, "Connection");
        if (running == connection && state == kStateActivated)
            return AddressResult::kApplied;
        if (running == connection)
            started = true;
        else if (started) {
            // It ran and went: the service gave up on it. Why it did may have
            // come in while the properties were read, so look once more.
            if (auto result = failure())
                return *result;
            error = {"linkwright.ActivationFailed", "the adapter could not be configured"};
            return AddressResult::kFailed;
        }
        client.WaitForMessage(std::chrono::milliseconds(100));
    }
    error = {"linkwright.Timeout", "the adapter did not finish its configuration in time"};
    return AddressResult::kFailed;
}

AddressResult SetDeviceAddressing(Client& client, const Device& device, const Ipv4Config& config,
                                  NmError& error, std::chrono::seconds bound) {
    Settings ownSettings;
    std::string own = FindOwnAddressConnection(client, device, &ownSettings);
    Settings current;
    if (!device.connection.empty() && !client.GetSettings(device.connection, current, error))
        return AddressResult::kFailed;
    bool currentIsWizards = !UserData(current, "linkwright.kind").empty();

    if (config.dhcp && config.dnsAuto && !own.empty())
        return RestorePrevious(client, device, own, ownSettings, error, bound);
    if (config.dhcp && config.dnsAuto && !device.connection.empty() && !currentIsWizards &&
        current["ipv4"]["method"].s != "manual")
        return AddressResult::kApplied;  // already automatic: nothing to change

    std::string target;
    Settings settings;
    bool created = false;
    if (currentIsWizards) {
        // The wizard's own profile or address connection: change it in place.
        target = device.connection;
        if (!client.GetSettingsWithSecrets(target, SecretSetting(current), settings, error))
            return AddressResult::kFailed;
    } else if (!own.empty()) {
        target = own;
        if (!client.GetSettingsWithSecrets(own, SecretSetting(ownSettings), settings, error))
            return AddressResult::kFailed;
    } else {
        if (!device.connection.empty()) {
            if (!client.GetSettingsWithSecrets(device.connection, SecretSetting(current), settings,
                                               error))
                return AddressResult::kFailed;
        } else if (device.type == kDeviceEthernet) {
            settings["connection"]["type"] = Value::Str("802-3-ethernet");
            settings["802-3-ethernet"] = {};
        } else {
            error = {"linkwright.NotConnected", "the Wi-Fi adapter is not connected to a network"};
            return AddressResult::kFailed;
        }
        std::string previousUuid = settings["connection"]["uuid"].s;
        auto& conn = settings["connection"];
        conn.erase("timestamp");
        conn.erase("permissions");
        conn["id"] = Value::Str("Linkwright address (" + device.interfaceName + ")");
        conn["uuid"] = Value::Str(NewUuid());
        conn["interface-name"] = Value::Str(device.interfaceName);
        conn["autoconnect"] = Value::Bool(false);
        SetUserData(settings, "linkwright.kind", "address");
        SetUserData(settings, "linkwright.adapter", device.key);
        SetUserData(settings, "linkwright.previous", previousUuid);
        created = true;
    }
    DropLegacy(settings);
    if (!FillIpv4(settings["ipv4"], config, error))
        return AddressResult::kFailed;
    if (created) {
        target = client.AddConnection(settings, error);
        if (target.empty())
            return AddressResult::kFailed;
    } else if (!client.Update(target, settings, error)) {
        return AddressResult::kFailed;
    }
    AddressResult result = AddressResult::kFailed;
    client.WatchDevice(device.path);
    if (!client.Activate(target, device.path, error).empty())
        result =
            WaitForActivation(client, device.path, target, bound, config.detectConflict, error);
    if (result != AddressResult::kApplied && created) {
        // Leave nothing of this attempt behind: the adapter goes back to what it had.
        NmError ignored;
        Settings s;
        if (client.GetSettings(target, s, ignored))
            RestorePrevious(client, device, target, s, ignored, bound);
    }
    return result;
}

}  // namespace platform::nm
