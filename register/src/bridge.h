// The bridge to the older register library, loaded anew for every call.
#pragma once

#include <string>
#include <vector>

#include "platform/dynlib.h"
#include "register/jdl_records.h"
#include "store.h"

// Most records taken from the older library in one list, whatever count it gives.
inline constexpr int kJDLMaxOlderRecords = 65536;

class CJDLRecLib1Functions {
public:
    CJDLRecLib1Functions() = default;
    CJDLRecLib1Functions(const CJDLRecLib1Functions&) = delete;
    CJDLRecLib1Functions& operator=(const CJDLRecLib1Functions&) = delete;
    virtual ~CJDLRecLib1Functions();

    platform::DynamicLibrary module;
    JDLRecReadFn* JDLRecRead = nullptr;
    JDLRecArrayReadFn* JDLRecArrayRead = nullptr;
    JDLRecAllReadFn* JDLRecAllRead = nullptr;
    JDLRecWriteFn* JDLRecWrite = nullptr;
    JDLRecDeleteFn* JDLRecDelete = nullptr;
    JDLRecAllDeleteFn* JDLRecAllDelete = nullptr;
    JDLRecGetCountFn* JDLRecGetCount = nullptr;
    JDLRecGetAllCountFn* JDLRecGetAllCount = nullptr;
};

// The older library beside the host program, or empty.
std::string JDLRecLib1Path();
// Binds the older library: beside the host program, else on the system's
// library path; never from the working folder.
void JDLRecLib1Load(CJDLRecLib1Functions& functions);
// A count the older library gave, within 0 .. kJDLMaxOlderRecords.
int JDLClampOlderCount(int count);

class CJDLRecCompatible {
public:
    CJDLRecCompatible();
    CJDLRecCompatible(const CJDLRecCompatible&) = delete;
    CJDLRecCompatible& operator=(const CJDLRecCompatible&) = delete;
    virtual ~CJDLRecCompatible();

    CJDLRecLib1Functions lib1;

    // The registry's records, then the older library's whose names it lacks;
    // only records whose group and name fit their 32-byte fields.
    std::vector<JDLRegRecord> GroupList(const std::string& group);
    std::vector<JDLRegRecord> AllList();
    std::vector<JDLRegRecord3> GroupList3(const std::string& group);
    std::vector<JDLRegRecord3> AllList3();
};
