// kxcomcall: creates an object of a local server and makes one call.
//   kxcomcall <class id | Elevation:Administrator!new:{class id}> <dispid> [arg...]
// Arguments are typed: u4:N, u8:N, i4:N, bool:0|1, s:TEXT (UTF-8). Prints the HRESULT,
// then the out value and the error text when there are any; the exit code is 0 for a
// success, 1 for a failure HRESULT, 2 for wrong usage.
#include "platform/com/ComClient.h"
#include "platform/win/CodePage.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool ParseArg(const std::string& text, com::Variant& value) {
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string type = text.substr(0, colon), data = text.substr(colon + 1);
    char* end = nullptr;
    if (type == "s") {
        value = com::Variant::FromBSTR(win::Utf8ToWide(data));
        return true;
    }
    const unsigned long long n = std::strtoull(data.c_str(), &end, 0);
    if (data.empty() || *end)
        return false;
    if (type == "u4")
        value = com::Variant::FromUI4(uint32_t(n));
    else if (type == "u8")
        value = com::Variant::FromUI8(n);
    else if (type == "i4")
        value = com::Variant::FromI4(int32_t(std::strtoll(data.c_str(), nullptr, 0)));
    else if (type == "bool")
        value = com::Variant::FromBool(n != 0);
    else
        return false;
    return true;
}

void PrintValue(const com::Variant& v) {
    switch (v.Type) {
    case com::VarType::Empty: break;
    case com::VarType::BSTR: std::printf("out s:%s\n", win::WideToUtf8(v.Text).c_str()); break;
    case com::VarType::I4: std::printf("out i4:%d\n", v.AsI4()); break;
    case com::VarType::Bool: std::printf("out bool:%d\n", int(v.Number)); break;
    default: std::printf("out u:%llu\n", static_cast<unsigned long long>(v.Number)); break;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kxcomcall <class id> <dispid> [u4:N|u8:N|i4:N|bool:B|s:TEXT]...\n");
        return 2;
    }
    std::vector<com::Variant> args;
    for (int i = 3; i < argc; ++i) {
        com::Variant v;
        if (!ParseArg(argv[i], v)) {
            std::fprintf(stderr, "kxcomcall: bad argument %s\n", argv[i]);
            return 2;
        }
        args.push_back(v);
    }
    std::unique_ptr<com::TComClientObject> object;
    win::HRESULT hr = com::CoCreateLocalObject(argv[1], object);
    com::Reply reply;
    if (hr >= 0)
        reply = object->Invoke(int32_t(std::strtol(argv[2], nullptr, 0)), args);
    else
        reply.Result = hr;
    std::printf("hresult 0x%08X\n", unsigned(reply.Result));
    PrintValue(reply.Out);
    if (!reply.ErrorText.empty())
        std::printf("error %s\n", win::WideToUtf8(reply.ErrorText).c_str());
    return reply.Result < 0 ? 1 : 0;
}
