#include "pages/page_factory.h"

#include "pages/device_pages.h"
#include "pages/pairing_pages.h"
#include "pages/profile_pages.h"

// The pages that exist, in the order the page table makes them. Pages of the
// profile editor and of pairing join here as they are written; until then a
// move to one of their ids does nothing.
std::vector<std::unique_ptr<CBasePage>> CreateWizardPages(CLQMainWindow& f) {
    std::vector<std::unique_ptr<CBasePage>> pages;
    pages.push_back(std::make_unique<CConfirmingCameraStatusView>(f));
    pages.push_back(std::make_unique<CWelcomeView>(f));
    pages.push_back(std::make_unique<CSelectActionView>(f));
    pages.push_back(std::make_unique<CConnectCameraCheckView>(f));
    pages.push_back(std::make_unique<CPTPmodeCheckView>(f));
    pages.push_back(std::make_unique<CActionCompletedView>(f));
    pages.push_back(std::make_unique<CEnterPasswordView>(f));
    pages.push_back(std::make_unique<CSelectPrinterView>(f));
    pages.push_back(std::make_unique<CSelectDestinationFolderView>(f));
    pages.push_back(std::make_unique<CChangePasswordView>(f));
    pages.push_back(std::make_unique<CSelectHardwareView>(f));
    pages.push_back(std::make_unique<CEndingView>(f));
    pages.push_back(std::make_unique<CLoadingProfilesView>(f));
    pages.push_back(std::make_unique<CSelectProfileView>(f));
    pages.push_back(std::make_unique<CSelectFtpHttpfileView>(f));
    pages.push_back(std::make_unique<CEnterProfileNameView>(f));
    pages.push_back(std::make_unique<CSelectSetupMethodView>(f));
    pages.push_back(std::make_unique<CWirelessAutoConfigView>(f));
    pages.push_back(std::make_unique<CWirelessSettingsView>(f));
    pages.push_back(std::make_unique<CTCPIPSettingsView>(f));
    pages.push_back(std::make_unique<CFTPSettingsView>(f));
    pages.push_back(std::make_unique<CProfileInformationView>(f));
    pages.push_back(std::make_unique<CSavingProfileView>(f));
    // Wireless pairing, easy Wi-Fi and network pairing.
    pages.push_back(std::make_unique<CPairingStartView>(f));
    pages.push_back(std::make_unique<CPairingEnterPasswordView>(f));
    pages.push_back(std::make_unique<CPairingSavingProfileView>(f));
    pages.push_back(std::make_unique<CPairingCompleteView>(f));
    pages.push_back(std::make_unique<CKwikLetStartView>(f));
    pages.push_back(std::make_unique<CKwikLetEnterPasswordView>(f));
    pages.push_back(std::make_unique<CKwikLetGetAdapterView>(f));
    pages.push_back(std::make_unique<CKwikLetSelectAdapterView>(f));
    pages.push_back(std::make_unique<CKwikLetSavingProfileView>(f));
    pages.push_back(std::make_unique<CKwikLetSetupErrorView>(f));
    pages.push_back(std::make_unique<CKwikLetSetupCompleteView>(f));
    pages.push_back(std::make_unique<CBonjourSelectView>(f));
    pages.push_back(std::make_unique<CBonjourWaitPasswordView>(f));
    pages.push_back(std::make_unique<CBonjourEnterPasswordView>(f));
    pages.push_back(std::make_unique<CBonjourWaitCompleteView>(f));
    pages.push_back(std::make_unique<CBonjourCompleteView>(f));
    return pages;
}
