// A local server with one class for the client and registration tests: it echoes its
// arguments, raises on request and tells its process id.
#include "platform/com/ComServ.h"
#include "platform/vcl/SysUtils.h"

#include <unistd.h>

namespace {

class TEchoObject : public vcl::TAutoObject {
public:
    TEchoObject() {
        using com::VarType;
        DefineMethod(1, {VarType::BSTR, VarType::UI4}, [](const auto& args, com::Variant& out) {
            out = com::Variant::FromBSTR(args[0].Text + u"/" + std::u16string(args[1].Number, u'*'));
        });
        DefineMethod(2, {VarType::BSTR}, [](const auto&, com::Variant& out) {
            out = com::Variant::FromI4(7); // never returned: the raise comes first
            throw vcl::Exception("Schreibfehler \xFC");
        });
        DefineMethod(3, {}, [](const auto&, com::Variant& out) { out = com::Variant::FromI4(int32_t(getpid())); });
    }
};

} // namespace

int main(int argc, char** argv) {
    com::TComServer server("KxTestServer", {"{0C7E5D31-6A0B-4E7A-9D2B-1F0E2D3C4B5A}", "KxTestServer", 1, 2, "Test library"});
    server.AddFactory(std::make_unique<vcl::TAutoObjectFactory>(
        server, [] { return std::make_unique<TEchoObject>(); }, "{8E4C2F10-3B6D-4A59-B7E1-2C9D0F6A5B34}", "Echo",
        "Echo Objekt", vcl::TClassInstancing::ciMultiInstance, vcl::TThreadingModel::tmApartment));
    switch (server.Initialize(std::vector<std::string>(argv + 1, argv + argc))) {
    case com::TStartMode::smRegServer: return server.UpdateRegistry(true) ? 0 : 1;
    case com::TStartMode::smUnregServer: return server.UpdateRegistry(false) ? 0 : 1;
    case com::TStartMode::smAutomation: server.Serve(0, 1); return 0;
    case com::TStartMode::smStandalone: return 2;
    }
    return 2;
}
