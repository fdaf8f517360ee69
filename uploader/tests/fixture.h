// Shared pieces of the uploader tests: pending entries made through the
// library, the program run as a child, and an independent reading of the
// upload body (Base64 by OpenSSL, the image by libpng, the packet by hand).
#pragma once

#include <openssl/evp.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/foundation.h"
#include "foundation/key_value.h"
#include "foundation/store.h"
#include "platform/folders.h"

extern char** environ;

namespace lwtest {

using Bytes = std::vector<std::uint8_t>;

struct Value {
    std::uint32_t group;
    std::string name;
    std::int8_t size;
    Bytes bytes;  // size * count bytes, in the table's own order
};

// A pending entry: its record, its stored items (name, kind flags) and its
// value table, with its date named as the uploader looks it up.
struct PendingEntry {
    std::uint16_t id = 1;
    std::string name = "session";
    int flag = 0;  // index of the kind flag set; -1: none
    int ageDays = 10;
    std::vector<Value> values;
};

inline std::string DateDigits(int daysAgo) {
    const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(daysAgo) * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

inline Bytes EntryRecord(std::uint16_t id) {
    Bytes e(foundation::kLogEntrySize, 0);
    auto put = [&](std::size_t at, const char* text) {
        std::memcpy(&e[at], text, std::strlen(text));
    };
    put(0, "Linkwright");
    put(256, "/opt/linkwright/bin");
    put(512, "en");
    put(528, "Zorvel");
    put(544, "LQ-3");
    put(560, "1");
    put(576, "12");
    put(592, "305");
    put(608, "SN<4711>&co");
    e[832] = static_cast<std::uint8_t>(id);
    e[833] = static_cast<std::uint8_t>(id >> 8);
    return e;
}

// Adds the entry to the store as the main program would have left it.
inline void AddPending(const PendingEntry& p) {
    int r = 0;
    foundation::AddLogEntry(&r, EntryRecord(p.id).data());
    if (r != 0)
        throw std::runtime_error("AddLogEntry " + std::to_string(r));
    foundation::CKeyValue* working = foundation::WorkingItems();
    for (const std::int32_t id : working->Ids())
        if (id >= 5000 && id < 6000)
            working->Remove(id);
    if (!p.name.empty())
        foundation::SetDataItem(&r, 5010, p.name.c_str(),
                                static_cast<std::int32_t>(p.name.size() + 1));
    std::uint8_t flags[32] = {};
    if (p.flag >= 0)
        flags[p.flag] = 1;
    foundation::SetDataItem(&r, 5250, flags, 32);
    foundation::SaveLogEntryItems(&r, p.id);
    foundation::ItemTableOpen(&r, p.id);
    foundation::ItemTableStoreText(&r, p.id, "VLD_1_12_305", DateDigits(p.ageDays).c_str());
    for (const Value& v : p.values)
        foundation::ValueTableSet(&r, p.id, v.group, v.name.c_str(), v.size, v.bytes.data(),
                                  static_cast<std::int32_t>(v.bytes.size() / v.size));
    foundation::ItemTableClose(&r, p.id);
    if (r != 0)
        throw std::runtime_error("value table " + std::to_string(r));
}

inline std::vector<std::uint16_t> PendingIds() {
    int r = 0;
    std::int32_t count = 0;
    foundation::GetLogEntryList(&r, nullptr, &count);
    Bytes all(static_cast<std::size_t>(count) * foundation::kLogEntrySize);
    foundation::GetLogEntryList(&r, all.data(), &count);
    std::vector<std::uint16_t> ids;
    for (std::int32_t i = 0; i < count; ++i)
        ids.push_back(static_cast<std::uint16_t>(all[i * 848 + 832] | all[i * 848 + 833] << 8));
    return ids;
}

// The records of a log id as stored on disk now.
inline std::vector<foundation::ValueRecord> StoredValues(std::uint16_t logId) {
    int r = 0;
    foundation::ValueTableLoad(&r, logId);
    std::vector<foundation::ValueRecord> out;
    for (const auto& v : foundation::ValueTable())
        if (v.logId == logId)
            out.push_back(v);
    return out;
}

inline std::int32_t StoredNumber(const char* name, std::int32_t missing = -99) {
    int r = 0;
    foundation::ItemTableOpen(&r, 0);
    std::int32_t v = missing;
    foundation::ItemTableReadNumber(&r, 0, name, missing, &v);
    return v;
}

inline std::string StoredText(const char* name) {
    int r = 0;
    foundation::ItemTableOpen(&r, 0);
    char text[64] = {};
    std::int32_t n = sizeof text;
    foundation::ItemTableReadText(&r, 0, name, text, &n);
    return r == 0 ? text : "";
}

inline void StoreSetting(std::int32_t value) {
    int r = 0;
    foundation::ItemTableOpen(&r, 0);
    foundation::ItemTableStoreNumber(&r, 0, "", value);
    foundation::ItemTableClose(&r, 0);
}

// Runs ulbexGLog with the arguments; its exit code, -1 when it did not exit.
inline int RunProgram(const std::vector<std::string>& args) {
    const std::string program = (platform::ProgramFolder() / "ulbexGLog").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void WriteSettingsFile(const std::string& text) {
    const auto dir = *platform::FolderPath(platform::Folder::Config) / "zorvel";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "ulbexGLog.conf") << text;
}

// --- reading an upload body back ---

// Base64 without "=" fill, lines ignored; the zero bytes of the fill kept.
inline bool DecodeBase64(std::string text, Bytes& out) {
    std::string compact;
    for (const char c : text)
        if (c != '\n')
            compact += c;
    if (compact.size() % 4 != 0)
        return false;
    out.assign(compact.size() / 4 * 3, 0);
    const int n =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                        static_cast<int>(compact.size()));
    return n == static_cast<int>(out.size());
}

struct PngReader {
    const Bytes* data;
    std::size_t pos;
};

inline void ReadPngBytes(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
    if (r->pos + n > r->data->size())
        png_error(png, "short");
    std::memcpy(out, r->data->data() + r->pos, n);
    r->pos += n;
}

// The pixel bytes of a one-row image, each pixel's bytes in the order they were packed.
inline bool DecodePng(const Bytes& file, Bytes& pixels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngReader reader{&file, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, ReadPngBytes);
    png_read_info(png, info);
    const std::uint32_t width = png_get_image_width(png, info);
    if (png_get_image_height(png, info) != 1 ||
        png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    Bytes rgb(static_cast<std::size_t>(width) * 3);
    png_read_row(png, rgb.data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    pixels.assign(rgb.size(), 0);
    for (std::size_t p = 0; p < rgb.size(); p += 3) {
        pixels[p] = rgb[p + 2];
        pixels[p + 1] = rgb[p + 1];
        pixels[p + 2] = rgb[p];
    }
    return true;
}

struct PacketEntry {
    int size = 0;
    int count = 0;
    std::uint32_t group = 0;
    std::string name;
    Bytes value;  // as carried (big-endian elements)
};

struct Packet {
    std::uint16_t logId = 0;
    Bytes client;
    std::vector<PacketEntry> entries;
    std::size_t length = 0;  // with the end marker
};

inline std::uint32_t Be(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// Reads a packet laid out as the server expects it; false when it is not one.
inline bool ParsePacket(const Bytes& b, Packet& out) {
    if (b.size() < 30 || std::memcmp(b.data(), "RGB", 3) != 0 || b[3] != 1)
        return false;
    out.logId = static_cast<std::uint16_t>(Be(&b[4], 2));
    out.client.assign(b.begin() + 6, b.begin() + 22);
    const std::uint32_t count = Be(&b[22], 4);
    std::size_t at = 26;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + 8 > b.size())
            return false;
        PacketEntry e;
        e.size = b[at];
        e.count = static_cast<int>(Be(&b[at + 1], 2));
        e.group = Be(&b[at + 3], 4);
        const std::size_t nameLength = b[at + 7];
        const std::size_t valueLength = static_cast<std::size_t>(e.size) * e.count;
        if (at + 8 + nameLength + valueLength > b.size())
            return false;
        e.name.assign(reinterpret_cast<const char*>(&b[at + 8]), nameLength);
        e.value.assign(b.begin() + static_cast<long>(at + 8 + nameLength),
                       b.begin() + static_cast<long>(at + 8 + nameLength + valueLength));
        at += 8 + nameLength + valueLength;
        out.entries.push_back(std::move(e));
    }
    if (at + 4 > b.size() || Be(&b[at], 4) != 0)
        return false;
    out.length = at + 4;
    return true;
}

// The packet an upload body carries.
inline bool PacketOfBody(const std::string& body, Packet& out) {
    const std::string open = "<![CDATA[\n", close = "\n]]>";
    if (body.rfind(open, 0) != 0 || body.size() < open.size() + close.size() ||
        body.compare(body.size() - close.size(), close.size(), close) != 0)
        return false;
    Bytes png, pixels;
    return DecodeBase64(body.substr(open.size(), body.size() - open.size() - close.size()), png) &&
           DecodePng(png, pixels) && ParsePacket(pixels, out);
}

// A value as the packet carries it: elements of 4 and 8 bytes big-endian,
// other sizes than 1, 4, 8 as zeros.
inline Bytes Carried(const Value& v) {
    Bytes out(v.bytes.size(), 0);
    if (v.size == 1)
        return v.bytes;
    if (v.size != 4 && v.size != 8)
        return out;
    for (std::size_t e = 0; e < v.bytes.size(); e += static_cast<std::size_t>(v.size))
        for (int i = 0; i < v.size; ++i)
            out[e + static_cast<std::size_t>(i)] =
                v.bytes[e + static_cast<std::size_t>(v.size - 1 - i)];
    return out;
}

}  // namespace lwtest
