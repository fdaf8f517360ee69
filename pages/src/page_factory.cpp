#include "pages/page_factory.h"

#include "pages/device_pages.h"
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
    return pages;
}
