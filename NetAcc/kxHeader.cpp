/*
 * Keeps header lines as they were read and works out names and values at each look-up.
 * HeaderValues finds the line through IndexOfHeader and has ValueFromLine join the continuation
 * lines; transfer encoding, charset and code page build on it. Since a continuation is an entry of
 * its own, line indexes are not header numbers.
 */
#include "NetAcc/kxHeader.h"

#include "NetAcc/kxNetAccProfile.h"
#include "Runtime/kxCodepageTranslation.h"
#include "Runtime/kxStr.h"

TkxHeaders::TkxHeaders() {
    // Headers such as Received may occur more than once.
    SetDuplicates(vcl::dupAccept);
    SetCaseSensitive(false);
    SetNameValueSeparator(':');
}

std::string TkxHeaders::NameFromLine(int32_t Index) const {
    std::string line = Get(Index);
    size_t colon = line.find(':');
    return colon == std::string::npos ? std::string() : line.substr(0, colon);
}

int32_t TkxHeaders::IndexOfHeader(const std::string& Name, int32_t SkipIndex) const {
    const std::string wanted = AnsiUpperCase(Name);
    for (int32_t i = 0; i < Count(); ++i) {
        if (i == SkipIndex)
            continue;
        std::string line = Get(i);
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // The name must reach right up to the colon: "Subject : x" is not found under "Subject".
        if (colon == wanted.size() && AnsiUpperCase(std::string_view(line).substr(0, colon)) == wanted)
            return i;
    }
    return -1;
}

std::string TkxHeaders::ValueFromLine(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        return {};
    std::string line = Get(Index);
    size_t colon = line.find(':');
    std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
    if (UnfoldLines) {
        for (int32_t i = Index + 1; i < Count(); ++i) {
            std::string next = Get(i);
            // An empty entry does not end the value.
            if (next.empty())
                continue;
            if (next[0] == '\t')
                value += ' ' + next.substr(1); // the fold keeps one blank
            else if (next[0] == ' ')
                value += next;
            else
                break;
        }
    }
    return StringReplaceAll(Trim(value), "  ", " ", true);
}

std::string TkxHeaders::HeaderValues(const std::string& Name) const {
    // An unknown name gives -1, which ValueFromLine turns into an empty value.
    return ValueFromLine(IndexOfHeader(Name, -1));
}

std::string TkxHeaders::ContentTransferEncoding() const {
    std::string value = HeaderValues("Content-Transfer-Encoding");
    // Turns "base64;" into "base64".
    if (!value.empty() && value.back() == ';')
        value.pop_back();
    return value;
}

std::string TkxHeaders::CharSet() const {
    return ExtractValue(HeaderValues("Content-Type"), "charset", '=', ';');
}

int32_t TkxHeaders::CodePage() const {
    return int32_t(CharsetToCodepage(CharSet()));
}

void TkxHeaders::Assign(const vcl::TPersistent* Source) {
    if (IsComServerProfile()) {
        if (!Source)
            return;
        // A source that is no string list still goes to the inherited Assign.
        if (auto* strings = dynamic_cast<const vcl::TStrings*>(Source); strings && strings->Count() == 0)
            return;
    }
    TkxHashedStringList::Assign(Source);
}
