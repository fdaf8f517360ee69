// The wizard program.
#include "app/application.h"
#include "app/base_page.h"
#include "pages/page_factory.h"

int main(int argc, char** argv) {
    return LQ3_Setup_Application::InitInstance(argc, argv, &CreateWizardPages);
}
