// The class library's system utilities: the exception base and its error classes, the
// argument list of Format ("array of const"), Format itself, number conversions, the
// format settings and the date-time core.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace vcl {

// One element of an "array of const": the argument type of Format and of every routine
// that takes a list of mixed values. It holds a copy of strings, so a list may outlive
// the expressions it was built from.
class TVarRec {
public:
    enum class Kind { Integer, Int64, Extended, String, Char, Boolean, Pointer };

    TVarRec(int v) : FKind(Kind::Integer), FInt(v) {}
    TVarRec(unsigned v) : FKind(Kind::Int64), FInt(int64_t(v)) {}
    TVarRec(long v) : FKind(Kind::Int64), FInt(int64_t(v)) {}
    TVarRec(long long v) : FKind(Kind::Int64), FInt(int64_t(v)) {}
    TVarRec(unsigned long v) : FKind(Kind::Int64), FInt(int64_t(v)) {}
    TVarRec(unsigned long long v) : FKind(Kind::Int64), FInt(int64_t(v)) {}
    TVarRec(short v) : FKind(Kind::Integer), FInt(v) {}
    TVarRec(unsigned short v) : FKind(Kind::Integer), FInt(v) {}
    TVarRec(double v) : FKind(Kind::Extended), FFloat(v) {}
    TVarRec(char v) : FKind(Kind::Char), FInt(static_cast<unsigned char>(v)) {}
    TVarRec(bool v) : FKind(Kind::Boolean), FInt(v ? 1 : 0) {}
    TVarRec(const char* v) : FKind(Kind::String), FString(v ? v : "") {}
    TVarRec(std::string v) : FKind(Kind::String), FString(std::move(v)) {}
    TVarRec(std::string_view v) : FKind(Kind::String), FString(v) {}
    TVarRec(const void* v) : FKind(Kind::Pointer), FPointer(v) {}

    Kind VType() const { return FKind; }
    // The integer value of Integer, Int64, Char and Boolean elements.
    int64_t AsInt64() const { return FInt; }
    double AsExtended() const { return FFloat; }
    const std::string& AsString() const { return FString; }
    const void* AsPointer() const { return FPointer; }

private:
    Kind FKind;
    int64_t FInt = 0;
    double FFloat = 0;
    std::string FString;
    const void* FPointer = nullptr;
};

using TVarRecs = std::span<const TVarRec>;

// The base of every exception of the programs. Message is Windows-1252 text and may be
// changed before the exception is raised again.
class Exception : public std::exception {
public:
    explicit Exception(std::string message, int helpContext = 0)
        : FMessage(std::move(message)), FHelpContext(helpContext) {}
    ~Exception() override = default;

    const std::string& Message() const { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int helpContext) { FHelpContext = helpContext; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
    int FHelpContext = 0;
};

} // namespace vcl
