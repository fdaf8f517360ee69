// The fixture files of device/tests/data and whole-file reads.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string DataPath(const char* name) {
    return std::string(LW_TEST_DATA_DIR) + "/" + name;
}

inline std::string Fixture(const char* name) {
    return Slurp(DataPath(name));
}
