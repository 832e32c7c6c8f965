// The reply of a tagged line protocol (the registration server's build): code and lines.
#pragma once

#include "platform/vcl/Classes.h"

#include <cstdint>
#include <string>

class TkxRfcReply : public vcl::TObject {
public:
    void ClearReply();
    // The code as text and, when it is a number, as CodeNumber.
    void SetCodeText(const std::string& Text);
    void ParseReplyLine(const std::string& Tag, const std::string& Line);

    int32_t CodeNumber = 0;
    vcl::TStringList Lines;
    std::string CodeText;
};
