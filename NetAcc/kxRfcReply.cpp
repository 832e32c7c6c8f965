/*
 * Splits one reply line into a status code and the text behind it, replacing what the object held.
 */
#include "NetAcc/kxRfcReply.h"

#include "Runtime/kxStr.h"

void TkxRfcReply::ClearReply() {
    CodeNumber = 0;
    Lines.Clear();
    CodeText.clear();
}

void TkxRfcReply::SetCodeText(const std::string& Text) {
    CodeText = Text;
    // Empty text leaves CodeNumber as it was; text that is no number makes it 0.
    if (!Text.empty())
        CodeNumber = StrToIntDef(Text, 0);
}

void TkxRfcReply::ParseReplyLine(const std::string& Tag, const std::string& Line) {
    ClearReply();
    if (Line.empty())
        return;
    std::string code;
    if (Line[0] == '*' || StartsText("+ Ready", Trim(Line), false))
        code = "OK";
    else if (Line.size() > Tag.size() + 1)
        code = Trim(Line.substr(Tag.size() + 1, 3));
    SetCodeText(code);
    // With Tag "A1", "A1 250 done" gives code "250" and text "done".
    if (StartsText(Tag, Line, false))
        Lines.Add(Line.size() > Tag.size() + 4 ? Trim(Line.substr(Tag.size() + 4)) : std::string());
    else
        Lines.Add(Line.size() > 2 ? Line.substr(2) : std::string());
}
