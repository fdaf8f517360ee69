// The device rule: its syntax read by a checker of our own (and by
// `udevadm verify` where the installed udev has it), and the rule evaluated
// for the devices it must and must not open to the seat's user.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "hightarn/usb_transport.h"

namespace {

const std::filesystem::path kRule =
    std::filesystem::path(LW_SOURCE_DIR) / "standins/hightarn/udev/70-linkwright-devices.rules";

// One comma-separated part of a rule line. attr is the name in braces and stays empty for keys
// without one; value is kept without its quotes.
struct Term {
    std::string key, attr, op, value;
};
using Line = std::vector<Term>;

// Parses "KEY{attr}op\"value\", ..." lines; an error names the line.
std::vector<Line> ParseRules(std::istream& in, std::vector<std::string>& errors) {
    // The groups used below are 1 for the key, 3 for the name in braces, 4 for the operator and 5
    // for the value. The pattern is anchored at both ends and a value cannot contain a quote, so
    // two terms with no comma between them fail as one part.
    static const std::regex term(
        R"(^\s*([A-Z_]+)(\{([^}]+)\})?\s*(==|!=|\+=|-=|:=|=)\s*\"([^\"]*)\"\s*$)");
    static const std::set<std::string> matchKeys = {"ACTION", "SUBSYSTEM", "KERNEL", "ATTR",
                                                    "ATTRS",  "ENV",       "DRIVER", "TAG"};
    static const std::set<std::string> assignKeys = {"TAG", "GOTO", "LABEL", "MODE", "ENV"};
    std::vector<Line> lines;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        // Skipped lines are still counted, so errors give the line number of the file. A comment
        // is recognised by # in the first column.
        if (text.find_first_not_of(" \t") == std::string::npos || text[0] == '#')
            continue;
        Line line;
        std::stringstream parts(text);
        std::string part;
        // The split knows nothing of quotes, so a value with a comma in it would be cut in two and
        // reported.
        while (std::getline(parts, part, ',')) {
            std::smatch m;
            if (!std::regex_match(part, m, term)) {
                errors.push_back("line " + std::to_string(number) + ": \"" + part + "\"");
                continue;
            }
            Term t{m[1], m[3], m[4], m[5]};
            const bool match = t.op == "==" || t.op == "!=";
            // The operator decides which list the key must be in. TAG and ENV are in both, while
            // ATTR= is refused because attributes are matched here and not assigned. The term is
            // kept either way, so parsing goes on and gathers further errors.
            if ((match && !matchKeys.count(t.key)) || (!match && !assignKeys.count(t.key)))
                errors.push_back("line " + std::to_string(number) + ": " + t.key + t.op);
            line.push_back(t);
        }
        lines.push_back(line);
    }
    // Labels are gathered from all lines before the jumps are checked, so a GOTO may stand above
    // its LABEL.
    std::set<std::string> labels, gotos;
    for (const auto& l : lines)
        for (const auto& t : l) {
            if (t.key == "LABEL")
                labels.insert(t.value);
            if (t.key == "GOTO")
                gotos.insert(t.value);
        }
    for (const auto& g : gotos)
        if (!labels.count(g))
            errors.push_back("GOTO without LABEL: " + g);
    return lines;
}

// '*' and '?' as udev reads them in a match value.
bool Glob(const char* pattern, const char* text) {
    if (!*pattern)
        return !*text;
    if (*pattern == '*')
        return Glob(pattern + 1, text) || (*text && Glob(pattern, text + 1));
    return *text && (*pattern == '?' || *pattern == *text) && Glob(pattern + 1, text + 1);
}

// What a rule can see of an event: its action, the sysfs attributes and the udev properties. The
// subsystem is fixed to usb in Tags.
struct Device {
    std::string action = "add";
    std::map<std::string, std::string> attrs, env;
};

// The tags the rules give a usb device event, as udev applies them.
std::set<std::string> Tags(const std::vector<Line>& lines, const Device& d) {
    std::set<std::string> tags;
    std::string skipTo;
    for (const auto& line : lines) {
        if (!skipTo.empty()) {
            // The line with the label ends the skipping but is not itself evaluated; matching
            // resumes on the line after it.
            if (!line.empty() && line[0].key == "LABEL" && line[0].value == skipTo)
                skipTo.clear();
            continue;
        }
        bool matches = true;
        for (const auto& t : line) {
            if (t.op != "==" && t.op != "!=")
                continue;
            // A key or attribute not found here reads as empty, so == with a real value fails and
            // != holds. A rule that matches on a further key, such as KERNEL, needs a branch of
            // its own below.
            std::string have;
            if (t.key == "ACTION")
                have = d.action;
            else if (t.key == "SUBSYSTEM")
                have = "usb";
            else if (t.key == "ATTR" && d.attrs.count(t.attr))
                have = d.attrs.at(t.attr);
            else if (t.key == "ENV" && d.env.count(t.attr))
                have = d.env.at(t.attr);
            // A term holds when the glob result agrees with the operator: a match for ==, no match
            // for !=.
            if (Glob(t.value.c_str(), have.c_str()) != (t.op == "=="))
                matches = false;
        }
        if (!matches)
            continue;
        // Assignments are a second pass, since one match term that fails anywhere in the line must
        // keep all of them from taking effect.
        for (const auto& t : line) {
            if (t.key == "TAG" && t.op == "+=")
                tags.insert(t.value);
            if (t.key == "GOTO")
                skipTo = t.value;
        }
    }
    return tags;
}

// Each syntax error becomes a test failure of the caller. A file that cannot be opened gives an
// empty list and no error, which is why the first test checks separately that it exists and has
// lines.
std::vector<Line> Rules() {
    std::ifstream in(kRule);
    std::vector<std::string> errors;
    auto lines = ParseRules(in, errors);
    for (const auto& e : errors)
        ADD_FAILURE() << e;
    return lines;
}

TEST(DeviceRule, ReadsAsUdevRules) {
    ASSERT_TRUE(std::filesystem::exists(kRule));
    EXPECT_FALSE(Rules().empty());
    // Where udev can check rules itself, it has the last word.
    if (std::system("udevadm verify --help >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("udevadm verify --no-style " + kRule.string()).c_str()), 0);
    }
}

TEST(DeviceRule, CheckerRefusesBrokenLines) {
    const std::vector<std::string> broken = {
        "ATTR{idVendor}==\"0c2d\" TAG+=\"uaccess\"",  // no comma
        "ATTR{idVendor}=0c2d",                        // value without quotes
        "FOO==\"1\"",                                 // unknown key
        "GOTO=\"nowhere\"",                           // no label
    };
    // Each text is parsed alone, so one line's error cannot hide that another passed. The GOTO
    // line has correct syntax and is caught just by the label check.
    for (const auto& text : broken) {
        SCOPED_TRACE(text);
        std::istringstream in(text);
        std::vector<std::string> errors;
        ParseRules(in, errors);
        EXPECT_FALSE(errors.empty());
    }
}

TEST(DeviceRule, OpensTheListedProductsAndStillImageDevicesToTheSeat) {
    const auto lines = Rules();
    // The interfaces string lists class, subclass and protocol as six hex digits between colons;
    // 060101 is the still image class with PTP.
    auto usbDevice = [](std::string vendor, std::string product, std::string interfaces) {
        Device d;
        d.attrs = {{"idVendor", vendor}, {"idProduct", product}};
        d.env = {{"DEVTYPE", "usb_device"}, {"ID_USB_INTERFACES", interfaces}};
        return d;
    };
    // Every product the connection page lists.
    for (std::uint16_t pid : hightarn::ListedProducts(std::filesystem::path(LW_SOURCE_DIR) /
                                                      "resources/config/ZorvelPIDs.config")) {
        // Sysfs shows product ids as four lower-case hex digits, so the number is written the same
        // way before it is matched.
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04x", pid);
        SCOPED_TRACE(hex);
        // The vendor-specific interface ff0000 is used on purpose: access must then come from the
        // product id and not from a PTP interface.
        EXPECT_TRUE(Tags(lines, usbDevice("0c2d", hex, ":ff0000:")).count("uaccess"));
    }
    struct Case {
        const char* what;
        Device device;
        bool access;
    };
    // The removal and the interface event carry a PTP interface that would open a newly added
    // device, so the one changed field must be what refuses them.
    Device removal = usbDevice("0c2d", "0436", ":060101:");
    removal.action = "remove";
    Device iface = usbDevice("0c2d", "0436", ":060101:");
    iface.env["DEVTYPE"] = "usb_interface";
    const std::vector<Case> cases = {
        {"another maker's PTP camera", usbDevice("04b0", "0428", ":060101:"), true},
        {"PTP beside another interface", usbDevice("1234", "0001", ":030101:060101:"), true},
        {"unlisted product of the maker", usbDevice("0c2d", "0999", ":ff0000:"), false},
        {"keyboard", usbDevice("046d", "c31c", ":030101:"), false},
        {"removal", removal, false},
        {"interface event", iface, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Tags(lines, c.device).count("uaccess") == 1, c.access);
    }
}

}  // namespace
