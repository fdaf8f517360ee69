#include "platform/printers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/testing/scratch.h"

namespace {

// Without a reachable print server the list is empty, and asking does not hang.
TEST(PrintersTest, UnreachablePrintServerGivesAnEmptyList) {
    platform::testing::ScratchDir scratch;
    std::string socket = (scratch / "no-cupsd.sock").string();
    setenv("CUPS_SERVER", socket.c_str(), 1);
    setenv("HOME", scratch.path().c_str(), 1);
    EXPECT_TRUE(platform::ListPrinters().empty());
}

}  // namespace
