/*
 * Derives class names from run-time type information, reads the program's parameters and counts
 * references for interface objects. ClassName hands the object's dynamic type to ClassNameOf,
 * which demangles it and cuts the scope. ParamCount and ParamStr split the command line anew on
 * each call, so no parsed list is kept.
 */
#include "platform/vcl/System.h"

#include "platform/win/Kernel.h"
#include "platform/win/Module.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace vcl {

std::string TObject::ClassName() const {
    return ClassNameOf(typeid(*this));
}

std::string ClassNameOf(const std::type_info& type) {
    const char* mangled = type.name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // Only the class's own name: no namespaces, no enclosing classes.
    size_t cut = name.rfind("::");
    return cut == std::string::npos ? name : name.substr(cut + 2);
}

int32_t ParamCount() {
    const size_t count = win::SplitCommandLine(win::GetCommandLineA()).size();
    return count > 1 ? int32_t(count - 1) : 0;
}

std::string ParamStr(int32_t Index) {
    if (Index == 0)
        return win::ModuleFileName(nullptr);
    const std::vector<std::string> params = win::SplitCommandLine(win::GetCommandLineA());
    return Index > 0 && size_t(Index) < params.size() ? params[size_t(Index)] : std::string();
}

int32_t TInterfacedObject::AddRef() {
    return ++FRefCount;
}

int32_t TInterfacedObject::Release() {
    // The new count goes into a local because FRefCount is gone once the object has deleted
    // itself; the call that reaches 0 does the deleting.
    int32_t count = --FRefCount;
    if (count == 0)
        delete this;
    return count;
}

} // namespace vcl
