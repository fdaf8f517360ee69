// A host program of the register library: register_host_helper <library> <op>...
// Each op is one word list separated by blanks ("w Group App JP en 130 1");
// "_" stands for an empty text. One line of output per op, to $LW_HELPER_OUT
// when set, else to standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "jdl_binding.h"

namespace {

std::string Text(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

std::string Hex(const char* field, std::size_t size) {
    std::string s;
    char b[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(field[i]));
        s += b;
    }
    return s;
}

std::string Record(const JDLRecord& r) {
    return Text(r.name, 32) + "|" + Text(r.region, 4) + "|" + Text(r.language, 4) + "|" +
           Hex(r.version, 4) + "|" + std::to_string(r.flags);
}

std::string Info(const JDLRec3Info& i) {
    return Text(i.region, 4) + "|" + Text(i.language, 4) + "|" + Text(i.versionMajor, 4) + "." +
           Text(i.versionMinor, 4) + "." + Text(i.versionPatch, 4) + "|" + Text(i.productId, 16) +
           "|" + Text(i.deliveryRoot, 16) + "|" + Text(i.executionEnv, 32) + "|" +
           std::to_string(i.flags);
}

void Put(char* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

std::string Run(JDLBinding& lib, const std::vector<std::string>& a) {
    auto arg = [&](std::size_t i) { return i < a.size() && a[i] != "_" ? a[i] : std::string(); };
    auto num = [&](std::size_t i) { return std::atoi(arg(i).c_str()); };
    const std::string& op = a[0];
    if (op == "w" && lib.Write) {
        JDLRecord r{};
        Put(r.name, 32, arg(2));
        Put(r.region, 4, arg(3));
        Put(r.language, 4, arg(4));
        Put(r.version, 4, arg(5));
        r.flags = std::uint32_t(num(6));
        return std::to_string(lib.Write(arg(1).c_str(), &r));
    }
    if (op == "r" && lib.Read) {
        JDLRecord r{};
        Put(r.name, 32, arg(2));
        const int res = lib.Read(arg(1).c_str(), &r);
        return std::to_string(res) + (res ? " " + Record(r) : "");
    }
    if ((op == "ar" || op == "all") && lib.ArrayRead) {
        const int count = num(op == "ar" ? 2 : 1);
        std::vector<JDLRecord> recs(std::size_t(std::max(count, 0)));
        std::vector<JDLRecElement> els(recs.size());
        const int n = op == "ar" ? lib.ArrayRead(arg(1).c_str(), count, recs.data())
                                 : lib.AllRead(count, els.data());
        std::string out = std::to_string(n);
        for (int i = 0; i < n; ++i)
            out += " " + (op == "ar" ? Record(recs[std::size_t(i)])
                                     : Text(els[std::size_t(i)].group, 32) + "/" +
                                           Record(els[std::size_t(i)].record));
        return out;
    }
    if (op == "d" && lib.Delete)
        return std::to_string(lib.Delete(arg(1).c_str(), arg(2).c_str()));
    if (op == "ad" && lib.AllDelete)
        return std::to_string(lib.AllDelete(arg(1).c_str()));
    if (op == "c" && lib.GetCount)
        return std::to_string(lib.GetCount(arg(1).c_str()));
    if (op == "ca" && lib.GetAllCount)
        return std::to_string(lib.GetAllCount());
    if (op == "r3" && lib.Read3) {
        JDLRec3Info i{};
        const int res = lib.Read3(arg(1).c_str(), arg(2).c_str(), &i);
        return std::to_string(res) + (res ? " " + Info(i) : "");
    }
    if (op == "w3" && lib.Write3) {
        JDLRec3Info i{};
        Put(i.region, 4, arg(3));
        Put(i.language, 4, arg(4));
        Put(i.versionMajor, 4, arg(5));
        Put(i.versionMinor, 4, arg(6));
        Put(i.versionPatch, 4, arg(7));
        Put(i.productId, 16, arg(8));
        Put(i.deliveryRoot, 16, arg(9));
        Put(i.executionEnv, 32, arg(10));
        i.flags = std::uint32_t(num(11));
        return std::to_string(lib.Write3(arg(1).c_str(), arg(2).c_str(), &i));
    }
    if ((op == "ar3" || op == "all3") && lib.ArrayRead3) {
        const int count = num(op == "ar3" ? 2 : 1);
        std::vector<JDLRec3Element> els(std::size_t(std::max(count, 0)));
        const int n = op == "ar3" ? lib.ArrayRead3(arg(1).c_str(), count, els.data())
                                  : lib.AllRead3(count, els.data());
        std::string out = std::to_string(n);
        for (int k = 0; k < n; ++k) {
            const JDLRec3Element& e = els[std::size_t(k)];
            out += " " + Text(e.group, 32) + "/" + Text(e.name, 32) + "|" + Info(e.info);
        }
        return out;
    }
    if (op == "d3" && lib.Delete3)
        return std::to_string(lib.Delete3(arg(1).c_str(), arg(2).c_str()));
    if (op == "loop" && lib.Write) {  // loop <group> <prefix> <count>: that many writes
        int ok = 0;
        for (int k = 0; k < num(3); ++k) {
            JDLRecord r{};
            Put(r.name, 32, arg(2) + std::to_string(k));
            Put(r.version, 4, "100");
            ok += lib.Write(arg(1).c_str(), &r);
        }
        return std::to_string(ok);
    }
    return "missing";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    JDLBinding lib(argv[1]);
    if (!lib.handle) {
        std::printf("load failed: %s\n", dlerror());
        return 1;
    }
    const char* outPath = std::getenv("LW_HELPER_OUT");
    FILE* out = outPath && *outPath ? std::fopen(outPath, "w") : stdout;
    if (!out)
        return 1;
    for (int i = 2; i < argc; ++i) {
        std::vector<std::string> words;
        std::istringstream in(argv[i]);
        for (std::string w; in >> w;)
            words.push_back(w);
        std::fprintf(out, "%s\n", words.empty() ? "" : Run(lib, words).c_str());
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
