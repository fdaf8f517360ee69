// Between the records of the interface and the store's records.
#pragma once

#include <string>

#include "register/jdl_records.h"
#include "store.h"

// The text of a field up to its terminator, never past the field.
std::string JDLFieldText(const char* field, std::size_t size);
// Copies at most n characters of text (to its first zero) and a terminator.
void JDLCutCopy(char* field, std::size_t n, const std::string& text);

void JDLRecToV1(const JDLRegRecord& r, JDLRecord& out);
JDLRegRecord JDLRecFromV1(const std::string& group, const JDLRecord& record);
void JDLRec3ToInfo(const JDLRegRecord3& r, JDLRec3Info& out);
// Terminates the info's text fields in place first, as callers rely on.
JDLRegRecord3 JDLRec3FromInfo(const std::string& group, const std::string& name, JDLRec3Info& info);

// The version-1 record the older library gets for a version-3 write, and back.
JDLRecord JDLRecordFromInfo(const std::string& name, const JDLRec3Info& info);
void JDLInfoFromRecord(const JDLRecord& record, JDLRec3Info& out);
