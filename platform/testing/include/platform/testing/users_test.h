// A test case on a machine with two users made for it (MachineWithUsers): it
// is skipped with the reason outside CI when the users cannot be made, and
// fails under CI, where it must run.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/testing/scratch.h"
#include "platform/testing/test_user.h"

namespace platform::testing {

class UsersTest : public ::testing::Test {
protected:
    // `helper`: the program beside the test that Run starts as each user.
    explicit UsersTest(const std::string& helper)
        : world(scratch.path(), BesideThisProgram(helper)) {}

    void SetUp() override {
        if (std::string why = world.Why(); !why.empty()) {
            if (InCi())
                FAIL() << why;
            GTEST_SKIP() << why;
        }
    }
    std::string Run(const TestUser* user, std::vector<std::string> args) {
        return world.Run(user, std::move(args));
    }

    ScratchDir scratch;
    MachineWithUsers world;
    const TestUser* const root = nullptr;
    const TestUser* const a = &world.a;
    const TestUser* const b = &world.b;
};

}  // namespace platform::testing
