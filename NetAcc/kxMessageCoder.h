// The message decoders and encoders of mail: decoders cut a message into parts (reading a
// part's header, classifying it and finding its file name, then its body into a stream,
// undoing the transfer encoding); encoders write a part's body in one transfer encoding.
// Both kinds are registered by encoding name at start-up.
#pragma once

#include "NetAcc/kxBase.h"
#include "NetAcc/kxHeader.h"
#include "Runtime/kxCoder.h"
#include "platform/vcl/Classes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TkxMessage;

enum TkxMsgPartType { mptMultipart = 0, mptText = 1, mptAttachment = 2, mptInline = 3, mptEnd = 4 };

class TkxMsgDecoder;

struct TkxDecodeResult {
    bool MsgEnd = false;
    // Owned by the caller.
    TkxMsgDecoder* NextDecoder = nullptr;
};

class TkxMsgDecoder : public TkxNetAccComponent {
public:
    // KeepLeadingDots comes from an owning message.
    explicit TkxMsgDecoder(vcl::TComponent* AOwner);
    ~TkxMsgDecoder() override;

    virtual void ReadHeader();
    // Reads the body into Destination (none: read and dropped) until the terminator, a
    // boundary, a new block or the end of the source. Tag is the registration server's
    // reply tag of CheckMessageEnd.
    virtual TkxDecodeResult ReadBody(vcl::TStream* Destination, const std::string& Terminator,
                                     const std::string& Tag = {}) = 0;
    // The next line of the source; empty at its end, which SourceEnded then tells.
    std::string ReadSourceLine();
    bool SourceEnded() const { return FSourceEnded; }
    // The line end that ended the last line read (CR, LF, CR LF or nothing).
    const std::string& LastLineEnd() const { return FLastLineEnd; }
    // The owner as a message, or null.
    TkxMessage* OwnerMessage() const;

    std::string FileName;
    TkxHeaders Headers;
    TkxMsgPartType PartType = mptMultipart;
    vcl::TStream* SourceStream = nullptr;
    // Off when the stream is shared by the decoders of one message.
    bool OwnsSourceStream = true;
    int32_t CodePage = 1252;
    bool KeepLeadingDots = false;

protected:
    // The registration server's end-of-message test: 0 go on, 1 the line (shortened) is the
    // last, 2 the message ended before the line.
    int32_t CheckMessageEnd(std::string& Line, const std::string& Terminator, const std::string& Tag);
    // Whether the body loop ends at Line, by the profile's rule.
    int32_t MessageEnd(std::string& Line, const std::string& Terminator, const std::string& Tag);

private:
    bool FSourceEnded = false;
    std::string FLastLineEnd;
    // The source when it is a memory stream, found once per source.
    vcl::TStream* FMemorySourceOf = nullptr;
    vcl::TMemoryStream* FMemorySource = nullptr;
};

class TkxMimeMsgDecoder : public TkxMsgDecoder {
public:
    explicit TkxMimeMsgDecoder(vcl::TComponent* AOwner);
    TkxMimeMsgDecoder(vcl::TComponent* AOwner, const std::string& AFirstLine);

    void ReadHeader() override;
    TkxDecodeResult ReadBody(vcl::TStream* Destination, const std::string& Terminator,
                             const std::string& Tag = {}) override;
    // The closing line of this part's boundary, or (with "--" at both ends) of one on the
    // message's boundary stack.
    bool IsBoundaryEnd(const std::string& Line) const;

    std::string FirstLine;
    bool InMultipart = false;
    std::string Boundary;
};

class TkxUUEMsgDecoder : public TkxMsgDecoder {
public:
    using TkxMsgDecoder::TkxMsgDecoder;
    TkxDecodeResult ReadBody(vcl::TStream* Destination, const std::string& Terminator,
                             const std::string& Tag = {}) override;
};

class TkxMsgDecoderInfo : public vcl::TObject {
public:
    // A decoder for the block that Line begins, or null.
    virtual TkxMsgDecoder* CheckForStart(TkxMessage* Owner, const std::string& Line) = 0;
};
class TkxMimeMsgDecoderInfo : public TkxMsgDecoderInfo {
public:
    TkxMsgDecoder* CheckForStart(TkxMessage* Owner, const std::string& Line) override;
};
class TkxUUEMsgDecoderInfo : public TkxMsgDecoderInfo {
public:
    TkxMsgDecoder* CheckForStart(TkxMessage* Owner, const std::string& Line) override;
};

// The registry: name (case ignored) to info, owning the infos.
class TkxMsgDecoderList : public vcl::TObject {
public:
    ~TkxMsgDecoderList() override;
    TkxHashedStringList Names;
};

void RegisterDecoder(const std::string& Name, TkxMsgDecoderInfo* Info);
// EkxException for a name not registered.
TkxMsgDecoderInfo* FindDecoder(const std::string& Name);
// The registered names in their order, for a reader that asks each kind.
int32_t DecoderCount();
TkxMsgDecoderInfo* DecoderInfo(int32_t Index);

bool CheckMultipart(const std::string& ContentType);
void CheckAndSetType(TkxMsgDecoder* Decoder, const std::string& ContentType, const std::string& Disposition,
                     const std::string& ContentID);
std::string DetermineFilename(const std::string& Disposition, const std::string& ContentType, bool MakeName);
std::string DecodeFilenameHeader(const std::string& Text);
std::string ConvertThunderbirdAttachment(const std::string& Text);

// ---- Encoders ----

using TWriteEncEvent = std::function<void(vcl::TObject* Sender, const std::string& sOut)>;

class TkxMsgEncoder : public TkxNetAccComponent {
public:
    explicit TkxMsgEncoder(vcl::TComponent* AOwner);
    // Writes the whole source (from position 0) to Destination: a stream, a string list, or
    // anything else through OnWriteEnc.
    virtual void Encode(vcl::TStream* Source, vcl::TObject* Destination) = 0;
    // A stream gets the bytes, a string list one more line, anything else OnWriteEnc;
    // EkxMessageException when there is nowhere to write.
    void WriteEnc(vcl::TObject* Destination, const std::string& Text);

    std::string Filename;
    int32_t PermissionCode = 660;
    TWriteEncEvent OnWriteEnc;
};

class Tkx8BitMsgEncoder : public TkxMsgEncoder {
public:
    using TkxMsgEncoder::TkxMsgEncoder;
    void Encode(vcl::TStream* Source, vcl::TObject* Destination) override;
};
class TkxQPMsgEncoder : public TkxMsgEncoder {
public:
    using TkxMsgEncoder::TkxMsgEncoder;
    void Encode(vcl::TStream* Source, vcl::TObject* Destination) override;
};
class TkxB64MsgEncoder : public TkxMsgEncoder {
public:
    using TkxMsgEncoder::TkxMsgEncoder;
    void Encode(vcl::TStream* Source, vcl::TObject* Destination) override;
};
class TkxUUEMsgEncoderBase : public TkxMsgEncoder {
public:
    using TkxMsgEncoder::TkxMsgEncoder;
    // The "begin" line carries Filename without its control characters.
    void Encode(vcl::TStream* Source, vcl::TObject* Destination) override;

    TkxCoderClass CoderClass = nullptr;
};
class TkxUUEMsgEncoder : public TkxUUEMsgEncoderBase {
public:
    explicit TkxUUEMsgEncoder(vcl::TComponent* AOwner);
};

using TkxMsgEncoderClass = TkxMsgEncoder* (*)(vcl::TComponent* Owner);

class TkxMsgEncoderInfo : public vcl::TObject {
public:
    // The content type, charset and transfer encoding of a whole message from its parts.
    virtual void SetMessageContentType(TkxMessage* Message);

    TkxMsgEncoderClass EncoderClass = nullptr;
};
class Tkx8BitMsgEncoderInfo : public TkxMsgEncoderInfo {
public:
    Tkx8BitMsgEncoderInfo();
};
class TkxQPMsgEncoderInfo : public TkxMsgEncoderInfo {
public:
    TkxQPMsgEncoderInfo();
};
class TkxB64MsgEncoderInfo : public TkxMsgEncoderInfo {
public:
    TkxB64MsgEncoderInfo();
};
class TkxUUEMsgEncoderInfo : public TkxMsgEncoderInfo {
public:
    TkxUUEMsgEncoderInfo();
};

class TkxMsgEncoderList : public vcl::TObject {
public:
    ~TkxMsgEncoderList() override;
    TkxHashedStringList Names;
};

void RegisterEncoder(const std::string& Name, TkxMsgEncoderInfo* Info);
// "7bit" is looked up as "8bit"; null for a name not registered.
TkxMsgEncoderInfo* FindEncoder(const std::string& Name);
// Kind 0: Source is the text; kind 1: a file name; any other kind does nothing.
void EncodeFrom(TkxMsgEncoder* Encoder, const std::string& Source, int32_t SourceKind, vcl::TObject* Destination);
// "----=_NextPart_%.7d_AEC" of Level + 1; empty below 0.
std::string GetMultiPartBoundary(int32_t Level);

void kxMessageCoderInitialization();
void kxMessageCoderFinalization();
