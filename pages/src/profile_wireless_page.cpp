#include <charconv>

#include "page_common.h"
#include "pages/page_ids.h"
#include "pages/profile_pages.h"

using profile_rules::KeyCheck;
using ui::LayoutItem;
using ui::Line;
using ui::Size;

namespace {

constexpr int kSsid = 1085, kMode = 1087, kChannelLabel = 1088, kChannel = 1089, kAuth = 1091,
              kEncryption = 1093, kKeyLabel = 1094, kKey = 1095, kCount = 1139, kIndexLabel = 1096,
              kIndex = 1097, kMessage = 1138;

constexpr const char* kModeKeys[] = {"IDS_INFRASTRUCTURE", "IDS_ADHOC", "IDS_ACCESSPOINT"};
constexpr const char* kEncryptionKeys[] = {"IDS_NO_ENCRIPTION", "IDS_WEP64", "IDS_WEP128",
                                           "IDS_TKIP", "IDS_AES"};
constexpr const char* kAuthKeys[] = {"IDS_OPEN_SYSTEM", "IDS_SHARED_KEY", "IDS_PSK",
                                     "IDS_WPA2_PSK",    "IDS_WPA3_SAE",   "IDS_WPA2_PSK_WPA3_SAE"};
// What each authentication entry stores.
constexpr std::uint8_t kAuthValues[] = {0, 1, 2, 4, 5, 6};

template <std::size_t N>
int Position(const char* const (&keys)[N], const std::string& text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (CBasePage::Text(keys[i]) == text)
            return static_cast<int>(i);
    }
    return -1;
}

int Number(const std::string& text) {
    int v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

bool C4() {
    return flags::IsWpa3Family(Session().GetCameraCategory());
}

}  // namespace

void CWirelessSettingsView::OnInitPage() {
    AddStatic(1083);
    const std::pair<int, const char*> labels[] = {{1084, "IDS_NETWORK_NAME"},
                                                  {1086, "IDS_NETWORK_TYPE"},
                                                  {kChannelLabel, "IDS_CHANNEL"},
                                                  {1090, "IDS_AUTHENTICATION"},
                                                  {1092, "IDS_ENCRIPTION"},
                                                  {kKeyLabel, "IDS_ENCRIPTION_KEY"},
                                                  {kIndexLabel, "IDS_ENCRIPTION_KEY_INDEX"}};
    for (const auto& [id, key] : labels)
        AddStatic(id, Text(key));
    AddEdit(kSsid, {.filter = &CLQXEdit::Control(), .limit = 32});
    AddDropList(kMode);
    AddDropList(kChannel);
    AddDropList(kAuth);
    AddDropList(kEncryption);
    AddEdit(kKey, {.filter = &CLQXEdit::Control(), .password = true});
    AddStatic(kCount);
    AddDropList(kIndex);
    AddStatic(kMessage);
    BindCaption(1083);
    BindMessage(kMessage);
    CBasePage::OnInitPage();
    SetTextByKey(1083, "IDS_PAGE1100_CAPTION");
    for (const char* i : {"1", "2", "3", "4"})
        ListAdd(kIndex, i);
    ListSelect(kIndex, 0);
    ssidEntered_ = keyPresent_ = false;
    auto row = [](int label, int control, int width = 0, int extra = 0) {
        ui::LayoutRow r{{LayoutItem::Control(label, Size::Px(150)), LayoutItem::Spacer(Size::Px(5)),
                         LayoutItem::Control(control, Size::Px(width))},
                        ui::Align::Left,
                        ui::VAlign::Middle};
        if (extra)
            r.items.push_back(LayoutItem::Control(extra, Size::Px(110)));
        return r;
    };
    SetLayout({{Line(1083, 336), ui::Gap(15), row(1084, kSsid, 180), ui::Gap(10), row(1086, kMode),
                ui::Gap(10), row(kChannelLabel, kChannel), ui::Gap(10), row(1090, kAuth),
                ui::Gap(10), row(1092, kEncryption), ui::Gap(10), row(kKeyLabel, kKey, 150, kCount),
                ui::Gap(10), row(kIndexLabel, kIndex), Line(kMessage, 336)}});
    ShowControl(kCount, false);
    ShowControl(kMessage, false);
}

int CWirelessSettingsView::SelectedMode() const {
    return Position(kModeKeys, GetText(kMode));
}
int CWirelessSettingsView::SelectedAuth() const {
    return Position(kAuthKeys, GetText(kAuth));
}
int CWirelessSettingsView::SelectedEncryption() const {
    return Position(kEncryptionKeys, GetText(kEncryption));
}

void CWirelessSettingsView::SelectByText(int id, const std::string& text) {
    for (int i = 0; i < ListCount(id); ++i) {
        if (ListText(id, i) == text) {
            ListSelect(id, i);
            return;
        }
    }
}

void CWirelessSettingsView::PostNextState() {
    State().PostDisableNext(!(ssidEntered_ && keyPresent_));
}

int CWirelessSettingsView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(false, false, false);
    State().PostHideHelp(false);
    if (!State().FindValue(page::kWireless)) {
        ListClear(kMode);
        ListAdd(kMode, Text(kModeKeys[0]));
        if (Session().HasStateFlags60())
            ListAdd(kMode, Text(kModeKeys[2]));
        else if (!IsWindows8OrLater())
            ListAdd(kMode, Text(kModeKeys[1]));
        const int editKind = Session().GetEditKind();
        if (editKind == 2 || editKind == 4) {
            FillFromProfile();
            if (C4())
                Enable(kMode, editKind == 4);
        } else {
            ListSelect(kMode, 0);
            OnModeChanged();
            ListSelect(kChannel, 0);
        }
    }
    State().SetValue(page::kWireless);
    PostNextState();
    PlaceLayout();
    SetFocus(kSsid);
    RedrawInFrame();
    return 0;
}

void CWirelessSettingsView::OnModeChanged() {
    const int mode = SelectedMode();
    const int channelAt = ListSelected(kChannel);
    ListClear(kAuth);
    ListClear(kChannel);
    std::vector<int> auths;
    int channels = 0;
    switch (mode) {
        case 0:
            auths = C4() ? std::vector<int>{0, 3, 4, 5} : std::vector<int>{0, 1, 2, 3};
            channels = 26;
            break;
        case 1:
            auths = C4() ? std::vector<int>{0} : std::vector<int>{0, 1};
            channels = 26;
            break;
        case 2:
            auths = C4() ? std::vector<int>{0, 3, 4, 5} : std::vector<int>{0, 3};
            channels = 11;
            break;
        default:
            break;
    }
    for (int a : auths)
        ListAdd(kAuth, Text(kAuthKeys[a]));
    for (int i = 0; i < channels; ++i)
        ListAdd(kChannel,
                std::to_string(profile_rules::AllChannels()[static_cast<std::size_t>(i)]));
    if (mode >= 0) {
        // The channel list is shown for infrastructure but not chosen there.
        Enable(kChannelLabel, mode != 0);
        Enable(kChannel, mode != 0);
    }
    if (mode == 2) {
        Enable(kIndexLabel, false);
        Enable(kIndex, false);
    }
    ListSelect(kChannel, profile_rules::ChannelAfterModeChange(channelAt, channels));
    ListSelect(kAuth, auths.empty() ? -1 : 0);
    OnAuthenticationChanged();
}

void CWirelessSettingsView::OnAuthenticationChanged() {
    ListClear(kEncryption);
    std::vector<int> encryptions;
    switch (SelectedAuth()) {
        case 0:
            encryptions =
                SelectedMode() == 2 || C4() ? std::vector<int>{0} : std::vector<int>{0, 1, 2};
            break;
        case 1:
            encryptions = {1, 2};
            break;
        case 2:
            encryptions = {3, 4};
            break;
        case 3:
        case 4:
        case 5:
            encryptions = {4};
            break;
        default:
            break;
    }
    for (int e : encryptions)
        ListAdd(kEncryption, Text(kEncryptionKeys[e]));
    ListSelect(kEncryption, encryptions.empty() ? -1 : 0);
    ShowControl(kMessage, false);
    CheckKey(KeyCheck::kLive);
    PostNextState();
}

bool CWirelessSettingsView::CheckKey(KeyCheck mode) {
    const std::string key = profile_rules::AsciiUpper(GetText(kKey));
    keyPresent_ = !key.empty();
    const int encryption = SelectedEncryption();
    if (encryption < 0)
        return true;
    if (encryption == 0) {
        SetText(kKey, "");
        Enable(kKeyLabel, false);
        Enable(kKey, false);
        Enable(kIndexLabel, false);
        Enable(kIndex, false);
        keyPresent_ = true;
        return true;
    }
    const bool wep = encryption <= 2;
    Enable(kKeyLabel, true);
    Enable(kKey, true);
    Enable(kIndexLabel, wep);
    Enable(kIndex, wep);
    const profile_rules::KeyRule rule = profile_rules::KeyRuleFor(encryption);
    if (profile_rules::CheckKey(key, rule, mode))
        return true;
    SetTextByKey(kMessage, rule.messageKey);
    ShowControl(kMessage, true);
    PlaceLayout();
    return false;
}

void CWirelessSettingsView::OnCommand(int id, ui::Notify n) {
    if (n == ui::Notify::Changed && id == kMode) {
        OnModeChanged();
    } else if (n == ui::Notify::Changed && id == kAuth) {
        OnAuthenticationChanged();
    } else if (n == ui::Notify::Changed && id == kEncryption) {
        ShowControl(kMessage, false);
        CheckKey(KeyCheck::kLive);
        PostNextState();
    } else if (n == ui::Notify::Changed && id == kSsid) {
        ssidEntered_ = !GetText(kSsid).empty();
        PostNextState();
    } else if (n == ui::Notify::Changed && id == kKey) {
        ShowControl(kMessage, false);
        const std::size_t length = MultiByteToWide(GetText(kKey)).size();
        if (length > 0) {
            SetText(kCount, profile_rules::FormatNumber(
                                Text(length == 1 ? "IDS_CHAR_COUNT_ONE" : "IDS_CHAR_COUNT_MANY"),
                                static_cast<long long>(length)));
        }
        ShowControl(kCount, length > 0);
        CheckKey(KeyCheck::kLive);
        PostNextState();
        PlaceLayout();
    }
}

void CWirelessSettingsView::FillFromProfile() {
    DeviceSession& s = Session();
    ProfileDataset* p = s.GetEditedProfile();
    if (!p)
        return;
    if (s.GetEditKind() == 2) {
        auto it = s.GetProfileMap().find(s.GetSelectedSlot());
        if (it != s.GetProfileMap().end() && it->second) {
            const ProfileDataset& slot = *it->second;
            p->SetSsid(slot.GetSsidText());
            p->SetWlanMode(slot.GetWlanMode());
            p->SetAuthType(slot.GetAuthType());
            p->SetEncryptionMode(slot.GetEncryptionMode());
            p->SetWlanChannel(static_cast<std::uint8_t>(Number(slot.GetWlanChannelText())));
            p->SetEncryptionKey(slot.GetEncryptionKeyText());
            p->SetKeyIndex(static_cast<std::uint8_t>(Number(slot.GetKeyIndexText())));
        }
    }
    SetText(kSsid, p->GetSsidText());
    const int mode = p->GetWlanMode() == 1 ? 1 : p->GetWlanMode() == 2 ? 2 : 0;
    SelectByText(kMode, Text(kModeKeys[mode]));
    OnModeChanged();
    int auth = 0;
    switch (p->GetAuthType()) {
        case 1:
            auth = 1;
            break;
        case 2:
            auth = 2;
            break;
        case 4:
            auth = 3;
            break;
        case 5:
            auth = C4() ? 4 : 0;
            break;
        case 6:
            auth = C4() ? 5 : 0;
            break;
        default:
            break;
    }
    SelectByText(kAuth, Text(kAuthKeys[auth]));
    OnAuthenticationChanged();
    const int encryption =
        p->GetEncryptionMode() >= 1 && p->GetEncryptionMode() <= 4 ? p->GetEncryptionMode() : 0;
    SelectByText(kEncryption, Text(kEncryptionKeys[encryption]));
    CheckKey(KeyCheck::kLive);
    const std::string key = IsEnabled(kKey) ? p->GetEncryptionKeyText() : std::string();
    ShowControl(kMessage, false);
    CheckKey(KeyCheck::kLive);
    PostNextState();
    SetText(kKey, key);
    const int channel = ListFindExact(kChannel, p->GetWlanChannelText());
    ListSelect(kChannel, channel >= 0 ? channel : (ListCount(kChannel) > 0 ? 0 : -1));
    SelectByText(kIndex, p->GetKeyIndexText());
}

void CWirelessSettingsView::ResetInputs() {
    SetText(kSsid, "");
    SetText(kKey, "");
    for (int id : {kMode, kChannel, kAuth, kEncryption, kIndex}) {
        if (ListCount(id) > 0)
            ListSelect(id, 0);
    }
    ssidEntered_ = keyPresent_ = false;
}

void CWirelessSettingsView::NextButtonClicked() {
    if (!CheckKey(KeyCheck::kReport))
        return;
    ProfileDataset* p = Session().GetEditedProfile();
    if (!p)
        return;
    p->SetSsid(GetText(kSsid));
    const int mode = SelectedMode();
    p->SetWlanMode(mode == 0 ? 0 : mode == 2 ? 2 : 1);
    const int auth = SelectedAuth();
    std::uint8_t authValue = auth >= 0 ? kAuthValues[auth] : 0;
    if ((authValue == 5 || authValue == 6) && !C4())
        authValue = 0;
    p->SetAuthType(authValue);
    const int encryption = SelectedEncryption();
    p->SetEncryptionMode(static_cast<std::uint8_t>(encryption > 0 ? encryption : 0));
    const int channelRow = ListSelected(kChannel);
    p->SetWlanChannel(
        static_cast<std::uint8_t>(channelRow >= 0 ? Number(ListText(kChannel, channelRow)) : 0));
    p->SetEncryptionKey(GetText(kKey));
    p->SetKeyIndex(static_cast<std::uint8_t>(Number(GetText(kIndex))));
    int target = page::kTcpIp;
    if (mode == 2) {
        p->SetTcpIpFlags(kTcpIpAuto);
        target = p->GetProfileType() == 2 ? page::kFtp : page::kSummary;
    }
    GoNext(target);
}
