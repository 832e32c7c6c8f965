/*
 * Cuts a mail source line by line into typed parts and, the other way, writes part bodies in a
 * transfer encoding. A registered info recognises the line that starts a block and builds a
 * decoder; its SourceStream must be set before ReadHeader and then ReadBody run, and ReadBody may
 * hand over the next decoder. Decoders of one message share its boundary stack, pushed in
 * ReadHeader and popped at closing lines. Encoders are created through the class pointer in their
 * info and send their output through WriteEnc. The registries must be filled before a name is
 * looked up.
 */
#include "NetAcc/kxMessageCoder.h"

#include "NetAcc/kxHeaderCoder.h"
#include "NetAcc/kxIStream.h"
#include "NetAcc/kxMessage.h"
#include "NetAcc/kxNetAccProfile.h"
#include "Runtime/kxCodepageTranslation.h"
#include "Runtime/kxCoder.h"
#include "Runtime/kxException.h"
#include "Runtime/kxFileCtrl.h"
#include "Runtime/kxStr.h"
#include "Runtime/kxUnicode.h"
#include "platform/win/CodePage.h"

#include <algorithm>
#include <memory>

namespace {

constinit const vcl::TResStringRec SDecoderNotFound{"Botschafts-Decoder nicht gefunden"};
constinit const vcl::TResStringRec SUnknownUUEScheme{"Nicht erkanntes UUE-Codierungsschema."};
constinit const vcl::TResStringRec SNoEncoderOutput{"Die codierten Daten haben kein Ziel."};

// Both registries stay null until the first registration and become null again at finalization, so
// the lookups by name and the count test for null first.
std::unique_ptr<TkxMsgDecoderList> GDecoders;
std::unique_ptr<TkxMsgEncoderList> GEncoders;

bool ContainsText(std::string_view Text, std::string_view Pattern) {
    return Pos(Pattern, Text, false) > 0;
}

// The text up to its first ";" (all of it without one).
std::string UpToSemicolon(const std::string& Text) {
    return Text.substr(0, Text.find(';'));
}

// "%" and two hexadecimal digits give that byte; a malformed escape stays as it is.
std::string DecodePercent(std::string_view Text, bool DropQuotes) {
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        char c = Text[i];
        // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, the letter A, while a
        // "%4" at the end is copied as it stands.
        if (c == '%' && i + 2 < Text.size() && HexDigitValue(Text[i + 1]) >= 0 && HexDigitValue(Text[i + 2]) >= 0) {
            out += char(HexDigitValue(Text[i + 1]) * 16 + HexDigitValue(Text[i + 2]));
            i += 2;
        } else if (!(DropQuotes && c == '\'')) {
            out += c;
        }
    }
    return out;
}

} // namespace

// ---- TkxMsgDecoder ----

TkxMsgDecoder::TkxMsgDecoder(vcl::TComponent* AOwner) : TkxNetAccComponent(AOwner) {
    if (TkxMessage* message = OwnerMessage())
        KeepLeadingDots = message->KeepLeadingDots;
}

TkxMsgDecoder::~TkxMsgDecoder() {
    // Ownership is the default. Decoders that share one stream must switch it off, or the first
    // one destroyed would free the stream under the others.
    if (OwnsSourceStream)
        delete SourceStream;
}

TkxMessage* TkxMsgDecoder::OwnerMessage() const {
    return dynamic_cast<TkxMessage*>(Owner());
}

// Does nothing here because a UUE block has no header lines: its "begin" line has already supplied
// the file name and part type when the decoder was created.
void TkxMsgDecoder::ReadHeader() {}

std::string TkxMsgDecoder::ReadSourceLine() {
    FLastLineEnd.clear();
    // The type test runs only when SourceStream points to another stream than at the last call,
    // not for each line.
    if (SourceStream != FMemorySourceOf) {
        FMemorySourceOf = SourceStream;
        FMemorySource = dynamic_cast<vcl::TMemoryStream*>(SourceStream);
    }
    int64_t before = SourceStream->Position();
    int64_t size = SourceStream->Size();
    // Only a read that starts at the end sets the flag. A last line without a line end is
    // therefore still returned as a normal line, and callers must test SourceEnded after the read
    // to tell the end from an empty line.
    if (before >= size) {
        FSourceEnded = true;
        return {};
    }
    std::string line;
    int64_t after;
    if (FMemorySource) {
        // A memory source is read in place.
        const char* data = reinterpret_cast<const char*>(FMemorySource->Memory());
        after = before + ReadMemoryLine(data + before, size - before, -1, line);
        // Reading through the pointer does not move the stream, so its position is set by hand to
        // the start of the next line.
        SourceStream->Seek(after, vcl::soBeginning);
    } else {
        line = ReadLine(SourceStream, -1, false, true);
        after = SourceStream->Position();
    }
    // What was consumed beyond the text is the line end: "abc" with CR LF read from position 0
    // gives after = 5 and 5 - 0 - 3 = 2 bytes. Any count other than 1 or 2 leaves the stored line
    // end empty.
    int64_t ending = after - before - int64_t(line.size());
    if (ending > 0 && ending <= 2) {
        if (FMemorySource) {
            FLastLineEnd.assign(reinterpret_cast<const char*>(FMemorySource->Memory()) + (after - ending),
                                size_t(ending));
        } else {
            char end[2];
            // Going back over the line end and reading it again leaves the position at the same
            // place as before, ready for the next line.
            SourceStream->Seek(after - ending, vcl::soBeginning);
            SourceStream->Read(end, int32_t(ending));
            FLastLineEnd.assign(end, size_t(ending));
        }
    }
    return line;
}

int32_t TkxMsgDecoder::CheckMessageEnd(std::string& Line, const std::string& Terminator, const std::string& Tag) {
    // A ")" at the end of a line can also be ordinary text, so the following line decides. Only
    // when that one starts with Tag is the message over; it is then already consumed and parsed,
    // and the caller must not wait for it again. "text)" becomes "text" with result 1, a lone ")"
    // gives 2.
    if (Terminator == ")" && !Line.empty() && Line.back() == ')') {
        std::string next = ReadSourceLine();
        if (!Tag.empty() && StartsText(Tag, next, false)) {
            LogLine(SourceStream, 1, next);
            ParseStreamReply(SourceStream, Tag, next);
            if (Line == ")")
                return 2;
            Line.pop_back();
            return 1;
        }
        LogLine(SourceStream, 0, next);
        // The line read ahead cannot be put back, so it is joined to the current one: "a)"
        // followed by "b" returns as one string with CR LF between them. Line can thus hold two
        // lines when the result is 0.
        Line += "\r\n" + next;
        return 0;
    }
    if (!Terminator.empty() && Terminator[0] == '.')
        return Line == Terminator ? 2 : 0;
    return 0;
}

int32_t TkxMsgDecoder::MessageEnd(std::string& Line, const std::string& Terminator, const std::string& Tag) {
    // Other profiles compare the whole line and never change it. With an empty terminator they
    // find no end here, and the body runs to a boundary, a new block or the end of the source.
    if (IsComServerProfile())
        return CheckMessageEnd(Line, Terminator, Tag);
    return !Terminator.empty() && Line == Terminator ? 2 : 0;
}

// ---- TkxMimeMsgDecoder ----

TkxMimeMsgDecoder::TkxMimeMsgDecoder(vcl::TComponent* AOwner) : TkxMsgDecoder(AOwner) {
    if (TkxMessage* message = OwnerMessage()) {
        Boundary = message->MIMEBoundary.Boundary();
        // For a MIME message the content type decides; for other encodings, a known boundary is
        // enough to count as multipart.
        InMultipart = message->Encoding == meMIME ? CheckMultipart(message->ContentType) : !Boundary.empty();
    }
    // A multipart part without a boundary would take every "--" line for one.
    if (Boundary.empty())
        InMultipart = false;
}

TkxMimeMsgDecoder::TkxMimeMsgDecoder(vcl::TComponent* AOwner, const std::string& AFirstLine)
    : TkxMimeMsgDecoder(AOwner) {
    FirstLine = AFirstLine;
    TkxMessage* message = OwnerMessage();
    // In a UUE message the line that started this part can itself be a multipart header. It is
    // kept in Headers, since ReadHeader reads no header lines for such messages, and FirstLine is
    // cleared so that ReadBody does not write it as text.
    if (message && message->Encoding == meUUE && !InMultipart && !AFirstLine.empty()) {
        if (CheckMultipart(AFirstLine)) {
            Headers.Add(AFirstLine);
            Boundary = TkxMimeBoundary::FindBoundary(AFirstLine);
            InMultipart = !Boundary.empty();
            FirstLine.clear();
        }
    }
}

void TkxMimeMsgDecoder::ReadHeader() {
    TkxMessage* message = OwnerMessage();
    // Outside a multipart the part has no header of its own, so the message's header fields
    // classify it and nothing is read from the source.
    if (!InMultipart) {
        if (message)
            CheckAndSetType(this, message->ContentType, message->ContentDisposition, {});
        else
            CheckAndSetType(this, {}, {}, {});
        return;
    }
    std::string partBoundary = Boundary;
    if (!(message && message->Encoding == meUUE)) {
        for (;;) {
            std::string line = ReadSourceLine();
            // A lone dot inside the header means the message stopped before this part had a body;
            // mptEnd tells the caller so.
            if (line == ".") {
                PartType = mptEnd;
                return;
            }
            if (line.empty())
                break;
            Headers.Add(line);
        }
        partBoundary = TkxMimeBoundary::FindBoundary(Headers.HeaderValues("Content-Type"));
    }
    // A part that names its own boundary is a nested multipart. From here on ReadBody looks for
    // the inner boundary, while the outer one stays known through the stack. Without an own
    // boundary, the one taken over from the message remains in force.
    if (!partBoundary.empty() && message) {
        message->MIMEBoundary.Push(partBoundary);
        Boundary = partBoundary;
    }
    CheckAndSetType(this, Headers.HeaderValues("Content-Type"), Headers.HeaderValues("Content-Disposition"),
                    Headers.HeaderValues("Content-ID"));
}

bool TkxMimeMsgDecoder::IsBoundaryEnd(const std::string& Line) const {
    std::string line = TrimRight(Line);
    if (line.empty())
        return false;
    if (!Boundary.empty() && SameText(line, "--" + Boundary + "--", false))
        return true;
    TkxMessage* message = OwnerMessage();
    // The minimum of 5 leaves at least one character between the two pairs of dashes. For
    // "--outer--" with 9 characters, substr(2, 5) gives "outer", which is then looked up in the
    // stack, so the close of an enclosing multipart also ends a part whose own closing line never
    // came.
    if (!message || line.size() < 5 || line.compare(0, 2, "--") != 0 || line.compare(line.size() - 2, 2, "--") != 0)
        return false;
    return message->MIMEBoundary.BoundaryList.IndexOf(line.substr(2, line.size() - 4)) >= 0;
}

TkxDecodeResult TkxMimeMsgDecoder::ReadBody(vcl::TStream* Destination, const std::string& Terminator,
                                            const std::string& Tag) {
    TkxDecodeResult result;
    TkxMessage* message = OwnerMessage();
    std::string encoding;
    // The transfer encoding and code page come from the same place as the part type: the part's
    // own header in a multipart, otherwise the message.
    if (InMultipart) {
        encoding = Headers.ContentTransferEncoding();
        CodePage = Headers.CodePage();
    } else if (message) {
        encoding = message->ContentTransferEncoding;
        CodePage = MessageCodePage(message);
    }
    enum { Plain, Base64, QuotedPrintable } kind = Plain;
    if (SameText(encoding, "base64", false))
        kind = Base64;
    else if (SameText(encoding, "quoted-printable", false))
        kind = QuotedPrintable;
    vcl::IPtr<TkxDecoder> decoder;
    if (kind == Base64)
        decoder = new TkxB64Decoder();
    else if (kind == QuotedPrintable)
        decoder = new TkxQPDecoder();
    // An attachment in a plain encoding is written byte for byte, with its own line ends.
    const bool raw = kind == Plain && (PartType == mptAttachment || PartType == mptInline);
    std::string pendingLineEnd;
    // In a UUE message a "begin" line may follow the text, so the body is also searched for one.
    // FindDecoder throws if "UUE" is not registered.
    TkxMsgDecoderInfo* uue = message && message->Encoding == meUUE ? FindDecoder("UUE") : nullptr;
    const std::string next = "--" + Boundary;
    for (;;) {
        std::string line;
        std::string lineEnd = "\r\n";
        // FirstLine was already taken from the source while looking for the start, so it is
        // handled before anything more is read. Its real line end is unknown here and CR LF stands
        // for it.
        if (!FirstLine.empty()) {
            line = std::exchange(FirstLine, {});
        } else {
            line = ReadSourceLine();
            lineEnd = LastLineEnd();
            if (SourceEnded())
                break;
        }
        bool lastLine = false;
        // The end, boundary and block tests come before any decoding, so such lines never reach
        // Destination. Empty lines skip the tests but are still part of the body.
        if (!line.empty()) {
            int32_t end = MessageEnd(line, Terminator, Tag);
            if (end == 2) {
                result.MsgEnd = true;
                break;
            }
            // With result 1 the line still holds body text, so it is written first and the loop
            // ends only afterwards.
            lastLine = end == 1;
            // Boundary lines begin with two dashes.
            if (InMultipart && line.size() >= 2 && line[0] == '-' && line[1] == '-') {
                if (SameText(TrimRight(line), next, false)) {
                    // The new decoder has no source yet; the caller must set SourceStream and its
                    // ownership before reading from it.
                    result.NextDecoder = new TkxMimeMsgDecoder(Owner());
                    break;
                }
                if (IsBoundaryEnd(line)) {
                    if (message)
                        message->MIMEBoundary.Pop(TrimRight(line));
                    break;
                }
            }
            if (uue) {
                if (TkxMsgDecoder* next = uue->CheckForStart(message, line)) {
                    result.NextDecoder = next;
                    break;
                }
            }
        }
        if (Destination) {
            // Mail transfer doubles a dot at the start of a line, so "..a" becomes ".a". The
            // terminator was tested above on the unchanged line, so a ".." is not mistaken for a
            // lone dot.
            if (!KeepLeadingDots && !raw && line.size() >= 2 && line[0] == '.' && line[1] == '.')
                line.erase(0, 1);
            if (kind == Base64) {
                if (!line.empty())
                    decoder->DecodeToStream(line, Destination);
            } else if (kind == QuotedPrintable) {
                // The line end was cut off by the reader but matters in quoted-printable, where a
                // "=" directly before it joins two lines, so it is put back before decoding.
                line += "\r\n";
                decoder->DecodeToStream(line, Destination);
            } else if (raw) {
                // Each line end is held back until another line follows, because the one before a
                // boundary belongs to the boundary. Lines "a" and "b", each ended by LF, before a
                // boundary give "a", LF, "b" with no LF at the end.
                std::string bytes = pendingLineEnd + line;
                Destination->WriteBuffer(bytes.data(), int32_t(bytes.size()));
                pendingLineEnd = lineEnd;
            } else {
                // Text is converted from the part's code page, and its lines end in CR LF whatever
                // the source used.
                std::string text = WideStringToStringEx(TranslateString(line, uint32_t(CodePage)), 0) + "\r\n";
                Destination->WriteBuffer(text.data(), int32_t(text.size()));
            }
        }
        if (lastLine) {
            result.MsgEnd = true;
            break;
        }
    }
    return result;
}

// ---- TkxUUEMsgDecoder ----

TkxDecodeResult TkxUUEMsgDecoder::ReadBody(vcl::TStream* Destination, const std::string& Terminator,
                                           const std::string& Tag) {
    TkxDecodeResult result;
    std::string line = ReadSourceLine();
    vcl::IPtr<TkxDecoder4to3> decoder;
    // The first character of a coded line gives its length: a full line of 45 bytes starts with
    // "M" in UUE (32 + 45 = 77) and with "h" in XXE, and a grave accent stands for length 0. Any
    // other start is passed on by the 8-bit decoder with a notice in front.
    if (!line.empty() && line[0] == 'h') {
        decoder = new TkxXXEDecoder();
    } else if (line.empty() || line[0] == 'M' || line[0] == '`') {
        decoder = new TkxUUEDecoder();
    } else {
        decoder = new Tkx8bitDecoder();
        line = vcl::LoadResString(SUnknownUUEScheme) + "\r\n\r\n" + line;
    }
    while (!SourceEnded()) {
        // The terminator ends the message before anything of it is decoded.
        if (MessageEnd(line, Terminator, Tag) > 0) {
            result.MsgEnd = true;
            break;
        }
        if (Destination && !decoder->IsEmptyLine(line))
            decoder->DecodeToStream(line, Destination);
        // The "end" line is tested right after reading, so it closes the block without being
        // decoded. The message goes on after it, hence MsgEnd stays false.
        line = ReadSourceLine();
        if (SameText(Trim(line), "end", false))
            break;
    }
    return result;
}

// ---- Decoder infos and registry ----

TkxMsgDecoder* TkxMimeMsgDecoderInfo::CheckForStart(TkxMessage* Owner, const std::string& Line) {
    if (!Owner || Line.empty() || Line == "--")
        return nullptr;
    const std::string boundary = Owner->MIMEBoundary.Boundary();
    if (!boundary.empty() && SameText(TrimRight(Line), "--" + boundary, false))
        return new TkxMimeMsgDecoder(Owner);
    // A message that declares neither type nor encoding takes this line, whatever it says, as the
    // start of its body. The line is handed to the decoder because it is already gone from the
    // source.
    if (Owner->ContentTransferEncoding.empty() && Owner->ContentType.empty())
        return new TkxMimeMsgDecoder(Owner, Line);
    static const std::vector<std::string> kEncodings = {"7bit", "8bit", "base64", "quoted-printable"};
    // A multipart must wait for its boundary line, so lines before the first boundary yield no
    // decoder even when a known encoding is declared.
    if (!ContainsText(Owner->ContentType, "multipart") && ContainedText(Owner->ContentTransferEncoding, kEncodings, false))
        return new TkxMimeMsgDecoder(Owner, Line);
    Owner->MIMEBoundary.Pop(Line);
    return nullptr;
}

TkxMsgDecoder* TkxUUEMsgDecoderInfo::CheckForStart(TkxMessage* Owner, const std::string& Line) {
    // The positions are fixed: in "begin 644 a.txt" the mode stands at 6 to 8, a space at 9 and
    // the name from 10. Three digits above zero are required, which keeps most sentences starting
    // with "begin" from counting as a block.
    if (Line.size() < 10 || !StartsText("begin ", Line, false) || Line[9] != ' ')
        return nullptr;
    std::string permission = Line.substr(6, 3);
    if (!std::all_of(permission.begin(), permission.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(permission) <= 0)
        return nullptr;
    auto* decoder = new TkxUUEMsgDecoder(Owner);
    decoder->FileName = Line.substr(10);
    decoder->PartType = mptAttachment;
    return decoder;
}

TkxMsgDecoderList::~TkxMsgDecoderList() {
    for (int32_t i = 0; i < Names.Count(); ++i)
        delete Names.Objects(i);
}

void RegisterDecoder(const std::string& Name, TkxMsgDecoderInfo* Info) {
    if (!GDecoders) {
        GDecoders = std::make_unique<TkxMsgDecoderList>();
        // Names may repeat: a second registration adds an entry and replaces nothing. The list
        // takes ownership of each Info and deletes it at the end.
        GDecoders->Names.SetDuplicates(vcl::dupAccept);
    }
    GDecoders->Names.AddObject(Name, Info);
}

TkxMsgDecoderInfo* FindDecoder(const std::string& Name) {
    int32_t index = GDecoders ? GDecoders->Names.IndexOf(Name) : -1;
    if (index < 0)
        throw EkxException(vcl::LoadResString(SDecoderNotFound) + ": " + Name);
    return static_cast<TkxMsgDecoderInfo*>(GDecoders->Names.Objects(index));
}

int32_t DecoderCount() {
    return GDecoders ? GDecoders->Names.Count() : 0;
}

// Index must lie between 0 and DecoderCount() - 1; with no decoder registered there is no valid
// index.
TkxMsgDecoderInfo* DecoderInfo(int32_t Index) {
    return static_cast<TkxMsgDecoderInfo*>(GDecoders->Names.Objects(Index));
}

// ---- File-name rules ----

bool CheckMultipart(const std::string& ContentType) {
    return ContainsText(ContentType, "multipart");
}

void CheckAndSetType(TkxMsgDecoder* Decoder, const std::string& ContentType, const std::string& Disposition,
                     const std::string& ContentID) {
    if (ContainsText(ContentType, "multipart")) {
        Decoder->PartType = mptMultipart;
        return;
    }
    const std::string d = Trim(UpToSemicolon(Disposition));
    // Text stays text and gets a file name only if the header has one. Other content becomes an
    // attachment, or an inline part if it has a content ID, and always asks for a name, made up if
    // need be.
    auto byKind = [&] {
        if (!ContainsText(UpToSemicolon(ContentType), "TEXT/")) {
            Decoder->PartType = ContentID.empty() ? mptAttachment : mptInline;
            Decoder->FileName = DetermineFilename(Disposition, ContentType, true);
        } else {
            Decoder->PartType = mptText;
            Decoder->FileName = DetermineFilename(Disposition, ContentType, false);
        }
    };
    if (SameText(d, "inline", false)) {
        byKind();
        return;
    }
    // A name in the content type is enough for an attachment even without a disposition:
    // "text/html; name=a.htm" is not shown as text. With a content ID the same part becomes
    // mptInline.
    if (SameText(d, "attachment", false) || ContainsText(ContentType, "message/") || ContainsText(ContentType, "NAME")) {
        Decoder->PartType = ContentID.empty() ? mptAttachment : mptInline;
        Decoder->FileName = DetermineFilename(Disposition, ContentType, true);
        return;
    }
    if (!ContentID.empty()) {
        byKind();
        return;
    }
    Decoder->PartType = mptText;
}

std::string DetermineFilename(const std::string& Disposition, const std::string& ContentType, bool MakeName) {
    std::string result;
    const bool apple = ContainsText(ContentType, "/applefile;");
    if (int32_t at = Pos("filename", Disposition, false); at > 0) {
        // Pos counts from 1. In 'attachment; filename="a.pdf"' it returns 13, so after = 12 + 8 =
        // 20 is the "=" and the value starts at 21. A "*" there is kept, since it marks the
        // extended form that is handled further down.
        size_t after = size_t(at - 1) + 8;
        if (after < Disposition.size())
            result = Disposition.substr(Disposition[after] == '*' ? after : after + 1);
    }
    if (result.empty()) {
        if (int32_t at = Pos("name", ContentType, false); at > 0) {
            size_t after = size_t(at - 1) + 4;
            if (after < ContentType.size())
                result = ContentType.substr(ContentType[after] == '*' ? after : after + 1);
        }
    }
    if (result.empty()) {
        // This test must precede the general one for "message/", which would match as well and
        // give the wrong name.
        if (SameText(Trim(UpToSemicolon(ContentType)), "message/disposition-notification", false))
            return "Disposition-Notification.txt";
        if (StartsText("message/", Trim(ContentType), false))
            return "RFC-Message.eml";
    }
    if (!result.empty()) {
        if (result[0] == '"') {
            size_t close = result.find('"', 1);
            result = result.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        } else if (result[0] == '*') {
            // The extended form is already percent-decoded when it returns, so it leaves here,
            // without the header decoding and without an added extension.
            result = ConvertThunderbirdAttachment(result);
            if (result.empty() && MakeName)
                result = TimeStringHex(vcl::Now()) + GetExtByContentType(ContentType);
            return result;
        } else {
            // An unquoted value ends at the next parameter.
            result = Trim(UpToSemicolon(result));
        }
        result = DecodeFilenameHeader(result);
        if (!result.empty() && ExtractFileExt(result).empty())
            result += GetExtByContentType(ContentType);
    }
    if (result.empty() && MakeName)
        result = TimeStringHex(vcl::Now()) + GetExtByContentType(ContentType);
    if (apple && !result.empty())
        result = AddToBasename(result, " " + BracketString("Applefile", 0));
    return result;
}

std::string DecodeFilenameHeader(const std::string& Text) {
    std::string decoded = DecodeHeader(Text);
    // The prefix has 10 characters. "ISO-8859-1''a%20b.txt" gives "a b.txt": the two quotes after
    // the charset go, as do any others in the name.
    if (StartsText("ISO-8859-1", decoded, false))
        return DecodePercent(std::string_view(decoded).substr(10), true);
    return decoded;
}

std::string ConvertThunderbirdAttachment(const std::string& Text) {
    size_t start = Text.find("''");
    if (start == std::string::npos)
        return {};
    start += 2;
    std::string result;
    // A long name comes in numbered pieces; piece 0 starts after the two quotes, and the search
    // continues with 1. "*0*=utf-8''ab%20; filename*1*=cd.txt" gives "ab cd.txt". Searching for
    // "name*1*=" finds both "name" and "filename", and the first missing number ends the name.
    for (int part = 1; start < Text.size(); ++part) {
        size_t end = Text.find(';', start);
        std::string_view piece(Text.data() + start, (end == std::string::npos ? Text.size() : end) - start);
        result += DecodePercent(piece, false);
        std::string continuation = "name*" + std::to_string(part) + "*=";
        size_t next = Text.find(continuation, start);
        if (next == std::string::npos)
            break;
        start = next + continuation.size();
    }
    return result;
}

// ---- Encoders ----

TkxMsgEncoder::TkxMsgEncoder(vcl::TComponent* AOwner) : TkxNetAccComponent(AOwner) {}

void TkxMsgEncoder::WriteEnc(vcl::TObject* Destination, const std::string& Text) {
    // The type of Destination decides first, so OnWriteEnc is called only for an object that is
    // neither stream nor list, or for null. Empty text writes nothing to a stream but still adds a
    // line to a list.
    if (auto* stream = dynamic_cast<vcl::TStream*>(Destination)) {
        if (!Text.empty())
            stream->WriteBuffer(Text.data(), int32_t(Text.size()));
    } else if (auto* strings = dynamic_cast<vcl::TStrings*>(Destination)) {
        strings->Add(Text);
    } else if (OnWriteEnc) {
        OnWriteEnc(this, Text);
    } else {
        throw EkxMessageException(vcl::LoadResString(SNoEncoderOutput));
    }
}

void Tkx8BitMsgEncoder::Encode(vcl::TStream* Source, vcl::TObject* Destination) {
    Source->SetPosition(0);
    const int64_t size = Source->Size();
    std::string block;
    for (int64_t done = 0; done < size;) {
        block.resize(size_t(std::min<int64_t>(8192, size - done)));
        int32_t n = Source->Read(block.data(), int32_t(block.size()));
        if (n <= 0)
            break;
        // A read may return less than asked for, so the block is cut to the bytes received;
        // otherwise old content would be written along.
        block.resize(size_t(n));
        WriteEnc(Destination, block);
        done += n;
    }
}

void TkxQPMsgEncoder::Encode(vcl::TStream* Source, vcl::TObject* Destination) {
    Source->SetPosition(0);
    vcl::IPtr<TkxQPEncoder> encoder(new TkxQPEncoder());
    WriteEnc(Destination, encoder->EncodeStream(Source, -1));
    WriteEnc(Destination, "\r\n");
}

void TkxB64MsgEncoder::Encode(vcl::TStream* Source, vcl::TObject* Destination) {
    Source->SetPosition(0);
    vcl::IPtr<TkxB64Encoder> encoder(new TkxB64Encoder());
    const int64_t size = Source->Size();
    // 57 bytes make 57 / 3 * 4 = 76 characters, the longest line MIME allows for base64. A source
    // of 100 bytes gives lines of 57 and 43 bytes, an empty one no output.
    for (int64_t done = 0; done < size; done += 57)
        WriteEnc(Destination, encoder->EncodeStream(Source, std::min<int64_t>(57, size - done)) + "\r\n");
}

void TkxUUEMsgEncoderBase::Encode(vcl::TStream* Source, vcl::TObject* Destination) {
    Source->SetPosition(0);
    std::string name = Filename;
    // A CR or LF in the name would split the "begin" line in two and spoil the block. The cleaning
    // works on a copy, so Filename itself stays unchanged.
    std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
    WriteEnc(Destination, "begin " + std::to_string(PermissionCode) + " " + name + "\r\n");
    vcl::IPtr<TkxCoder> coder(CoderClass());
    // CoderClass must be set before Encode and must create a 3-to-4 encoder, as the result of the
    // cast is used directly.
    auto* encoder = dynamic_cast<TkxEncoder3to4*>(coder.get());
    const int64_t size = Source->Size();
    while (Source->Position() < size)
        WriteEnc(Destination, encoder->EncodeStream(Source, std::min<int64_t>(45, size - Source->Position())) + "\r\n");
    // The first character of the coding table stands for the value 0 and so forms the line of
    // length zero that comes before "end".
    WriteEnc(Destination, std::string(1, encoder->CodingTable()[0]) + "\r\nend\r\n");
}

TkxUUEMsgEncoder::TkxUUEMsgEncoder(vcl::TComponent* AOwner) : TkxUUEMsgEncoderBase(AOwner) {
    CoderClass = &NewCoder<TkxUUEEncoder>;
}

// ---- Encoder infos and registry ----

namespace {

// A constructor has no address in C++, so this function stands in for it and can be stored in
// EncoderClass.
template <class T> TkxMsgEncoder* NewEncoder(vcl::TComponent* Owner) {
    return new T(Owner);
}

} // namespace

void TkxMsgEncoderInfo::SetMessageContentType(TkxMessage* Message) {
    const std::string q = "\"";
    const std::string b = GetMultiPartBoundary(0);
    // The outermost structure wins: attachments, then related parts, then several text versions.
    // The boundary is that of level 0 and is quoted because it contains "=", which a bare
    // parameter value may not.
    if (Message->Attachments.Count() > 0) {
        auto* only = Message->Attachments.Count() == 1 ? PartItem(&Message->Attachments, 0) : nullptr;
        if (only && SameText(only->ContentType, "message/disposition-notification", false))
            Message->ContentType = "multipart/report; boundary=" + q + b + q + "; report-type=disposition-notification";
        else
            Message->ContentType = "multipart/mixed; boundary=" + q + b + q;
    } else if (Message->RelatedParts.Count() > 0) {
        Message->ContentType = "multipart/related; ";
        // The type parameter names the root of the related group, needed only when that root is
        // itself a group of text alternatives.
        if (Message->TextParts.Count() > 1)
            Message->ContentType += "type=" + q + "multipart/alternative" + q + "; ";
        Message->ContentType += "boundary=" + q + b + q;
    } else if (Message->TextParts.Count() >= 2) {
        Message->ContentType = "multipart/alternative; boundary=" + q + b + q;
    } else if (Message->TextParts.Count() == 0) {
        Message->ContentType.clear();
        Message->CharSet.clear();
        Message->ContentTransferEncoding.clear();
    } else {
        // A single text part needs no multipart, so the message takes over its type and transfer
        // encoding directly.
        TkxMessagePart* part = PartItem(&Message->TextParts, 0);
        Message->ContentType = part->ContentType;
        Message->ContentTransferEncoding = part->ContentTransfer;
    }
}

Tkx8BitMsgEncoderInfo::Tkx8BitMsgEncoderInfo() {
    EncoderClass = &NewEncoder<Tkx8BitMsgEncoder>;
}
TkxQPMsgEncoderInfo::TkxQPMsgEncoderInfo() {
    EncoderClass = &NewEncoder<TkxQPMsgEncoder>;
}
TkxB64MsgEncoderInfo::TkxB64MsgEncoderInfo() {
    EncoderClass = &NewEncoder<TkxB64MsgEncoder>;
}
TkxUUEMsgEncoderInfo::TkxUUEMsgEncoderInfo() {
    EncoderClass = &NewEncoder<TkxUUEMsgEncoder>;
}

TkxMsgEncoderList::~TkxMsgEncoderList() {
    for (int32_t i = 0; i < Names.Count(); ++i)
        delete Names.Objects(i);
}

void RegisterEncoder(const std::string& Name, TkxMsgEncoderInfo* Info) {
    if (!GEncoders) {
        GEncoders = std::make_unique<TkxMsgEncoderList>();
        GEncoders->Names.SetDuplicates(vcl::dupAccept);
    }
    GEncoders->Names.AddObject(Name, Info);
}

TkxMsgEncoderInfo* FindEncoder(const std::string& Name) {
    if (!GEncoders)
        return nullptr;
    // 7-bit text needs no conversion either, so it shares the encoder that copies bytes unchanged.
    int32_t index = GEncoders->Names.IndexOf(SameText(Name, "7bit", false) ? std::string("8bit") : Name);
    return index < 0 ? nullptr : static_cast<TkxMsgEncoderInfo*>(GEncoders->Names.Objects(index));
}

void EncodeFrom(TkxMsgEncoder* Encoder, const std::string& Source, int32_t SourceKind, vcl::TObject* Destination) {
    std::unique_ptr<vcl::TStream> source;
    if (SourceKind == 0)
        source = std::make_unique<TkxEncodingStream>(Source);
    else if (SourceKind == 1)
        source = std::make_unique<vcl::TFileStream>(Source, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    else
        return;
    Encoder->Encode(source.get(), Destination);
}

std::string GetMultiPartBoundary(int32_t Level) {
    if (Level < 0)
        return {};
    return vcl::Format("----=_NextPart_%.7d_AEC", {Level + 1});
}

void kxMessageCoderInitialization() {
    // UUE comes first so that a reader asking the infos in this order tests for a "begin" line
    // before the MIME info, which accepts any ordinary line of a message without type and
    // encoding.
    RegisterDecoder("UUE", new TkxUUEMsgDecoderInfo());
    RegisterDecoder("quoted-printable", new TkxMimeMsgDecoderInfo());
    RegisterDecoder("base64", new TkxMimeMsgDecoderInfo());
    RegisterEncoder("8bit", new Tkx8BitMsgEncoderInfo());
    RegisterEncoder("quoted-printable", new TkxQPMsgEncoderInfo());
    RegisterEncoder("base64", new TkxB64MsgEncoderInfo());
    RegisterEncoder("UUE", new TkxUUEMsgEncoderInfo());
}

void kxMessageCoderFinalization() {
    GEncoders.reset();
    GDecoders.reset();
}
