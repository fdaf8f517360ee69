/*
 * Looks up installer texts by key through two tables joined by a number. The key table gives each
 * key its number, and TextOf finds the text for that number by binary search. GetStringResource
 * serves one key into a caller's buffer, while GetStringResourceMap hands out all rows in table
 * order. Everything is constant data fixed at compile time, so there is no setup call and no state
 * shared between calls. Placeholders such as %PRODUCT_NAME% leave here as they stand, and
 * replacing them is up to the caller.
 */
#include "installer/phrasebin.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace {

// Links a key, which callers use, with the number under which this build stores its text. The two
// are kept apart so that the text table can change with the language while the keys stay.
struct KeyRow {
    // Must match the number in the text table. The numbers have gaps and are not row indexes: the
    // row after 108 is 110.
    std::uint32_t number;
    // Zero-terminated, because Widen and Equals both read up to the terminator instead of carrying
    // a length.
    const char* key;
};

// The order is part of the interface: GetStringResourceMap hands out rows by index.
constexpr KeyRow kKeyTable[] = {
    {100, "IDS_UI_PRODUCT_NAME"},
    {101, "IDS_UI_PRODUCT_VERSION"},
    {102, "IDS_UI_WELCOME_CAPTION"},
    {103, "IDS_UI_BUTTON_YES"},
    {104, "IDS_UI_BUTTON_NO"},
    {105, "IDS_UI_BUTTON_QUIT"},
    {106, "IDS_UI_BUTTON_INSTALL"},
    {107, "IDS_UI_BUTTON_CANCEL"},
    {108, "IDS_UI_BUTTON_CONTINUE"},
    {110, "IDS_UI_BUTTON_OK"},
    {111, "IDS_UI_BUTTON_NEXT"},
    {112, "IDS_UI_BUTTON_BACK"},
    {113, "IDS_UI_BUTTON_PRINT"},
    {114, "IDS_UI_BUTTON_AGREE"},
    {115, "IDS_UI_BUTTON_DISAGREE"},
    {116, "IDS_UI_BUTTON_CONTINUATION"},
    {117, "IDS_UI_BUTTON_ABORT"},
    {118, "IDS_UI_BUTTON_RETRY"},
    {119, "IDS_UI_BUTTON_SEND"},
    {120, "IDS_UI_BUTTON_DO_NOT_SEND"},
    {200, "IDS_UI_REGION_CAPTION"},
    {201, "IDS_UI_REGION_EXPLANATION"},
    {202, "IDS_UI_REGION2_EXPLANATION"},
    {203, "IDS_UI_REGION_TITLE"},
    {204, "IDS_UI_REGION_REG_JPN"},
    {205, "IDS_UI_REGION_REG_NSA"},
    {206, "IDS_UI_REGION_REG_EUR"},
    {207, "IDS_UI_REGION_REG_INT"},
    {208, "IDS_UI_REGION_REG_CND"},
    {209, "IDS_UI_REGION_REG_INT_ASIA"},
    {210, "IDS_UI_REGION_REG_INT_CANADA"},
    {211, "IDS_UI_REGION_REG_INT_MIDEAST"},
    {212, "IDS_UI_REGION_REG_INT_AFRICA"},
    {213, "IDS_UI_REGION_REG_INT_OCEANIA"},
    {250, "IDS_UI_LANGUAGE_CAPTION"},
    {251, "IDS_UI_LANGUAGE_EXPLANATION"},
    {252, "IDS_UI_LANGUAGE2_EXPLANATION"},
    {253, "IDS_UI_LANGUAGE_TITLE"},
    {254, "IDS_UI_LANGUAGE_LANG_JP"},
    {255, "IDS_UI_LANGUAGE_LANG_EN"},
    {256, "IDS_UI_LANGUAGE_LANG_ES"},
    {257, "IDS_UI_LANGUAGE_LANG_FR"},
    {258, "IDS_UI_LANGUAGE_LANG_DE"},
    {259, "IDS_UI_LANGUAGE_LANG_IT"},
    {260, "IDS_UI_LANGUAGE_LANG_NL"},
    {261, "IDS_UI_LANGUAGE_LANG_SE"},
    {262, "IDS_UI_LANGUAGE_LANG_RU"},
    {263, "IDS_UI_LANGUAGE_LANG_PT"},
    {264, "IDS_UI_LANGUAGE_LANG_PL"},
    {265, "IDS_UI_LANGUAGE_LANG_FI"},
    {266, "IDS_UI_LANGUAGE_LANG_DK"},
    {267, "IDS_UI_LANGUAGE_LANG_NO"},
    {268, "IDS_UI_LANGUAGE_LANG_CZ"},
    {269, "IDS_UI_LANGUAGE_LANG_CN"},
    {270, "IDS_UI_LANGUAGE_LANG_TW"},
    {271, "IDS_UI_LANGUAGE_LANG_KR"},
    {272, "IDS_UI_LANGUAGE_LANG_ID"},
    {273, "IDS_UI_LANGUAGE_LANG_TH"},
    {274, "IDS_UI_LANGUAGE_LANG_TR"},
    {300, "IDS_UI_MAIN_StandardInstall"},
    {301, "IDS_UI_MAIN_StandardInstall_Text"},
    {302, "IDS_UI_MAIN_StandardInstall2_Text"},
    {306, "IDS_UI_MAIN_CustomInstall"},
    {307, "IDS_UI_MAIN_CustomInstall_Text"},
    {311, "IDS_UI_MAIN_Manual"},
    {312, "IDS_UI_MAIN_Manual_Text"},
    {315, "IDS_UI_MAIN_InstallGuide"},
    {316, "IDS_UI_MAIN_InstallGuide_Text"},
    {317, "IDS_UI_MAIN_Exit"},
    {318, "IDS_UI_MAIN_Exit_Text"},
    {350, "IDS_UI_CUSTOM_INSTALL_TEXT"},
    {351, "IDS_UI_CUSTOMER_SUPPORT_TEXT"},
    {352, "IDS_UI_CLOSE_TEXT"},
    {353, "IDS_UI_CLOSE_ShortTEXT"},
    {354, "IDS_UI_REBOOT_TEXT"},
    {355, "IDS_UI_MSG_INFOMATION"},
    {356, "IDS_UI_MSG_QUESTION"},
    {357, "IDS_UI_MSG_Installer"},
    {358, "IDS_UI_MSG_INSTALLER_NAME"},
    {359, "IDS_UI_MSG_PleaseUseWinXPorVista"},
    {360, "IDS_UI_MSG_PleaseUseWinXPorLater"},
    {361, "IDS_UI_MSG_PleaseUseMacOSX10_4orLater"},
    {362, "IDS_UI_SYSMSG_ERR_OS"},
    {363, "IDS_UI_SYSMSG_ERR_OS_32bitProduct"},
    {364, "IDS_UI_SYSMSG_ERR_OS_64bitProduct"},
    {365, "IDS_UI_SYSMSG_ERR_ADMIN"},
    {366, "IDS_UI_SYSMSG_ERR_UserName_Unicode"},
    {371, "IDS_UI_SYSMSG_NETWORK_CHECK"},
    {372, "IDS_UI_SYSMSG_NETWORK_CHECK_CANCELTRYCONTINUE"},
    {373, "IDS_UI_SYSMSG_NETWORK_CHECK_CANCEL"},
    {374, "IDS_UI_PRDMSG_ERR_OLD_VERSION"},
    {375, "IDS_UI_PRDMSG_ERR_NEW_VERSION"},
    {376, "IDS_UI_PRDMSG_ERR_NEW_VERSION_Skip"},
    {377, "IDS_UI_PRDMSG_ERR_LANGUAGE"},
    {378, "IDS_UI_PRDMSG_ERR_LANGUAGE_UPDATE"},
    {379, "IDS_UI_PRDMSG_ERR_REGION"},
    {380, "IDS_UI_PRDMSG_ERR_REGION_UPDATE"},
    {381, "IDS_UI_PRDMSG_ERR_STRANGE"},
    {382, "IDS_UI_PRDMSG_ERR_UPDATE"},
    {383, "IDS_UI_PRDMSG_ERR_UPDATE2"},
    {384, "IDS_UI_PRDMSG_MSG_UPDATE_OLD"},
    {385, "IDS_UI_PRDMSG_MSG_UPDATE"},
    {386, "IDS_UI_PRDMSG_MSG_SAME_VERSION"},
    {388, "IDS_UI_PRDMSG_MSG_PreUninstall_GeneralProduct"},
    {392, "IDS_UI_PRDMSG_MSG_VERSIONCHECK_UPDATE"},
    {393, "IDS_UI_PRDMSG_MSG_VERSIONCHECK_FIRST"},
    {400, "IDS_UI_QUICKTIME_CONFIRM"},
    {401, "IDS_UI_LICENSE_TITLE"},
    {402, "IDS_UI_LICENSE_DESCRIPTION"},
    {403, "IDS_UI_README_TEXT"},
    {500, "IDS_UI_MASSSTORAGE_TEXT"},
    {501, "IDS_UI_MASSSTORAGE_EXPLANATION"},
    {502, "IDS_UI_MASSSTORAGE_STATUS"},
    {520, "IDS_UI_PTP_TEXT"},
    {521, "IDS_UI_PTP_EXPLANATION"},
    {522, "IDS_UI_PTP_STATUS"},
    {630, "IDS_UI_PANORAMA_TEXT"},
    {631, "IDS_UI_PANORAMA_EXPLANATION"},
    {632, "IDS_UI_PANORAMA_STATUS"},
    {700, "IDS_UI_DIRECTX_TEXT"},
    {701, "IDS_UI_DIRECTX_EXPLANATION"},
    {702, "IDS_UI_DIRECTX_STATUS"},
    {710, "IDS_UI_QUICKTIME_TEXT"},
    {711, "IDS_UI_QUICKTIME_6_TEXT"},
    {712, "IDS_UI_QUICKTIME_7_TEXT"},
    {713, "IDS_UI_QUICKTIME_630_TEXT"},
    {714, "IDS_UI_QUICKTIME_650_TEXT"},
    {715, "IDS_UI_QUICKTIME_652_TEXT"},
    {716, "IDS_UI_QUICKTIME_702_TEXT"},
    {717, "IDS_UI_QUICKTIME_703_TEXT"},
    {718, "IDS_UI_QUICKTIME_704_TEXT"},
    {719, "IDS_UI_QUICKTIME_EXPLANATION"},
    {720, "IDS_UI_QUICKTIME_STATUS"},
    {750, "IDS_UI_General_Installer_EXPLANATION"},
    {751, "IDS_UI_General_InstallingNow_STATUS"},
    {752, "IDS_UI_General_PreparingInstall_STATUS"},
    {753, "IDS_UI_General_Download_TEXT"},
    {755, "IDS_UI_General_Download_EXPLANATION"},
    {2000, "IDS_UI_CSUPPORT_JPN_TEXT"},
    {2001, "IDS_UI_CSUPPORT_JPN_EXPLANATION"},
    {2002, "IDS_UI_CSUPPORT_USA_TEXT"},
    {2003, "IDS_UI_CSUPPORT_USA_EXPLANATION"},
    {2004, "IDS_UI_CSUPPORT_EUR_TEXT"},
    {2005, "IDS_UI_CSUPPORT_EUR_EXPLANATION"},
    {2006, "IDS_UI_CSUPPORT_INT_TEXT"},
    {2007, "IDS_UI_CSUPPORT_INT_EXPLANATION"},
    {2036, "IDS_UI_LQXDownload_TEXT"},
    {2037, "IDS_UI_LQXDownload_EXPLANATION"},
    {2038, "IDS_UI_DownloadSoftware_TEXT"},
    {2039, "IDS_UI_LQXDownload_forLQX_EXPLANATION"},
    {2504, "IDS_URL_Name_CustomerSupport"},
    {2601, "IDS_UI_SelectDialogCaption_SelectProduct"},
    {2602, "IDS_UI_SelectDialogExplanation_SelectProduct"},
    {2603, "IDS_UI_SelectDialogExplanation_SelectProduct_Installed"},
    {2604, "IDS_UI_SelectDialogRadioBtn_32bitProduct"},
    {2605, "IDS_UI_SelectDialogRadioBtn_64bitProduct"},
    {2606, "IDS_UI_PreUninstallCaption_Attention"},
    {2607, "IDS_UI_PreUninstallExplanation_64bit"},
    {2608, "IDS_UI_PreUninstallExplanation_32bit"},
    {2609, "IDS_UI_VersionCheck_Already_Installed_NewVersion"},
    {2610, "IDS_UI_VersionCheck_Please_Check_Latest_Version"},
    {2611, "IDS_UI_VersionCheck_Please_Select_Product"},
    {2612, "IDS_UI_VersionCheck_Reinstall_Product"},
    {2613, "IDS_UI_VersionCheck_Already_Installed_SameVersion_Both"},
    {2614, "IDS_UI_VersionCheck_Update_Product"},
    {2615, "IDS_UI_VersionCheck_Already_Installed_SameVersion"},
    {2616, "IDS_UI_VersionCheck_Install_Product"},
    {2625, "IDS_UI_RADIO_BUTTON_AGREE"},
    {2626, "IDS_UI_RADIO_BUTTON_DISAGREE"},
    {2627, "IDS_MSG_CancelInstaller"},
    {2628, "IDS_UI_OPERATIONINFO_TITLE"},
    {2629, "IDS_UI_RequireQuickTime"},
    {2631, "IDS_UI_BUTTON_REPAIR"},
    {2632, "IDS_UI_BUTTON_UPDATE"},
    {2633, "IDS_UI_ENVIRONMENT_SETTING_MSG"},
};

// One text under its number. A new row must go in at its sorted place, or the build stops at the
// check below the table.
struct TextRow {
    std::uint32_t number;
    // Views a string literal, so it stays valid as long as the library is loaded and TextOf can
    // return it without a copy.
    std::u16string_view text;
};

// This build's string table (English), sorted by number. A row of the key
// table without an entry here has the empty text.
constexpr TextRow kTexts[] = {
    {100, u"Linkwright"},
    {101, u"Version 1.0"},
    {102, u"Welcome to the %PRODUCT_NAME% installer"},
    {104, u"No"},
    {105, u"Quit"},
    {106, u"Install"},
    {107, u"Cancel"},
    {108, u"Continue"},
    {110, u"OK"},
    {111, u"Next >"},
    {112, u"< Back"},
    {113, u"Print"},
    {114, u"Agree"},
    {115, u"Disagree"},
    {116, u"Continue"},
    {117, u"Abort"},
    {118, u"Retry"},
    {119, u"Send"},
    {120, u"Do Not Send"},
    {200, u"Region"},
    {201, u"Choose the region where you will use %PRODUCT_NAME%."},
    {202, u"The region you choose decides which customer support information is shown."},
    {203, u"Select a region"},
    {204, u"Japan"},
    {205, u"North, Central and South America"},
    {206, u"Europe"},
    {207, u"Other regions"},
    {208, u"China"},
    {209, u"Asia"},
    {210, u"Canada"},
    {211, u"Middle East"},
    {212, u"Africa"},
    {213, u"Oceania"},
    {250, u"Language"},
    {251, u"Choose the language for %PRODUCT_NAME%."},
    {252, u"The program and its help are installed in the language you choose."},
    {253, u"Select a language"},
    {254, u"Japanese"},
    {255, u"English"},
    {256, u"Spanish"},
    {257, u"French"},
    {258, u"German"},
    {259, u"Italian"},
    {260, u"Dutch"},
    {261, u"Swedish"},
    {262, u"Russian"},
    {263, u"Portuguese"},
    {264, u"Polish"},
    {265, u"Finnish"},
    {266, u"Danish"},
    {267, u"Norwegian"},
    {268, u"Czech"},
    {269, u"Simplified Chinese"},
    {270, u"Traditional Chinese"},
    {271, u"Korean"},
    {272, u"Indonesian"},
    {273, u"Thai"},
    {274, u"Turkish"},
    {300, u"Standard Install"},
    {301, u"Installs %PRODUCT_NAME% with the recommended components."},
    {302, u"Installs %PRODUCT_NAME% and the software it needs with the recommended settings."},
    {306, u"Custom Install"},
    {307, u"Choose the components to install."},
    {311, u"User's Manual"},
    {312, u"Shows the user's manual of %PRODUCT_NAME%."},
    {315, u"Installation Guide"},
    {316, u"Shows how to install and set up %PRODUCT_NAME%."},
    {317, u"Exit"},
    {318, u"Closes the installer."},
    {350, u"Select the components you want to install, then click Install."},
    {351, u"Customer Support"},
    {352, u"The installation is complete. Click OK to close the installer."},
    {353, u"Installation complete."},
    {354, u"The computer must be restarted to complete the installation. Restart now?"},
    {355, u"Information"},
    {356, u"Question"},
    {357, u"Installer"},
    {358, u"%PRODUCT_NAME% Installer"},
    {359, u"%PRODUCT_NAME% requires Windows XP or Windows Vista."},
    {360, u"%PRODUCT_NAME% requires Windows XP or later."},
    {362, u"%PRODUCT_NAME% cannot be installed on this operating system."},
    {363,
     u"This product cannot be installed on a 64-bit operating system. Please install the 64-bit "
     u"product."},
    {364,
     u"This product cannot be installed on a 32-bit operating system. Please install the 32-bit "
     u"product."},
    {365,
     u"You need administrator rights to install %PRODUCT_NAME%. Log in as an administrator and run "
     u"the installer again."},
    {366,
     u"The installer cannot run while the user name contains characters that this system cannot "
     u"show. Log in with another user account."},
    {371, u"The installer could not connect to the Internet. Check the network connection."},
    {372,
     u"The installer could not connect to the Internet. Check the network connection, then click "
     u"Try Again, or click Continue to install without downloading."},
    {373,
     u"The installer could not connect to the Internet. Check the network connection and run the "
     u"installer again."},
    {374, u"A newer version of %PRODUCT_NAME% is already installed."},
    {375,
     u"An older version of %PRODUCT_NAME% is installed. Uninstall it before installing this "
     u"version."},
    {376, u"An older version of %PRODUCT_NAME% is installed. It will be skipped."},
    {377,
     u"%PRODUCT_NAME% is installed in another language. Uninstall it before installing this "
     u"version."},
    {378,
     u"%PRODUCT_NAME% is installed in another language and cannot be updated with this installer."},
    {379,
     u"%PRODUCT_NAME% for another region is installed. Uninstall it before installing this "
     u"version."},
    {380,
     u"%PRODUCT_NAME% for another region is installed and cannot be updated with this installer."},
    {381,
     u"The installed copy of %PRODUCT_NAME% could not be identified. Uninstall it and run the "
     u"installer again."},
    {382, u"%PRODUCT_NAME% could not be updated."},
    {383, u"%PRODUCT_NAME% could not be updated. Uninstall it and install it again."},
    {384,
     u"%PRODUCT_NAME% will be updated to this version. The settings of the installed version are "
     u"kept."},
    {385, u"%PRODUCT_NAME% will be updated."},
    {386, u"This version of %PRODUCT_NAME% is already installed."},
    {388, u"Before installing, uninstall the following product: %PRODUCT_NAME%."},
    {392, u"A newer version of %PRODUCT_NAME% is available. Download it now?"},
    {393, u"Check for the latest version of %PRODUCT_NAME% before installing?"},
    {400, u"QuickTime is needed to play movies. Install QuickTime?"},
    {401, u"License Agreement"},
    {402, u"Please read the following license agreement carefully. Do you accept all the terms?"},
    {403, u"Read Me"},
    {500, u"Mass Storage Driver"},
    {501, u"Lets the computer read the memory card through the USB cable."},
    {502, u"Installing the mass storage driver..."},
    {520, u"PTP Driver"},
    {521, u"Lets the computer talk to the camera through the USB cable."},
    {522, u"Installing the PTP driver..."},
    {630, u"Panorama Maker"},
    {631, u"Joins several pictures into one panorama."},
    {632, u"Installing Panorama Maker..."},
    {700, u"DirectX"},
    {701, u"Needed to show movies."},
    {702, u"Installing DirectX..."},
    {710, u"QuickTime"},
    {711, u"QuickTime 6"},
    {712, u"QuickTime 7"},
    {713, u"QuickTime 6.3"},
    {714, u"QuickTime 6.5"},
    {715, u"QuickTime 6.5.2"},
    {716, u"QuickTime 7.0.2"},
    {717, u"QuickTime 7.0.3"},
    {718, u"QuickTime 7.0.4"},
    {719, u"Needed to play movies."},
    {720, u"Installing QuickTime..."},
    {750, u"Installs the software that %PRODUCT_NAME% needs."},
    {751, u"Installing..."},
    {752, u"Preparing the installation..."},
    {753, u"Download"},
    {755, u"Downloads the latest version from the Internet."},
    {2000, u"Customer Support (Japan)"},
    {2001, u"Contact details of customer support in Japan."},
    {2002, u"Customer Support (Americas)"},
    {2003, u"Contact details of customer support in North, Central and South America."},
    {2004, u"Customer Support (Europe)"},
    {2005, u"Contact details of customer support in Europe."},
    {2006, u"Customer Support (Other Regions)"},
    {2007, u"Contact details of customer support in other regions."},
    {2036, u"Download %PRODUCT_NAME%"},
    {2037, u"Downloads the latest %PRODUCT_NAME% from the Internet and installs it."},
    {2038, u"Download Software"},
    {2039, u"Downloads the software that works with %PRODUCT_NAME%."},
    {2504, u"Customer Support"},
    {2601, u"Select Product"},
    {2602, u"Select the product to install."},
    {2603, u"Select the product to install. A product is already installed."},
    {2604, u"32-bit product"},
    {2605, u"64-bit product"},
    {2606, u"Attention"},
    {2607, u"The 64-bit product is installed. It will be uninstalled before the installation."},
    {2608, u"The 32-bit product is installed. It will be uninstalled before the installation."},
    {2609, u"A newer version of %PRODUCT_NAME% is already installed."},
    {2610, u"Please check for the latest version."},
    {2611, u"Please select a product."},
    {2612, u"Reinstall %PRODUCT_NAME%."},
    {2613, u"This version of the 32-bit and the 64-bit product is already installed."},
    {2614, u"Update %PRODUCT_NAME%."},
    {2615, u"This version of %PRODUCT_NAME% is already installed."},
    {2616, u"Install %PRODUCT_NAME%."},
    {2625, u"I accept the terms of the license agreement"},
    {2626, u"I do not accept the terms of the license agreement"},
    {2627, u"Quit the installation?"},
    {2628, u"Operation Information"},
    {2629, u"QuickTime is required."},
    {2631, u"Repair"},
    {2632, u"Update"},
    {2633, u"Restore the default settings?"},
};

// TextOf searches by halving the table, which silently misses entries when the order is broken.
// Checking here turns a misplaced row into a compile error. The key table needs no such check, as
// it is searched from the front.
static_assert(std::is_sorted(std::begin(kTexts), std::end(kTexts),
                             [](const TextRow& a, const TextRow& b) {
                                 // Compares with less-than, so two rows with the same number would
                                 // pass the check. TextOf would then return the first of them.
                                 return a.number < b.number;
                             }));

// Finds a text by number and returns an empty view when there is none, so callers need no separate
// error case. Number 106 gives "Install". Number 361 has a key but no text here: the search stops
// at 362, the numbers differ, and the result is empty.
std::u16string_view TextOf(std::uint32_t number) {
    // lower_bound gives the first row whose number is not below the wanted one, which is either
    // the match or the place where it would stand.
    const auto it =
        std::lower_bound(std::begin(kTexts), std::end(kTexts), number,
                         [](const TextRow& row, std::uint32_t n) { return row.number < n; });
    // The end has to be tested first. For a number above the last row, such as 3000, the search
    // returns the end, and there is no row there to read.
    return it != std::end(kTexts) && it->number == number ? it->text : std::u16string_view{};
}

// Keys are ASCII, the same in every code page.
std::u16string Widen(const char* key) {
    std::u16string out;
    // The cast to unsigned char matters where char is signed: a byte above 0x7F would otherwise be
    // extended to a unit such as 0xFFE9. For the ASCII keys each byte simply becomes one unit.
    for (const char* p = key; *p; ++p)
        out.push_back(static_cast<unsigned char>(*p));
    return out;
}

// Compares a key of the table with the wanted one in place, so that the scan over the table builds
// no string for each row. The match is exact, and upper and lower case count as different.
bool Equals(const char* narrow, std::u16string_view wide) {
    std::size_t i = 0;
    // The length is tested before wide[i] is read, because the wide text may be the shorter one. A
    // wanted key that is only the beginning of the row's key ends here.
    for (; narrow[i]; ++i)
        if (i == wide.size() || wide[i] != static_cast<unsigned char>(narrow[i]))
            return false;
    // Refuses a wanted key that goes on after the row's key has ended.
    // IDS_UI_PRDMSG_ERR_NEW_VERSION_Skip agrees with the row of IDS_UI_PRDMSG_ERR_NEW_VERSION for
    // all 29 characters, but its length is 34, so the scan moves on to the right row.
    return i == wide.size();
}

// Copies as much as fits, always terminated.
void CopyBounded(std::u16string_view text, char16_t* buffer, std::size_t units) {
    // One unit is set aside for the terminator. `units` must be at least 1, since 0 - 1 would wrap
    // to a huge count; GetStringResource ensures this by refusing sizes below 2. With 4 units
    // "Cancel" is cut to "Can".
    const std::size_t n = std::min(text.size(), units - 1);
    // An empty view gives a count of 0, and then nothing is read from its data pointer.
    std::copy_n(text.data(), n, buffer);
    // n is at most units - 1, so the terminator lands inside the buffer even when the text was
    // cut.
    buffer[n] = u'\0';
}

}  // namespace

int GetStringCount() {
    // Counts the rows of the key table, not the texts, of which there are fewer. Callers size both
    // arrays for GetStringResourceMap by this number, so it has to be the same table that function
    // walks.
    return static_cast<int>(std::size(kKeyTable));
}

// Puts the key itself into the buffer first and replaces it when a row matches. A caller can thus
// tell two cases apart: an unknown key comes back as the key, and a known key without a text in
// this build comes back as an empty string. The key and the buffer must not overlap, since the key
// is still read after the buffer has been written.
void GetStringResource(const char16_t* key, char16_t* buffer, int size) {
    // Below 2 bytes there is no room even for the terminator, so the buffer is left untouched.
    // This also catches negative sizes before the cast to an unsigned type.
    if (!buffer || size < 2)
        return;
    // `size` counts bytes and a char16_t takes two of them. An odd size is rounded down: 9 bytes
    // give 4 units, which means 3 units of text and the terminator.
    const std::size_t units = static_cast<std::size_t>(size) / 2;
    // A null key is treated like an empty one. No row has an empty key, so the buffer then ends up
    // holding an empty string.
    const std::u16string_view wanted = key ? std::u16string_view(key) : std::u16string_view{};
    // This is the answer for a key the table lacks, as the loop below then ends without writing.
    // It is cut to the buffer like any text, so a long unknown key may come back shortened.
    CopyBounded(wanted, buffer, units);
    // A plain scan from the front, because the rows are in the order of the interface and not
    // sorted by key.
    for (const KeyRow& row : kKeyTable) {
        if (Equals(row.key, wanted)) {
            // Overwrites the key copied before. An empty text does so as well, leaving just the
            // terminator at the start of the buffer.
            CopyBounded(TextOf(row.number), buffer, units);
            // The first matching row decides; without this return the scan would go on through the
            // rest of the table for nothing.
            return;
        }
    }
}

// Hands out the whole table at once, in the row order of the key table. Both arrays belong to the
// caller and must hold constructed strings, because the loop assigns to them. There is no size
// parameter, so the caller has to take the number of elements from GetStringCount.
void GetStringResourceMap(std::u16string* keys, std::u16string* texts) {
    // Both arrays are required: with one of them null, nothing is written to the other either.
    if (!keys || !texts)
        return;
    // The same index is used for the table and both arrays, so keys[i] and texts[i] belong
    // together. Moving a row in the table would change the index callers see for it.
    for (std::size_t i = 0; i < std::size(kKeyTable); ++i) {
        // The assignment replaces whatever the element held, so arrays that were used before need
        // no clearing.
        keys[i] = Widen(kKeyTable[i].key);
        // Copies the text out of the static table, so the caller may change its strings freely. A
        // row without a text gives an empty string and not a gap, which keeps the later indexes in
        // step.
        texts[i] = std::u16string(TextOf(kKeyTable[i].number));
    }
}
