#include "device/profile_xml_file.h"

#include "device/device_trace.h"
#include "device/profile_dataset.h"
#include "device/profile_fields.h"

namespace {

bool Has(std::uint8_t flags, std::uint8_t bit) {
    return (flags & bit) != 0;
}
const char* Flag(bool on) {
    return on ? "1" : "0";
}

// The leading decimal digits; none give 0.
int Number(const std::string& text) {
    std::uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        v = v * 10u + static_cast<std::uint32_t>(c - '0');
    }
    return static_cast<int>(v);
}

// Every element of the document: values are stored as they are, so none may
// hold one of these tags, which a reader would take for the element's own.
const char* const kElementNames[] = {"utl_xml_doc",
                                     "header",
                                     "applicationName",
                                     "applicationVersion",
                                     "fileVersion",
                                     "creator",
                                     "profileMode",
                                     "profileType",
                                     "currentMode",
                                     "facultyMode",
                                     "profileName",
                                     "tcpipAuto",
                                     "ipAddress",
                                     "subnetMask",
                                     "gateway",
                                     "defaultGateway",
                                     "dns",
                                     "dnsServer",
                                     "ftpServer",
                                     "ftpPort",
                                     "ftpPath",
                                     "sftp",
                                     "anonymous",
                                     "userID",
                                     "password",
                                     "proxy",
                                     "proxyServer",
                                     "proxyPort",
                                     "pasv",
                                     "interface",
                                     "ssid",
                                     "lanMode",
                                     "channel",
                                     "authenticationType",
                                     "encriptionMode",
                                     "encriptionKey",
                                     "index"};

bool HoldsATag(std::string_view value) {
    for (const char* name : kElementNames) {
        const std::string open = std::string("<") + name + ">";
        const std::string close = std::string("</") + name + ">";
        if (value.find(open) != std::string_view::npos ||
            value.find(close) != std::string_view::npos)
            return true;
    }
    return false;
}

}  // namespace

const char* PrintProfileXML::UnwritableElement(const ProfileDataset& d) {
    const bool anonymous = Has(d.GetFtpServerType(), kFtpAnonymous);
    const bool proxy = Has(d.GetFtpServerType(), kFtpProxy);
    const std::pair<const char*, std::string> texts[] = {
        {"profileName", d.GetProfileName()},
        {"ftpServer", d.GetFtpServer()},
        {"ftpPath", d.GetFtpPath()},
        {"userID", anonymous ? std::string() : d.GetFtpUser()},
        {"proxyServer", proxy ? d.GetFtpProxyServer() : std::string()},
        {"ssid", d.GetSsidText()},
    };
    for (const auto& [name, value] : texts)
        if (HoldsATag(value))
            return name;
    return nullptr;
}

std::string PrintProfileXML::Format(const ProfileDataset& d, const ProfileSessionContext& s) {
    std::string doc;
    auto line = [&doc](std::string_view text) {
        doc.append(text);
        doc += '\n';
    };
    auto element = [&doc](const char* name, std::string_view value, const char* indent = " ") {
        doc += indent;
        doc += '<';
        doc += name;
        doc += '>';
        doc.append(value);
        doc += "</";
        doc += name;
        doc += ">\n";
    };
    auto number = [](unsigned v) { return std::to_string(v); };
    std::uint8_t tcp = d.GetTcpIpFlags(), ftp = d.GetFtpServerType();
    bool anonymous = Has(ftp, kFtpAnonymous), proxy = Has(ftp, kFtpProxy);
    bool sftp = Has(ftp, kFtpSftp), ftps = Has(ftp, kFtpFtps);

    line("<?xml version = '1.0' encoding = 'UTF-16'?>");
    line("<utl_xml_doc>");
    line(" <header>");
    element("applicationName", s.GetAppTitle() + " W", "  ");
    element("applicationVersion", s.GetProductVersionMajorMinor(), "  ");
    element("fileVersion", "1.1", "  ");
    element("creator", "Zorvel Corp.", "  ");
    line(" </header>");
    element("profileMode", number(static_cast<unsigned>(ProfileModeForKind(s.GetHardwareKind()))));
    element("profileType", number(d.GetProfileType()));
    element("currentMode", number(d.GetConnectionMode()));
    element("facultyMode", std::to_string(s.GetPossessionFaculty()));
    element("profileName", d.GetProfileName());
    element("tcpipAuto", Flag((tcp & kTcpIpAuto) == kTcpIpAuto));
    element("ipAddress", d.GetIpAddressText());
    element("subnetMask", d.GetSubnetMaskText());
    element("gateway", Flag(Has(tcp, kTcpIpGateway)));
    element("defaultGateway", d.GetGatewayText());
    element("dns", Flag(Has(tcp, kTcpIpDns)));
    element("dnsServer", d.GetDnsText());
    element("ftpServer", d.GetFtpServer());
    element("ftpPort", d.GetFtpPortText());
    element("ftpPath", d.GetFtpPath());
    element("sftp", sftp && !ftps ? "1" : ftps && !sftp ? "2" : "0");
    element("anonymous", Flag(anonymous));
    element("userID", anonymous ? "" : d.GetFtpUser());
    element("password", "");
    element("proxy", Flag(proxy));
    element("proxyServer", proxy ? d.GetFtpProxyServer() : "");
    element("proxyPort", proxy ? d.GetFtpProxyPortText() : "0");
    element("pasv", Flag(Has(ftp, kFtpPassive)));
    element("interface", number(d.GetInterface()) + " ");
    element("ssid", d.GetSsidText());
    element("lanMode", number(d.GetWlanMode()));
    element("channel", number(d.GetWlanChannel()));
    element("authenticationType", number(d.GetAuthType()));
    element("encriptionMode", number(d.GetEncryptionMode()));
    element("encriptionKey", "");
    element("index", number(d.GetKeyIndex()));
    doc += "</utl_xml_doc>";
    return doc;
}

bool PrintProfileXML::Write(const ProfileDataset& dataset) {
    if (const char* element = UnwritableElement(dataset)) {
        DeviceTrace("PrintProfileXML::Write refused: the value of <%s> holds a tag of the file",
                    element);
        return false;
    }
    CreateFolderPath(GetPath(), CutLastComponent::kYes);
    return WriteFile(Format(dataset, GetProfileSessionContext()));
}

bool PrintProfileXML::GetElementText(std::string_view name, std::string& out) const {
    if (!IsLoaded())
        return false;
    std::string start = "<" + std::string(name) + ">", end = "</" + std::string(name) + ">";
    const std::string& content = GetContent();
    std::size_t s = content.find(start), e = content.find(end);
    if (s == std::string::npos || e == std::string::npos)
        return false;
    std::size_t from = s + start.size();
    out = e < from ? content.substr(from) : content.substr(from, e - from);
    return true;
}

bool PrintProfileXML::CheckHeader() {
    const std::string& content = GetContent();
    std::size_t header = content.find("<header>");
    std::size_t headerEnd = content.find("</header>");
    if (header == std::string::npos || headerEnd == std::string::npos)
        return false;
    std::string version;
    for (const char* name : {"applicationName", "applicationVersion", "fileVersion", "creator"}) {
        std::string start = std::string("<") + name + ">", end = std::string("</") + name + ">";
        std::size_t s = content.find(start, header + 1);
        std::size_t e = content.find(end, header + 1);
        if (s == std::string::npos || e == std::string::npos || e > headerEnd)
            return false;
        std::size_t from = s + start.size();
        if (e <= from)
            return false;
        if (std::string_view(name) == "fileVersion")
            version = content.substr(from, e - from);
    }
    return IsFileVersionSupported(version);
}

bool PrintProfileXML::IsFileVersionSupported(const std::string& version) {
    std::size_t dot = version.find('.');
    if (dot != std::string::npos) {
        fileMajor_ = Number(version.substr(0, dot));
        fileMinor_ = Number(version.substr(dot + 1));
    }
    return fileMajor_ < 1 || (fileMajor_ == 1 && fileMinor_ <= 1);
}

namespace {

// Element lookups of one import: required, or required with a non-empty text.
struct Elements {
    const PrintProfileXML& file;
    bool Get(const char* name, std::string& out) const { return file.GetElementText(name, out); }
    bool NonEmpty(const char* name, std::string& out, bool emptyAllowed = false) const {
        return Get(name, out) && (emptyAllowed || !out.empty());
    }
};

}  // namespace

bool PrintProfileXML::ReadTcpIp(ProfileDataset& p) {
    Elements el{*this};
    std::string v;
    if (!el.Get("profileName", v))
        return false;
    p.SetProfileName(v);
    if (!el.NonEmpty("tcpipAuto", v))
        return false;
    bool automatic = v == "1";
    if (!el.Get("ipAddress", v))
        return false;
    p.SetIpAddressText(v);
    if (!el.Get("subnetMask", v))
        return false;
    p.SetSubnetMaskText(v);
    if (!el.Get("gateway", v))
        return false;
    bool gateway = v == "1";
    if (!el.Get("defaultGateway", v))
        return false;
    p.SetGatewayText(v);
    if (!el.Get("dns", v))
        return false;
    bool dns = v == "1";
    if (!el.Get("dnsServer", v))
        return false;
    p.SetDnsText(v);
    p.SetTcpIpFlags(static_cast<std::uint8_t>(
        (automatic ? kTcpIpAuto : 0) | (gateway ? kTcpIpGateway : 0) | (dns ? kTcpIpDns : 0)));
    return true;
}

bool PrintProfileXML::ReadFtp(ProfileDataset& p) {
    Elements el{*this};
    bool lax = p.GetProfileType() != 2;
    std::string v;
    if (!el.NonEmpty("ftpServer", v, lax))
        return false;
    p.SetFtpServer(v);
    if (!el.NonEmpty("ftpPort", v, lax))
        return false;
    p.SetFtpPort(static_cast<std::uint16_t>(Number(v)));
    if (!el.Get("ftpPath", v))
        return false;
    p.SetFtpPath(v);
    if (!el.NonEmpty("sftp", v, lax))
        return false;
    std::uint8_t flags = v == "1" ? kFtpSftp : v == "2" ? kFtpFtps : 0;
    if (!el.NonEmpty("anonymous", v, lax))
        return false;
    bool anonymous = v == "1";
    if (!el.NonEmpty("userID", v, lax || anonymous))
        return false;
    p.SetFtpUser(v);
    if (!el.Get("password", v))
        return false;
    if (!el.NonEmpty("proxy", v, lax))
        return false;
    bool proxy = v == "1";
    if (!el.NonEmpty("proxyServer", v, lax || !proxy))
        return false;
    p.SetFtpProxyServer(v);
    if (!el.NonEmpty("proxyPort", v, lax || !proxy))
        return false;
    p.SetFtpProxyPort(static_cast<std::uint16_t>(Number(v)));
    if (!el.NonEmpty("pasv", v, lax))
        return false;
    if (anonymous)
        flags |= kFtpAnonymous;
    if (proxy)
        flags |= kFtpProxy;
    if (v == "1")
        flags |= kFtpPassive;
    p.SetFtpServerType(flags);
    return true;
}

bool PrintProfileXML::ReadWlan(ProfileDataset& p, bool categoryBit) {
    Elements el{*this};
    std::string v;
    if (!el.NonEmpty("interface", v))
        return false;
    p.SetInterface(static_cast<std::uint8_t>(Number(v)));
    bool lax = Number(v) != 3;
    if (!el.NonEmpty("ssid", v, lax))
        return false;
    p.SetSsid(v);
    if (!el.NonEmpty("lanMode", v, lax))
        return false;
    p.SetWlanMode(static_cast<std::uint8_t>(Number(v)));
    if (!el.NonEmpty("channel", v, lax))
        return false;
    p.SetWlanChannel(static_cast<std::uint8_t>(Number(v)));
    if (!el.NonEmpty("authenticationType", v, lax))
        return false;
    int auth = Number(v);
    p.SetAuthType(static_cast<std::uint8_t>(auth == 6 && !categoryBit ? 4 : auth));
    if (!el.NonEmpty("encriptionMode", v, lax))
        return false;
    p.SetEncryptionMode(static_cast<std::uint8_t>(Number(v)));
    if (!el.Get("encriptionKey", v))
        return false;
    if (!el.NonEmpty("index", v, lax))
        return false;
    p.SetKeyIndex(static_cast<std::uint8_t>(Number(v)));
    return true;
}

int PrintProfileXML::Read(std::uint32_t h) {
    SetLoaded(ReadFile(GetPath()));
    if (!IsLoaded())
        return kProfileUnreadable;
    return ImportLoaded(h);
}

int PrintProfileXML::ImportText(std::string utf8, std::uint32_t hardwareFlags) {
    SetContent(std::move(utf8));
    SetLoaded(true);
    return ImportLoaded(hardwareFlags);
}

int PrintProfileXML::ImportLoaded(std::uint32_t h) {
    if (!CheckHeader())
        return kProfileInvalid;
    ProfileSessionContext& session = GetProfileSessionContext();
    // The session sees the profile and the hardware kind only when all of it is read.
    ProfileDataset p = session.PrepareEditedProfile();
    bool categoryBit = (session.GetCameraCategory() & 0x04) != 0;
    Elements el{*this};
    std::string mode, current, iface;
    bool haveCurrent = el.NonEmpty("currentMode", current);
    bool httpCapable =
        (session.GetSupportedProfileTypes() & 3) == 3 && haveCurrent && Number(current) == 7;
    bool forced = false;
    auto forceFtp = [&] {
        p.SetConnectionMode(3);
        p.SetProfileType(2);
        forced = true;
    };
    if (!el.NonEmpty("profileMode", mode))
        return kProfileInvalid;
    int kind = 0;
    switch (Number(mode)) {
        case 0:
            if ((h & 0x59) == 0)
                return kProfileWiredNotTaken;
            if (!categoryBit) {
                kind = 3;
            } else {
                if (!haveCurrent)
                    return kProfileInvalid;
                kind = httpCapable ? 7 : 6;
                if (!httpCapable)
                    forceFtp();
            }
            break;
        case 1:
            if ((h & 0x7a) == 0)
                return kProfileWirelessNotTaken;
            if (!categoryBit) {
                kind = 2;
            } else {
                if (!haveCurrent)
                    return kProfileInvalid;
                kind = httpCapable ? 9 : 8;
                if (!httpCapable)
                    forceFtp();
            }
            break;
        case 2:
            if (!((h & 0x04) && !categoryBit))
                return kProfileModeUnavailable;
            kind = 1;
            break;
        case 3:
        case 4: {
            if ((h & 0x7a) == 0)
                return kProfileWirelessNotTaken;
            if (!el.NonEmpty("interface", iface))
                return kProfileInvalid;
            bool wired = Number(iface) == 1;
            if (!categoryBit) {
                kind = wired ? 3 : 2;
            } else if (Number(mode) == 3) {
                kind = wired ? 6 : 8;
            } else {
                if (!haveCurrent)
                    return kProfileInvalid;
                if (httpCapable) {
                    kind = wired ? 7 : 9;
                } else {
                    forceFtp();
                    kind = wired ? 6 : 8;
                }
            }
            break;
        }
        default:
            kind = 0;
            break;
    }

    std::string v;
    if (!forced) {
        if (!el.NonEmpty("profileType", v))
            return kProfileInvalid;
        p.SetProfileType(static_cast<std::uint8_t>(Number(v)));
        if (!haveCurrent)
            return kProfileInvalid;
        if (kind != 1)
            p.SetConnectionMode(static_cast<std::uint8_t>(Number(current)));
    }
    if ((fileMajor_ > 1 || (fileMajor_ == 1 && fileMinor_ > 0)) && !el.NonEmpty("facultyMode", v))
        return kProfileInvalid;
    if (session.GetPossessionFaculty() == 2 && p.GetConnectionMode() == 7)
        return kProfileWlanModeNotTaken;
    if (!ReadTcpIp(p))
        return kProfileInvalid;
    bool skipFtp = forced && !(haveCurrent && Number(current) == 3);
    if (!skipFtp && !ReadFtp(p))
        return kProfileInvalid;
    if (!ReadWlan(p, categoryBit))
        return kProfileInvalid;
    if (p.GetWlanMode() == 1 && session.HasStateFlags60())
        return kProfileWlanModeNotTaken;
    if (p.GetWlanMode() == 2 && !session.HasStateFlags60() && h != kHardwareFlagsUnknown)
        return kProfileWlanModeNotTaken;
    p.SetHostIdentity();
    session.SetHardwareKind(kind);
    session.CommitEditedProfile(p);
    return kProfileImported;
}
