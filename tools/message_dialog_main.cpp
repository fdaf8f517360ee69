// The message dialog program: ZvLQXMessageDialogMain <number>.
#include "tools/message_dialog.h"

int main(int argc, char** argv) {
    return CZvLQXMessageDialogApp::InitInstance(argc, argv);
}
