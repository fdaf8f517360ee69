// The decisions of the profile editor pages, apart from their widgets: which
// page follows, what the list buttons allow, what the summary shows, and the
// checks of keys, addresses and ports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class ProfileDataset;

namespace profile_rules {

// ---- loading and listing ----

// 750 for the camera family that holds FTP and HTTP profiles apart, else 700.
int ListPageFor(int cameraCategory, std::uint32_t supportedProfileTypes);
// The one rule for a device that cannot take another profile.
bool IsDeviceFull(std::uint32_t storedCount, std::uint32_t maximum);

// What the list rows stand for: row i is slot i, the row after the last slot adds.
struct SlotFacts {
    bool isProtected = false;  // faculty mode not 0
    bool adHoc = false;        // WLAN mode 1
    int profileType = 0;
    bool unreadable = false;  // the device's answer could not be read
};
struct ListButtons {
    bool deleteEnabled = false;
    bool nextEnabled = false;
    const char* messageKey = nullptr;  // null: the message line is hidden
    bool messageTakesMaximum = false;  // the text is a format for the maximum
};
// selectedRow -1: nothing selected. adHocRefused: this computer cannot use ad hoc.
ListButtons DecideListButtons(const std::vector<SlotFacts>& slots, std::uint32_t maximum,
                              int selectedRow, bool adHocRefused);
inline bool IsAddRow(const std::vector<SlotFacts>& slots, int row) {
    return row >= 0 && static_cast<std::size_t>(row) == slots.size();
}

// ---- name and type ----

struct TypeChoice {
    std::uint8_t profileType = 0;
    std::uint8_t connectionMode = 0;
};
// Rows of the type box as language keys.
std::vector<const char*> TypeRowKeys(int cameraCategory, int hardwareKind, int possessionValue);
// What type row `row` stores (the row is replaced for the camera family).
TypeChoice TypeForRow(int row, int cameraCategory, int hardwareKind);
// The row that shows a stored profile; -1 leaves the box as it is. Connection
// mode 1 is PC mode; any other value of a type-1 profile is image transfer.
int RowForProfile(std::uint8_t profileType, std::uint8_t connectionMode, int hardwareKind);

// ---- setup method ----

int SetupMethodSuccessor(bool manual, bool wirelessProfile, bool goesToAutoConfig,
                         std::uint8_t profileType);

// ---- wireless keys ----

enum class KeyCheck { kReport, kLive };
struct KeyRule {
    std::size_t minAscii = 0, maxAscii = 0, hexLength = 0;
    const char* messageKey = nullptr;  // null: no rule
};
// Encryption 0..4 as the profile stores it.
KeyRule KeyRuleFor(int encryption);
// True when the key passes; messageKey then names nothing to show.
bool CheckKey(std::string_view key, const KeyRule& rule, KeyCheck mode);
// A typed key for a stored WEP network: its protected key does not say which
// WEP it is, so either length is taken, and the length then decides.
bool IsWepKeyEitherLength(std::string_view key);
std::uint8_t WepEncryptionForKey(std::string_view key);
std::string AsciiUpper(std::string_view text);

// Channel lists of the wireless page.
const std::vector<int>& AllChannels();
// The channel entry to select after the mode's list changed: the remembered one
// when the new list still has it, else the first, so a channel is always chosen.
int ChannelAfterModeChange(int rememberedPosition, int newCount);

// ---- TCP/IP ----

int FilledIpFields(std::string_view dotted);  // 0..4
bool IsCompleteIp(std::string_view dotted);
bool IsContiguousMask(std::string_view dotted);
const char* DefaultMaskFor(std::string_view dotted);  // by the first byte's class
// The first failing check's language key; null when the page may go on.
const char* CheckAddresses(std::string_view ip, std::string_view mask, bool gateway,
                           std::string_view gatewayText, bool dns, std::string_view dnsText);

// ---- FTP ----

// Digits only, at most 5, and no value above 65535.
std::string FilterPortText(std::string_view text);
std::string TrimBlanks(std::string_view text);

// ---- summary ----

struct SummaryRow {
    enum class Kind { kField, kHeading, kSpacer };
    Kind kind = Kind::kField;
    std::string label;
    std::string value;
};
using TextOf = std::function<std::string(std::string_view key)>;
std::vector<SummaryRow> BuildSummary(const ProfileDataset& p, int hardwareKind, int cameraCategory,
                                     const TextOf& text);
std::string Masked(std::string_view secret);

// Fills the first "%d" or "%u" with n and turns "%%" into "%".
std::string FormatNumber(std::string_view format, long long n);

}  // namespace profile_rules
