// ZvPtpEnum: the PTP-IP enumerator daemon of the desktop user.
#include "platform/folders.h"
#include "ptpenum_app.h"

int main(int argc, char** argv) {
    ptpenum::PtpEnumApp app(platform::ProgramPath());
    return app.Run(std::vector<std::string>(argv + 1, argv + argc));
}
