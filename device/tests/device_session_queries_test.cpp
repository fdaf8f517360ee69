// The controller's queries with logic: profile versions, category lookup,
// the PID-file filter and the profile map helpers.
#include "session_fixture.h"

namespace {

using M = DeviceMessage;

class QueriesTest : public SessionFixture {};

TEST_F(QueriesTest, ProfileVersionByPossessionFacultyAndFlags) {
    struct Row {
        const char* device;
        std::uint16_t parse;   // without the responder configuration
        std::uint16_t format;  // after reading it
    } rows[] = {
        {"transmitter faculty=0 hardware=0D rcversion=100", 100, 100},
        {"transmitter faculty=0 hardware=40 rcversion=100", 400, 400},
        {"transmitter faculty=2 rcversion=100", 300, 300},
        {"transmitter faculty=4 rcversion=100", 300, 300},
        {"transmitter faculty=8 rcversion=100", 400, 400},
        {"transmitter faculty=3 rcversion=100", 100, 100},
        {"transmitter faculty=2 rcversion=200 profileversion=500", 300, 500},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.device);
        UseDevices(row.device);
        Open();
        session().RequestHardwareType();
        Await(M::WMU_GET_HARDWARE_TYPE_DONE);
        session().RequestPossessionFaculty();
        Await(M::WMU_GET_POSSESSION_FACULTY_DONE);
        EXPECT_EQ(session().GetProfileParseVersion(), row.parse);
        session().RequestResponderConfig();
        ASSERT_EQ(Await(M::WMU_GET_RESPONDER_CFG_DONE).wParam, 1u);
        EXPECT_EQ(session().GetProfileFormatVersion(), row.format);
        Release();
    }
}

TEST_F(QueriesTest, CategoryLookupAndPidFileFilter) {
    auto& entries = session().CategoryEntries();
    entries = {"<ConfigVersion>3</ConfigVersion>", "<Catagory:12>1078,1100</Catagory>",
               "<Catagory:5>1078</Catagory>"};
    session().SetCameraPid(1078);
    session().LookupCameraCategory();
    EXPECT_EQ(session().GetCameraCategory(), 12) << "the first entry that lists it";
    session().SetCameraPid(999);
    session().LookupCameraCategory();
    EXPECT_EQ(session().GetCameraCategory(), 0);
    session().SetCameraPid(0);
    session().LookupCameraCategory();
    EXPECT_EQ(session().GetCameraCategory(), 0);

    session().CameraList() = {{"4660", "x", "0"}};
    EXPECT_TRUE(session().IsListedDevicePath(u"usb#vid_0c2d&pid_1234#a"));
    EXPECT_FALSE(session().IsListedDevicePath(u"usb#vid_0c2d&pid_1235#a"));
    EXPECT_FALSE(session().IsListedDevicePath(u"usb#vid_0c2d&PID_1234#a")) << "case-sensitive";

    session().Links() = {{"t", "Other", "1"}, {"t", "ProfileVersion", "4.2"}};
    EXPECT_EQ(session().GetProfileVersionText(), "4.2");
}

TEST_F(QueriesTest, ProfileMapHelpers) {
    EXPECT_EQ(session().FindProfileSlotByName("any"), -1);
    EXPECT_FALSE(session().IsProfileNameUsedElsewhere("any", -1));
    EXPECT_EQ(session().GetProfileTypeAt(-1), 0);

    for (const char* name : {"first", "second"}) {
        session().SetEditKind(1);
        ProfileDataset* p = session().NewEditedProfile();
        p->SetProfileName(name);
        p->SetProfileType(2);
        session().CommitAddedProfile();
    }
    EXPECT_EQ(session().FindProfileSlotByName("second"), 0) << "the newest is slot 0";
    EXPECT_EQ(session().FindProfileSlotByName("first"), 1);
    EXPECT_EQ(session().FindProfileSlotByName("First"), -1);
    EXPECT_TRUE(session().IsProfileNameUsedElsewhere("first", 0));
    EXPECT_FALSE(session().IsProfileNameUsedElsewhere("first", 1));
    EXPECT_EQ(session().GetProfileTypeAt(1), 2);
    EXPECT_EQ(session().GetProfileTypeAt(2), 0);

    // An edited copy is independent of the slot it came from.
    session().SetEditKind(2);
    session().SetSelectedSlot(1);
    session().NewEditedProfile()->SetProfileName("changed");
    EXPECT_EQ(session().GetProfileMap().at(1)->GetProfileName(), "first");
    EXPECT_EQ(session().GetEditedProfile()->GetProfileName(), "changed");
}

}  // namespace
