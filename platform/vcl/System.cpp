#include "platform/vcl/System.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace vcl {

std::string TObject::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // Only the class's own name: no namespaces, no enclosing classes.
    size_t cut = name.rfind("::");
    return cut == std::string::npos ? name : name.substr(cut + 2);
}

int32_t TInterfacedObject::AddRef() {
    return ++FRefCount;
}

int32_t TInterfacedObject::Release() {
    int32_t count = --FRefCount;
    if (count == 0)
        delete this;
    return count;
}

} // namespace vcl
