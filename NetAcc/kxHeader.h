// The header block of a message or part: one line per entry as it was read, continuation
// lines folded back into their header's value on look-up.
#pragma once

#include "Runtime/kxClasses.h"

#include <cstdint>
#include <string>

class TkxHeaders : public TkxHashedStringList {
public:
    TkxHeaders();

    // The text before the first ":"; empty without one.
    std::string NameFromLine(int32_t Index) const;
    // The first line whose name equals Name (case ignored), never the one at SkipIndex; -1
    // when none.
    int32_t IndexOfHeader(const std::string& Name, int32_t SkipIndex = -1) const;
    // The value of the header at Index with its continuation lines; empty for an index
    // outside the list.
    std::string ValueFromLine(int32_t Index) const;
    std::string HeaderValues(const std::string& Name) const;
    std::string ContentTransferEncoding() const;
    std::string CharSet() const;
    // 1252 without charset, 0 for an unknown one.
    int32_t CodePage() const;
    // In the registration server's profile a missing or empty source leaves the lines alone.
    void Assign(const vcl::TPersistent* Source) override;

    bool UnfoldLines = true;
};
