// One build of the register library, loaded from a path and bound by name, as
// its outside callers do.
#pragma once

#include <dlfcn.h>

#include <string>

#include "register/jdl_records.h"

struct JDLBinding {
    void* handle = nullptr;
    JDLRecWriteFn* Write = nullptr;
    JDLRecWriteAppInfoFn* WriteAppInfo = nullptr;
    JDLRecReadFn* Read = nullptr;
    JDLRecArrayReadFn* ArrayRead = nullptr;
    JDLRecAllReadFn* AllRead = nullptr;
    JDLRecReadAppInfoFn* ReadAppInfo = nullptr;
    JDLRecDeleteFn* Delete = nullptr;
    JDLRecAllDeleteFn* AllDelete = nullptr;
    JDLRecGetCountFn* GetCount = nullptr;
    JDLRecGetAllCountFn* GetAllCount = nullptr;
    JDLRec3ReadFn* Read3 = nullptr;
    JDLRec3WriteFn* Write3 = nullptr;
    JDLRec3ArrayReadFn* ArrayRead3 = nullptr;
    JDLRec3AllReadFn* AllRead3 = nullptr;
    JDLRec3ArrayWriteFn* ArrayWrite3 = nullptr;
    JDLRec3DeleteFn* Delete3 = nullptr;

    explicit JDLBinding(const std::string& path) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        Bind(Write, "JDLRecWrite");
        Bind(WriteAppInfo, "JDLRecWriteAppInfo");
        Bind(Read, "JDLRecRead");
        Bind(ArrayRead, "JDLRecArrayRead");
        Bind(AllRead, "JDLRecAllRead");
        Bind(ReadAppInfo, "JDLRecReadAppInfo");
        Bind(Delete, "JDLRecDelete");
        Bind(AllDelete, "JDLRecAllDelete");
        Bind(GetCount, "JDLRecGetCount");
        Bind(GetAllCount, "JDLRecGetAllCount");
        Bind(Read3, "JDLRec3Read");
        Bind(Write3, "JDLRec3Write");
        Bind(ArrayRead3, "JDLRec3ArrayRead");
        Bind(AllRead3, "JDLRec3AllRead");
        Bind(ArrayWrite3, "JDLRec3ArrayWrite");
        Bind(Delete3, "JDLRec3Delete");
    }
    ~JDLBinding() {
        if (handle)
            dlclose(handle);
    }
    JDLBinding(const JDLBinding&) = delete;
    JDLBinding& operator=(const JDLBinding&) = delete;

private:
    template <typename Fn>
    void Bind(Fn*& fn, const char* name) {
        fn = reinterpret_cast<Fn*>(dlsym(handle, name));
    }
};
