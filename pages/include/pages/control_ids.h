// Control ids of the wizard pages that the pages and their tests share.
#pragma once

namespace ctl {

// Status and welcome pages.
inline constexpr int kStatusProgress = 1172;
inline constexpr int kWelcomeMessage = 1005;
inline constexpr int kWelcomeSetting = 1232;
inline constexpr int kWelcomeWifi = 1234;
// Hardware page.
inline constexpr int kHardwareEther = 1205;
inline constexpr int kHardwareLqm = 1206;
inline constexpr int kHardwareLqk = 1207;
inline constexpr int kHardwareFile = 1208;
inline constexpr int kHardwareWifi = 1229;
inline constexpr int kHardwarePath = 1175;
inline constexpr int kHardwareBrowse = 1176;
inline constexpr int kHardwareFileError = 1177;
// PTP mode, password and action pages.
inline constexpr int kPtpModeCaption = 1020;
inline constexpr int kPasswordReset = 1060;
inline constexpr int kPasswordBox = 1062;
inline constexpr int kPasswordError = 1063;
inline constexpr int kActionProfiles = 1009;
inline constexpr int kActionPassword = 1010;
inline constexpr int kActionPrinter = 1011;
inline constexpr int kActionFolder = 1012;
inline constexpr int kActionExplanation = 1014;
// Folder, change password and completion pages.
inline constexpr int kFolderBox = 1070;
inline constexpr int kFolderName = 1227;
inline constexpr int kChangeReset = 1075;
inline constexpr int kChangeOld = 1078;
inline constexpr int kChangeNew = 1080;
inline constexpr int kChangeConfirm = 1082;
inline constexpr int kResultCaption = 1054;
inline constexpr int kResultExplanation = 1055;
inline constexpr int kCloseWizard = 1056;
inline constexpr int kContinueWizard = 1057;
inline constexpr int kSaveProfileFile = 1173;

// Profile list (page 700).
inline constexpr int kProfileList = 1022;
inline constexpr int kDeleteProfile = 1007;
inline constexpr int kListMessage = 1026;
// Name and type.
inline constexpr int kProfileName = 1027;
inline constexpr int kProfileType = 1036;
inline constexpr int kInterface = 1037;
inline constexpr int kNameTaken = 1035;
// Set-up method.
inline constexpr int kAutomaticSetUp = 1040;
inline constexpr int kAdapter = 1042;
inline constexpr int kManualSetUp = 1043;
inline constexpr int kAdapterMessage = 1135;
// Wireless auto-configuration.
inline constexpr int kKnownNetworkChoice = 1046;
inline constexpr int kAdHocChoice = 1047;
inline constexpr int kKnownNetwork = 1049;
inline constexpr int kKnownNetworkKey = 1051;
inline constexpr int kKnownNetworkKeyCount = 1136;
inline constexpr int kAutoConfigMessage = 1137;
// Wireless settings.
inline constexpr int kSsid = 1085;
inline constexpr int kWlanMode = 1087;
inline constexpr int kChannel = 1089;
inline constexpr int kAuthentication = 1091;
inline constexpr int kEncryption = 1093;
inline constexpr int kKey = 1095;
inline constexpr int kKeyIndex = 1097;
inline constexpr int kWirelessMessage = 1138;
inline constexpr int kKeyCount = 1139;
// TCP/IP settings.
inline constexpr int kObtainIp = 1100;
inline constexpr int kIpAddress = 1103;
inline constexpr int kSubnetMask = 1105;
inline constexpr int kUseGateway = 1106;
inline constexpr int kGateway = 1107;
inline constexpr int kUseDns = 1108;
inline constexpr int kDns = 1109;
inline constexpr int kTcpIpMessage = 1140;
// FTP settings.
inline constexpr int kFtpServer = 1112;
inline constexpr int kFtpPort = 1114;
inline constexpr int kFtpUser = 1119;
inline constexpr int kFtpPassword = 1121;
inline constexpr int kPasswordAlert = 1199;
inline constexpr int kUseProxy = 1122;
inline constexpr int kProxyServer = 1124;
inline constexpr int kProxyPort = 1126;
inline constexpr int kPassiveMode = 1127;
// Summary.
inline constexpr int kSummaryTable = 1053;

}  // namespace ctl
