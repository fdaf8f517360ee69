// The exports. Every one binds the older library for itself (libJDLRecLib3;
// libJDLRecLib2 has no bridge) and frees it before it returns.
#include <cstring>

#include "bridge.h"
#include "convert.h"

namespace {

// A name from the caller: terminated within its 32-byte field and usable as a key.
bool UsableName(const char* name, const char* what) {
    if (name && strnlen(name, 32) == 32) {
        std::fprintf(stderr, "JDLRecLib: %s name refused: not terminated within 32 bytes\n", what);
        return false;
    }
    return JDLNameIsUsable(name, what);
}

bool UsableGroup(const char* group) {
    return UsableName(group, "group");
}

template <typename Record, typename Out, typename Convert>
int CopyOut(const std::vector<Record>& list, int count, Out* out, Convert convert) {
    if (count <= 0 || !out)
        return 0;
    const std::size_t n = std::min<std::size_t>(std::size_t(count), list.size());
    for (std::size_t i = 0; i < n; ++i)
        convert(list[i], out[i]);
    return int(n);
}

void ToElement(const JDLRegRecord& r, JDLRecElement& e) {
    std::memset(&e, 0, sizeof e);
    JDLCutCopy(e.group, kJDLMaxName, r.group);
    JDLRecToV1(r, e.record);
}

int GroupArrayRead(CJDLRecCompatible& c, const char* group, int count, JDLRecord* records) {
    if (count <= 0 || !records)
        return 0;
    return CopyOut(c.GroupList(group), count, records, JDLRecToV1);
}

int AllArrayRead(CJDLRecCompatible& c, int count, JDLRecElement* elements) {
    if (count <= 0 || !elements)
        return 0;
    return CopyOut(c.AllList(), count, elements, ToElement);
}

#ifdef JDL_WITH_BRIDGE
void To3Element(const JDLRegRecord3& r, JDLRec3Element& e) {
    std::memset(&e, 0, sizeof e);
    JDLCutCopy(e.group, kJDLMaxName, r.group);
    JDLCutCopy(e.name, kJDLMaxName, r.name);
    JDLRec3ToInfo(r, e.info);
}

int Rec3WriteOne(CJDLRecCompatible& c, const std::string& group, const std::string& name,
                 JDLRec3Info& info) {
    const JDLRegRecord3 r = JDLRec3FromInfo(group, name, info);
    if (!JDLNameIsUsable(group.c_str(), "group") || !JDLNameIsUsable(name.c_str(), "record"))
        return 0;
    const int written = JDLRegWriteRecord3(r);
    int older = 0;
    if (c.lib1.JDLRecWrite) {
        JDLRecord rec = JDLRecordFromInfo(name, info);
        older = c.lib1.JDLRecWrite(group.c_str(), &rec);
    }
    return older != 0 || written ? 1 : 0;
}

#endif

}  // namespace

JDL_API int JDLRecWrite(const char* group, JDLRecord* record) {
    if (!record || !UsableGroup(group) || !UsableName(record->name, "record"))
        return 0;
    CJDLRecCompatible c;
    const int written = JDLRegWriteRecord(JDLRecFromV1(group, *record));
    const int older = c.lib1.JDLRecWrite ? c.lib1.JDLRecWrite(group, record) : 0;
    return older != 0 || written ? 1 : 0;
}

JDL_API int JDLRecWriteAppInfo(const char* group, const char* name, const char* executionEnv) {
    if (!UsableGroup(group) || !UsableName(name, "record") || !executionEnv)
        return 0;
    // It must come back whole from the 32-byte buffer of the read.
    if (std::strlen(executionEnv) > 31)
        return 0;
    JDLRegRecord r;
    if (!JDLRegReadRecord(group, name, r))
        return 0;
    r.executionEnv = executionEnv;
    return JDLRegWriteRecord(r);
}

JDL_API int JDLRecRead(const char* group, JDLRecord* record) {
    if (!record || !UsableGroup(group) || !UsableName(record->name, "record"))
        return 0;
    CJDLRecCompatible c;
    JDLRegRecord r;
    if (JDLRegReadRecord(group, JDLFieldText(record->name, 32), r)) {
        JDLRecToV1(r, *record);
        return 1;
    }
    if (c.lib1.JDLRecRead) {
        JDLRecord copy = *record;
        if (c.lib1.JDLRecRead(group, &copy)) {
            *record = copy;
            return 1;
        }
    }
    return 0;
}

JDL_API int JDLRecArrayRead(const char* group, int count, JDLRecord* records) {
    if (count <= 0 || !UsableGroup(group))
        return 0;
    CJDLRecCompatible c;
    return GroupArrayRead(c, group, count, records);
}

JDL_API int JDLRecAllRead(int count, JDLRecElement* elements) {
    if (count <= 0)
        return 0;
    CJDLRecCompatible c;
    return AllArrayRead(c, count, elements);
}

JDL_API int JDLRecReadAppInfo(const char* group, const char* name, char* executionEnv) {
    if (!executionEnv || !UsableGroup(group) || !UsableName(name, "record"))
        return 0;
    JDLRegRecord r;
    if (!JDLRegReadRecord(group, name, r))
        return 0;
    std::memset(executionEnv, 0, 32);
    JDLCutCopy(executionEnv, 31, r.executionEnv);
    return 1;
}

JDL_API int JDLRecDelete(const char* group, const char* name) {
    if (!UsableGroup(group) || !UsableName(name, "record"))
        return 0;
    CJDLRecCompatible c;
    const int deleted = JDLRegDeleteRecord(group, name);
    const int older = c.lib1.JDLRecDelete ? c.lib1.JDLRecDelete(group, name) : 0;
    return deleted != 0 || older != 0 ? 1 : 0;
}

JDL_API int JDLRecAllDelete(const char* group) {
    if (!UsableGroup(group))
        return 1;  // not deleted
    CJDLRecCompatible c;
    const int kept = JDLRegDeleteGroup(group);
    const int older = c.lib1.JDLRecAllDelete ? c.lib1.JDLRecAllDelete(group) : 0;
    return kept != 0 || older != 0 ? 1 : 0;
}

JDL_API int JDLRecGetCount(const char* group) {
    if (!UsableGroup(group))
        return 0;
    CJDLRecCompatible c;
    int capacity = JDLRegCountGroup(group);
    if (c.lib1.JDLRecGetCount)
        capacity += JDLClampOlderCount(c.lib1.JDLRecGetCount(group));
    if (capacity <= 0)
        return 0;
    std::vector<JDLRecord> scratch(static_cast<std::size_t>(capacity));
    return GroupArrayRead(c, group, capacity, scratch.data());
}

JDL_API int JDLRecGetAllCount() {
    CJDLRecCompatible c;
    int capacity = JDLRegCountAll();
    if (c.lib1.JDLRecGetAllCount)
        capacity += JDLClampOlderCount(c.lib1.JDLRecGetAllCount());
    if (capacity <= 0)
        return 0;
    std::vector<JDLRecElement> scratch(static_cast<std::size_t>(capacity));
    return AllArrayRead(c, capacity, scratch.data());
}

#ifdef JDL_WITH_BRIDGE

JDL_API int JDLRec3Read(const char* group, const char* name, JDLRec3Info* info) {
    if (!info || !UsableGroup(group) || !UsableName(name, "record"))
        return 0;
    CJDLRecCompatible c;
    JDLRegRecord3 r;
    if (JDLRegReadRecord3(group, name, r)) {
        JDLRec3ToInfo(r, *info);
        return 1;
    }
    if (c.lib1.JDLRecRead) {
        JDLRecord rec;
        std::memset(&rec, 0, sizeof rec);
        JDLCutCopy(rec.name, kJDLMaxName, name);
        if (c.lib1.JDLRecRead(group, &rec)) {
            JDLInfoFromRecord(rec, *info);
            return 1;
        }
    }
    return 0;
}

JDL_API int JDLRec3Write(const char* group, const char* name, JDLRec3Info* info) {
    if (!info)
        return 0;
    CJDLRecCompatible c;
    if (!group || !name || strnlen(group, 32) == 32 || strnlen(name, 32) == 32) {
        (void)JDLRec3FromInfo({}, {}, *info);  // the fields are terminated whatever happens
        return 0;
    }
    return Rec3WriteOne(c, group, name, *info);
}

JDL_API int JDLRec3ArrayRead(const char* group, int count, JDLRec3Element* elements) {
    if (count <= 0 || !elements || !UsableGroup(group))
        return 0;
    CJDLRecCompatible c;
    return CopyOut(c.GroupList3(group), count, elements, To3Element);
}

JDL_API int JDLRec3AllRead(int count, JDLRec3Element* elements) {
    if (count <= 0 || !elements)
        return 0;
    CJDLRecCompatible c;
    return CopyOut(c.AllList3(), count, elements, To3Element);
}

JDL_API int JDLRec3ArrayWrite(int count, JDLRec3Element* elements) {
    if (count <= 0 || !elements)
        return 0;
    CJDLRecCompatible c;
    int written = 0;
    for (int i = 0; i < count; ++i) {
        JDLRec3Element& e = elements[i];
        const std::string group = JDLFieldText(e.group, sizeof e.group);
        const std::string name = JDLFieldText(e.name, sizeof e.name);
        const bool fits = group.size() < sizeof e.group && name.size() < sizeof e.name;
        written += fits ? Rec3WriteOne(c, group, name, e.info)
                        : ((void)JDLRec3FromInfo({}, {}, e.info), 0);
    }
    return written;
}

JDL_API int JDLRec3Delete(const char* group, const char* name) {
    if (!UsableGroup(group) || !UsableName(name, "record"))
        return 0;
    CJDLRecCompatible c;
    const int deleted = JDLRegDeleteRecord(group, name);
    int older = 0;
    if (c.lib1.JDLRecDelete) {
        char copy[32] = {};
        JDLCutCopy(copy, kJDLMaxName, name);
        older = c.lib1.JDLRecDelete(group, copy);
    }
    return deleted != 0 || older != 0 ? 1 : 0;
}

#endif
