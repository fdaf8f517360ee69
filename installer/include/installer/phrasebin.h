// libPhrasebin.so: the installer's texts looked up by key ("IDS_..."). One
// build holds the texts of one language; the key table is the same in all.
#pragma once

#include <string>

#define PHRASEBIN_API extern "C" __attribute__((visibility("default")))

// The number of rows of the key table.
PHRASEBIN_API int GetStringCount();

// Writes the text of `key` into `buffer` (at most size / 2 units with the
// terminator). A key the table lacks comes back unchanged.
PHRASEBIN_API void GetStringResource(const char16_t* key, char16_t* buffer, int size);

// Fills element i of both arrays with row i's key and text; each array holds
// at least GetStringCount() elements.
PHRASEBIN_API void GetStringResourceMap(std::u16string* keys, std::u16string* texts);
