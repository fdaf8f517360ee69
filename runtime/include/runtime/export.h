// Marks what the runtime library exports; everything else stays hidden.
#pragma once

#define ZVQ_API __attribute__((visibility("default")))
// A member of an exported class that stays inside the library.
#define ZVQ_LOCAL __attribute__((visibility("hidden")))
