// Marks what the runtime library exports; everything else stays hidden.
#pragma once

#define ZVQ_API __attribute__((visibility("default")))
