// The shell notifier: ZvMsgSender "<path of a file>".
#include "tools/msg_sender.h"

int main(int argc, char** argv) {
    return ZvMsgSenderMain(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
