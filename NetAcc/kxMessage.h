// Message parts (text parts kept in memory, attachments kept in a file), the stack of
// multipart boundaries, the fixed mail tables, and a message that holds its parts in three
// collections, reads itself from a stream through the decoders (attachments stored in a
// folder it is given) and writes itself through the encoders.
#pragma once

#include "NetAcc/kxBase.h"
#include "NetAcc/kxHeader.h"
#include "NetAcc/kxMessageCoder.h"
#include "Runtime/kxFileCtrl.h"
#include "platform/vcl/Classes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TkxMimeBoundary : public vcl::TObject {
public:
    // The boundary parameter of a content type: its value (quoted or not), cut at the
    // first character outside the boundary set; empty when there is none.
    static std::string FindBoundary(const std::string& ContentType);
    std::string Boundary() const;
    void Push(const std::string& ABoundary);
    void Pop(const std::string& Line);

    // Entry 0 is the top.
    vcl::TStringList BoundaryList;
};

class TkxMessagePart : public vcl::TCollectionItem {
public:
    // A bare message part cannot be made: EkxCanNotCreateMessagePart.
    explicit TkxMessagePart(vcl::TCollection* Collection);
    ~TkxMessagePart() override;

    std::string ContentTransfer;
    std::string ContentType;
    std::string ContentDisposition;
    std::string ContentID;
    std::string ContentLocation;
    TkxHeaders Headers;
    bool OwnsStoredFile = false;
    std::string FileName;
    std::string StoredFile;

protected:
    // For the part classes: joins the collection.
    struct TDerived {};
    TkxMessagePart(vcl::TCollection* Collection, TDerived);
    void AssignTo(vcl::TPersistent* Dest) const override;
};

class TkxEncodeableMessagePart : public TkxMessagePart {
public:
    // Encodes the part to Destination (a stream or a string list) and frees the
    // destination afterwards when FreeDestination is set.
    virtual void Encode(vcl::TObject* Destination, bool FreeDestination) = 0;

protected:
    using TkxMessagePart::TkxMessagePart;
};

class TkxAttachInlineBase : public TkxEncodeableMessagePart {
public:
    explicit TkxAttachInlineBase(vcl::TCollection* Collection) : TkxEncodeableMessagePart(Collection, TDerived{}) {}
    // Deletes StoredFile when OwnsStoredFile is set.
    ~TkxAttachInlineBase() override;
    void Assign(const vcl::TPersistent* Source) override;
    void Encode(vcl::TObject* Destination, bool FreeDestination) override;

    std::string Checksum;
    std::string ContentText;
};

class TkxAttachment : public TkxAttachInlineBase {
public:
    using TkxAttachInlineBase::TkxAttachInlineBase;
};

class TkxTextPart : public TkxEncodeableMessagePart {
public:
    explicit TkxTextPart(vcl::TCollection* Collection) : TkxEncodeableMessagePart(Collection, TDerived{}) {}
    void Encode(vcl::TObject* Destination, bool FreeDestination) override;

    std::string CharSet;
    vcl::TStringList Body;

protected:
    void AssignTo(vcl::TPersistent* Dest) const override;
};

// A collection of message parts.
class TkxMessageParts : public vcl::TCollection {
public:
    explicit TkxMessageParts(vcl::TCollectionItemClass ItemClass) : vcl::TCollection(ItemClass) {}
};

// Whether another part of the collection than the one at OwnIndex has the file name.
class TkxAttachInlineListCallbackHandler : public TkxUniqueFilenameCallbackHandler {
public:
    TkxAttachInlineListCallbackHandler(vcl::TCollection* ACollection, int32_t AOwnIndex)
        : Collection(ACollection), OwnIndex(AOwnIndex) {}
    bool NameInUse(const std::string& FileName) override { return NameTaken(FileName); }
    bool NameTaken(const std::string& FileName);

    vcl::TCollection* Collection;
    int32_t OwnIndex;
};

enum TkxMessageEncoding { meMIME = 0, meUUE = 1 };

class TkxMessage : public TkxBaseNetAccComponent {
public:
    explicit TkxMessage(vcl::TComponent* AOwner);
    ~TkxMessage() override;

    void Clear();
    // Reads a whole message (header block and body) from the stream's position; the lines
    // end at Terminator when one is given ("." for a POP3 transcript). Attachments are
    // stored in Folder, each under the last component of its name, made valid and unique
    // there (files of the message's own; they stay after the message).
    void LoadFromStream(vcl::TStream* Source, const std::string& Folder, const std::string& Terminator = {});
    // Writes the whole message: its headers, the content type its parts give, the parts.
    void SaveToStream(vcl::TStream* Destination);

    TkxHeaders Headers;
    std::string CharSet;
    std::string ContentType;
    std::string ContentTransferEncoding;
    std::string ContentDisposition;
    TkxMessageEncoding Encoding = meMIME;
    bool KeepLeadingDots = false;
    TkxMimeBoundary MIMEBoundary;
    TkxMessageParts TextParts;
    TkxMessageParts RelatedParts;
    TkxMessageParts Attachments;
    // The boundary SaveToStream used.
    std::string WrittenBoundary;

private:
    void StorePart(TkxMsgDecoder* Decoder, const std::string& Folder, const std::string& Terminator,
                   TkxDecodeResult& Result);
    void WritePart(vcl::TStream* Destination, TkxEncodeableMessagePart* Part, const std::string& Boundary);
};

// The checksum (MD5) of the lines written to Path with CR LF line ends.
std::string SaveBodyToFile(vcl::TStrings* Lines, const std::string& Path);
TkxMessagePart* PartItem(vcl::TCollection* Collection, int32_t Index);
int32_t MessageCodePage(const TkxMessage* Message);

struct TInlineReplmnts {
    std::string_view Text;
    char Closing;
};

extern const std::array<std::string_view, 6> MessageFlagNames;
extern const std::array<TInlineReplmnts, 4> InlineReplacements;
extern std::array<std::string_view, 5> PartHeaderNames;

void kxMessageInitialization();
void kxMessageFinalization();
