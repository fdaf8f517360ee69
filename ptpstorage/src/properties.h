// The storage host's properties: "-name value" pairs in a command-line text.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ptpstorage {

struct Properties {
    bool valid = false;                         // parsing reached the end of the text
    std::map<std::string, std::string> values;  // what was parsed, valid or not
    bool Has(const std::string& name) const { return values.count(name) > 0; }
};

Properties ParseProperties(std::string_view text);

// The arguments a program was started with, joined back into the text the
// parser reads: names stay bare, every other argument becomes a quoted
// segment, so a value holding blanks or '-' survives the split the starter made.
std::string JoinArgumentsAsProperties(const std::vector<std::string>& arguments);

}  // namespace ptpstorage
