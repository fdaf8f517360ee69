#include "netcfg/address_conflict.h"

#include <gtest/gtest.h>

namespace netcfg {
namespace {

TEST(AddressConflictRules, Table) {
    struct Case {
        std::vector<AddressPair> pairs;
        bool prefixes, shared, cross;
    } cases[] = {
        {{}, false, false, false},
        {{{"192.168.1.10", "192.168.1.1"}}, false, false, false},
        {{{"192.168.1.10", "192.168.2.1"}}, true, false, false},
        {{{"192.168.1.10", "192.168.1.1"}, {"192.168.1.11", "192.168.1.1"}}, false, true, false},
        {{{"192.168.1.10", "192.168.1.1"}, {"192.168.1.10", "192.168.1.1"}}, false, false, false},
        {{{"192.168.1.0", "192.168.1.5"}, {"192.168.1.5", "192.168.1.7"}}, false, false, true},
        {{{"192.168.1.5", "192.168.1.7"}, {"192.168.1.0", "192.168.1.5"}}, false, false, true},
        {{{"10.1", "10.2"}}, false, false, false},  // fewer than three dots: empty prefixes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrefixesDiffer(c.pairs), c.prefixes);
        EXPECT_EQ(SecondSharedByOtherFirst(c.pairs), c.shared);
        EXPECT_EQ(FirstSecondCrossMatch(c.pairs), c.cross);
        EXPECT_EQ(AnyConflictRule(c.pairs), c.prefixes || c.shared || c.cross);
    }
}

}  // namespace
}  // namespace netcfg
