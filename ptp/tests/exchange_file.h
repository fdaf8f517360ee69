// Recorded exchanges (tests/data/*.exchange): per line "> hex" from the host,
// "< hex" from the device, "device <settings line>", "# comment". Read with
// offsets of its own, apart from the codec under test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ptp::testing {

// One recorded container with its direction. The accessors use fixed offsets: kind at 4, code at
// 6, payload from 12.
struct Container {
    bool fromHost = false;
    std::vector<std::uint8_t> bytes;

    // Low byte first: 02 10 reads as 0x1002. at() throws if the container is too short, so a
    // damaged recording stops the test instead of reading past the end.
    std::uint16_t U16At(std::size_t at) const {
        return static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
    }
    std::uint32_t U32At(std::size_t at) const {
        return U16At(at) | static_cast<std::uint32_t>(U16At(at + 2)) << 16;
    }
    std::uint16_t Kind() const { return U16At(4); }
    std::uint16_t Code() const { return U16At(6); }
    // Needs at least the 12 header bytes; a container of exactly 12 gives an empty payload.
    std::vector<std::uint8_t> Payload() const { return {bytes.begin() + 12, bytes.end()}; }
};

struct ExchangeFile {
    std::string device;  // the simulated device's settings line
    std::vector<Container> containers;
};

inline std::vector<std::filesystem::path> ExchangeFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".exchange")
            out.push_back(e.path());
    // Directory order is unspecified, so sorting keeps the order of the files the same from run to
    // run.
    std::sort(out.begin(), out.end());
    return out;
}

// A file that cannot be opened gives no containers rather than an error, so callers should check
// for that.
inline ExchangeFile ReadExchangeFile(const std::filesystem::path& path) {
    ExchangeFile file;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("device ", 0) == 0) {
            file.device = line.substr(7);
            continue;
        }
        if (line.empty() || (line[0] != '>' && line[0] != '<'))
            continue;
        Container c;
        c.fromHost = line[0] == '>';
        std::string digits;
        for (char ch : line.substr(1))
            if (ch != ' ')
                digits.push_back(ch);
        // Takes two digits per byte, so "0C00" gives 0x0C and 0x00; a single digit left at the end
        // is ignored.
        for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
            c.bytes.push_back(
                static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
        file.containers.push_back(std::move(c));
    }
    return file;
}

}  // namespace ptp::testing
