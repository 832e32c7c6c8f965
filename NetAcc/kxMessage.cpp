/*
 * Turns a mail message in a stream into headers, text parts held in memory and attachments stored
 * as files, and writes such a message back out. Loading reads the header block, lets decoders
 * recognise and read the body piece by piece, and hands each decoder to StorePart, whose result
 * names the follow-up decoder or the end. Saving settles the content type first, then a boundary
 * that clashes with no plainly written part, then writes the head and lets the parts encode
 * themselves. MIMEBoundary is the stack of open multipart boundaries, with the innermost at entry
 * 0. Files are created exclusively, and one that fails halfway is closed and deleted before the
 * exception goes on.
 */
#include "NetAcc/kxMessage.h"

#include "NetAcc/kxHashMD.h"
#include "NetAcc/kxIConst.h"
#include "NetAcc/kxIStream.h"
#include "NetAcc/kxNetAccProfile.h"
#include "Runtime/kxCodepageTranslation.h"
#include "Runtime/kxCoder.h"
#include "Runtime/kxException.h"
#include "Runtime/kxStr.h"
#include "Runtime/kxUnicode.h"
#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Kernel.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

const std::array<std::string_view, 6> MessageFlagNames = {"\\Answered", "\\Flagged", "\\Deleted",
                                                          "\\Draft",    "\\Seen",    "\\Recent"};
// The bare background= is also the start of the quoted form, so the quoted entry stands before it.
// The closing character '\0' marks the form without a delimiter of its own.
const std::array<TInlineReplmnts, 4> InlineReplacements = {TInlineReplmnts{"src=\"", '"'},
                                                           TInlineReplmnts{"background=\"", '"'},
                                                           TInlineReplmnts{"background=", '\0'},
                                                           TInlineReplmnts{"background-image: url(", ')'}};
std::array<std::string_view, 5> PartHeaderNames;

namespace {

constinit const vcl::TResStringRec SCanNotCreateMessagePart{
    "TkxMessagePart kann nicht erzeugt werden. Verwenden Sie abgeleitete Klassen. "};
constinit const vcl::TResStringRec SCanNotCreateFile{"Die Datei %s kann nicht angelegt werden: %s"};

// The longest name a stored attachment gets (in 8-bit characters, at most three bytes of
// UTF-8 each).
constexpr size_t kMaxNameLength = 80;

// Nesting beyond this depth is read as the body of the deepest part.
constexpr int32_t kMaxNesting = 50;

// The ranges leave out the double quote and the semicolon, so a value stops at its closing quote
// or at the next parameter. '<' to '[' takes in '=', '?' and the capital letters; '\'' to ':'
// takes in the digits, '-' and '.'.
bool InBoundarySet(unsigned char c) {
    return c == ' ' || c == '#' || (c >= '\'' && c <= ':') || (c >= '<' && c <= '[') || c == ']' || c == '_' ||
           (c >= 'a' && c <= 'z');
}

// A stream on a file created exclusively (never through a link, never over an existing
// file), mode 0600.
std::unique_ptr<vcl::THandleStream> CreateExclusive(const std::string& Path, int& Fd) {
    // Fd is handed out by reference because the handle stream does not close its handle: the
    // caller has to, after the stream is gone.
    Fd = ::open(win::AnsiToUtf8(win::NativePath(Path)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0600);
    // On failure Fd stays negative. The callers' cleanup relies on that to leave alone a file that
    // was already there and is not theirs to delete.
    if (Fd < 0)
        throw vcl::EFCreateError(
            vcl::Format(vcl::LoadResString(SCanNotCreateFile), {Path, vcl::SysErrorMessage(uint32_t(win::ErrorFromErrno(errno)))}));
    return std::make_unique<vcl::THandleStream>(Fd);
}

// Collects small writes (a decoded line each) and hands them to the file in large blocks.
class TBufferedWriter : public vcl::TStream {
public:
    // The target is borrowed and has to outlive the writer. There is no flush on destruction, so
    // the owner calls Flush after the last write or the buffered rest is lost.
    explicit TBufferedWriter(vcl::TStream* ATarget) : FTarget(ATarget) {}
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* Buffer, int32_t Count) override {
        // A negative count appends nothing, instead of turning into a huge size_t.
        FBuffer.append(static_cast<const char*>(Buffer), size_t(std::max(Count, 0)));
        if (FBuffer.size() >= kBlock)
            Flush();
        return Count;
    }
    int64_t Seek(int64_t Offset, vcl::TSeekOrigin Origin) override {
        // Asking for the position is answered from the counters, without forcing a small block
        // out: bytes already handed on plus bytes still waiting.
        if (Origin == vcl::soCurrent && Offset == 0)
            return FWritten + int64_t(FBuffer.size());
        // Waiting bytes belong at the old position, so they go out before the target moves.
        Flush();
        FWritten = FTarget->Seek(Offset, Origin);
        return FWritten;
    }
    void Flush() {
        if (!FBuffer.empty())
            FTarget->WriteBuffer(FBuffer.data(), int32_t(FBuffer.size()));
        // Counted after WriteBuffer has returned: if that throws, neither the counter nor the
        // buffer changes.
        FWritten += int64_t(FBuffer.size());
        FBuffer.clear();
    }

private:
    // 1 << 18 is 262144 bytes. The buffer may grow past it by the last write, since the size is
    // tested after appending.
    static constexpr size_t kBlock = 1 << 18;
    vcl::TStream* FTarget;
    std::string FBuffer;
    int64_t FWritten = 0;
};

// The sum is taken from the file read back, so it covers what was really stored. Writers need
// their data out of their own buffers before they call this.
std::string FileChecksum(const std::string& Path) {
    vcl::TFileStream file(Path, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    return MD5(&file);
}

// Writes Lines to a new file with CR LF line ends and answers its MD5.
std::string SaveLinesExclusive(vcl::TStrings* Lines, const std::string& Path) {
    // Stays -1 until the file exists; the catch block tells from it whether there is something to
    // close and delete.
    int fd = -1;
    try {
        auto stream = CreateExclusive(Path, fd);
        std::string text = Lines->Text();
        stream->WriteBuffer(text.data(), int32_t(text.size()));
    } catch (...) {
        if (fd >= 0) {
            ::close(fd);
            DeleteFile(Path);
        }
        throw;
    }
    ::close(fd);
    // The descriptor was opened for writing only, so the checksum opens the file anew by its path.
    return FileChecksum(Path);
}

// The last component of a name from outside, made a valid file name; never a path.
std::string SafeFileName(const std::string& Name) {
    // Both kinds of slash count, whatever the platform: "../../etc/x.txt" gives "x.txt" and
    // "C:\mail\a.pdf" gives "a.pdf".
    size_t slash = Name.find_last_of("/\\");
    std::string last = slash == std::string::npos ? Name : Name.substr(slash + 1);
    std::string valid = Trim(GetValidFilename(last));
    if (valid == "." || valid == "..")
        valid.clear();
    // File systems take 255 bytes of UTF-8: long names keep their start and extension.
    if (valid.size() > kMaxNameLength) {
        // A name of 100 characters ending in ".pdf" keeps its first 76 and gets ".pdf" again, 80
        // in total. An extension longer than 16 characters is dropped, so it cannot use up the
        // room for the name. At three bytes each, 80 characters make 240 bytes, which leaves 15
        // below the limit for a suffix that makes the name unique.
        std::string extension = ExtractFileExt(valid);
        if (extension.size() > 16)
            extension.clear();
        valid = valid.substr(0, kMaxNameLength - extension.size()) + extension;
    }
    // May be empty; StorePart then makes up a name from the time and the content type.
    return valid;
}

// The lines of Text (ended by CR, LF or CR LF; a final line end makes no empty line),
// as the string list's Text setter reads them.
void AddLines(std::string_view Text, vcl::TStrings& Lines) {
    Lines.BeginUpdate();
    size_t at = 0;
    while (at < Text.size()) {
        // FindLineEnd counts in int32_t, so a longer text is offered in chunks of at most
        // 2147483647 bytes.
        int32_t length = int32_t(std::min<size_t>(Text.size() - at, 0x7FFFFFFF));
        bool found = false;
        // Goes in as the chunk length and comes back as the bytes to skip. For "a\r\nb\r\n" the
        // lines have length 1 and 3 bytes are consumed each time; the position is then 6, the
        // size, and no empty line follows.
        int32_t consumed = length;
        int32_t line = FindLineEnd(Text.data() + at, consumed, found);
        Lines.Add(std::string(Text.substr(at, size_t(line))));
        at += size_t(consumed);
    }
    Lines.EndUpdate();
}

std::string LastComponent(const std::string& Path) {
    size_t slash = Path.find_last_of("/\\");
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// Written as it stands: anything but Base64, quoted-printable and UUE.
bool IsPlainEncodingName(const std::string& Encoding) {
    // An empty name counts as plain too, in line with WritePart, which declares such a part as
    // 8bit.
    return !SameText(Encoding, "base64", false) && !SameText(Encoding, "quoted-printable", false) &&
           !SameText(Encoding, "UUE", false);
}

// An unknown or empty encoding falls back to 8bit, so that encoder has to be registered before a
// part is encoded. The encoder is made without an owner and belongs to the caller.
TkxMsgEncoder* EncoderFor(const std::string& ContentTransfer) {
    TkxMsgEncoderInfo* info = FindEncoder(ContentTransfer);
    if (!info)
        info = FindEncoder("8bit");
    return info->EncoderClass(nullptr);
}

// Encodes through the encoder of the part's transfer encoding; the encoder, and the
// destination when asked, are freed also on failure.
template <class Fn>
void EncodeWith(const std::string& ContentTransfer, vcl::TObject* Destination, bool FreeDestination, Fn&& Encode) {
    // Declared before the encoder and therefore destroyed after it: the encoder goes first, then
    // the destination it wrote to. The destination is freed even when making the encoder throws.
    struct TFree {
        vcl::TObject* Destination;
        bool Free;
        ~TFree() {
            if (Free)
                delete Destination;
        }
    } freeDestination{Destination, FreeDestination};
    std::unique_ptr<TkxMsgEncoder> encoder(EncoderFor(ContentTransfer));
    Encode(encoder.get());
}

} // namespace

// ---- TkxMimeBoundary ----

std::string TkxMimeBoundary::FindBoundary(const std::string& ContentType) {
    // Pos counts from 1, so at - 1 + 8 is the offset just behind the word. From multipart/mixed;
    // boundary="a=_1"; x=y the rest starts at the equal sign, the opening quote is skipped and the
    // closing one ends the value: a=_1.
    int32_t at = Pos("BOUNDARY", ContentType, false);
    if (at <= 0)
        return {};
    std::string rest = ContentType.substr(size_t(at - 1) + 8);
    size_t equal = rest.find('=');
    if (equal == std::string::npos)
        return {};
    rest = rest.substr(equal + 1);
    size_t start = 0;
    // Skips blanks, tabs and control characters, as well as 160, the no-break space of the Windows
    // code pages.
    while (start < rest.size() && (static_cast<unsigned char>(rest[start]) < '!' ||
                                   static_cast<unsigned char>(rest[start]) == 160))
        ++start;
    if (start < rest.size() && rest[start] == '"')
        ++start;
    size_t end = start;
    while (end < rest.size() && InBoundarySet(static_cast<unsigned char>(rest[end])))
        ++end;
    return rest.substr(start, end - start);
}

// Empty when the stack is empty. As Push refuses empty values, an empty answer can mean nothing
// else.
std::string TkxMimeBoundary::Boundary() const {
    return BoundaryList.Count() > 0 ? BoundaryList.Strings(0) : std::string();
}

void TkxMimeBoundary::Push(const std::string& ABoundary) {
    if (!ABoundary.empty())
        BoundaryList.Insert(0, ABoundary);
}

// An empty Line drops the innermost boundary. A closing line drops the boundary it names, wherever
// that stands in the stack, and a line that names none of them changes nothing.
void TkxMimeBoundary::Pop(const std::string& Line) {
    if (BoundaryList.Count() == 0)
        return;
    if (Line.empty()) {
        BoundaryList.Delete(0);
        return;
    }
    if (Line.size() >= 4 && Line.compare(Line.size() - 2, 2, "--") == 0) {
        // Two characters are cut from either end: "--abc--" has 7 characters, so 3 are taken from
        // offset 2, "abc". Of equal entries the innermost goes, because IndexOf finds the first.
        int32_t index = BoundaryList.IndexOf(Line.substr(2, Line.size() - 4));
        if (index >= 0)
            BoundaryList.Delete(index);
    }
}

// ---- Parts ----

TkxMessagePart::TkxMessagePart(vcl::TCollection*) : vcl::TCollectionItem(nullptr) {
    // The base was given no collection, so the object that fails here was never entered in one.
    throw EkxCanNotCreateMessagePart(vcl::LoadResString(SCanNotCreateMessagePart));
}

TkxMessagePart::TkxMessagePart(vcl::TCollection* Collection, TDerived) : vcl::TCollectionItem(Collection) {}

TkxMessagePart::~TkxMessagePart() = default;

void TkxMessagePart::AssignTo(vcl::TPersistent* Dest) const {
    // A part receives just the encoding and the content type this way; its other fields keep their
    // values. Assign of the attachment classes copies more.
    if (auto* part = dynamic_cast<TkxMessagePart*>(Dest)) {
        part->ContentTransfer = ContentTransfer;
        part->ContentType = ContentType;
        return;
    }
    vcl::TCollectionItem::AssignTo(Dest);
}

TkxAttachInlineBase::~TkxAttachInlineBase() {
    // OwnsStoredFile starts false, and neither Assign nor StorePart sets it: stored attachments
    // outlive their part unless some other code claims the file.
    if (OwnsStoredFile && !StoredFile.empty())
        DeleteFile(StoredFile);
}

// Copies from any kind of message part. An attachment shares its file by path, while a text part
// with lines has its body written to a file, since an attachment keeps its content there.
void TkxAttachInlineBase::Assign(const vcl::TPersistent* Source) {
    auto* source = dynamic_cast<const TkxMessagePart*>(Source);
    if (!source) {
        TkxEncodeableMessagePart::Assign(Source);
        return;
    }
    ContentTransfer = source->ContentTransfer;
    ContentType = source->ContentType;
    ContentDisposition = source->ContentDisposition;
    ContentID = source->ContentID;
    ContentLocation = source->ContentLocation;
    // Just the path is copied, not the ownership. If the source owns the file, destroying the
    // source takes the file away from this part as well.
    StoredFile = source->StoredFile;
    FileName = source->FileName;
    if (auto* text = dynamic_cast<const TkxTextPart*>(source); text && text->Body.Count() > 0) {
        if (StoredFile.empty())
            StoredFile = GetUniqueFilename(ApplicationTempPath() + "Attach" + GetExtByContentType(text->ContentType), "[]");
        // The file is created exclusively, so a StoredFile taken over from the text part must not
        // exist yet; otherwise this throws.
        Checksum = SaveLinesExclusive(const_cast<vcl::TStringList*>(&text->Body), StoredFile);
        if (FileName.empty())
            FileName = LastComponent(StoredFile);
        int32_t counter = 0;
        // The part's own index is passed along, so its own entry in the collection does not make
        // its name count as taken.
        vcl::IPtr<TkxAttachInlineListCallbackHandler> taken(new TkxAttachInlineListCallbackHandler(Collection(), Index()));
        FileName = GetUniqueFilename(FileName, "[]", counter, taken.get());
    }
    // For a text source the checksum was set above from the new file; an attachment brings its own
    // along with the path.
    if (auto* attachment = dynamic_cast<const TkxAttachInlineBase*>(source))
        Checksum = attachment->Checksum;
}

void TkxAttachInlineBase::Encode(vcl::TObject* Destination, bool FreeDestination) {
    EncodeWith(ContentTransfer, Destination, FreeDestination, [&](TkxMsgEncoder* encoder) {
        // Text in memory takes precedence over the stored file. The last number tells EncodeFrom
        // what the string is: 0 for the content itself, 1 for the path of a file.
        if (!ContentText.empty()) {
            EncodeFrom(encoder, ContentText, 0, Destination);
        } else {
            // The encoder gets the name the part shows, which may differ from that of the file on
            // disk.
            encoder->Filename = FileName;
            EncodeFrom(encoder, StoredFile, 1, Destination);
        }
    });
}

void TkxTextPart::AssignTo(vcl::TPersistent* Dest) const {
    if (auto* text = dynamic_cast<TkxTextPart*>(Dest)) {
        text->ContentTransfer = ContentTransfer;
        text->ContentType = ContentType;
        text->Body.Assign(&Body);
        return;
    }
    // Other kinds of part get the encoding and type from the base class, without the lines.
    TkxEncodeableMessagePart::AssignTo(Dest);
}

void TkxTextPart::Encode(vcl::TObject* Destination, bool FreeDestination) {
    EncodeWith(ContentTransfer, Destination, FreeDestination, [&](TkxMsgEncoder* encoder) {
        std::string text;
        // The line end goes between lines and not behind the last: "a" and "b" give "a\r\nb". In a
        // multipart message WritePart adds the one that follows.
        for (int32_t i = 0; i < Body.Count(); ++i)
            text += (i ? "\r\n" : "") + Body.Strings(i);
        // 65000 is UTF-7 and 65001 is UTF-8. For other character sets the bytes of Body go to the
        // encoder unchanged, so they have to be in that set already.
        switch (CharsetToCodepage(CharSet)) {
        case 65000:
            text = Utf7Encode(text);
            break;
        case 65001: {
            // Under this profile Body may hold UTF-8 already, and converting it again would double
            // it: with code page 1252, C3 BC would become C3 83 C2 BC. Text that does not decode
            // as UTF-8 is still converted from the ANSI code page.
            const bool alreadyUtf8 =
                IsComServerProfile() && Utf8ToUnicode(nullptr, 0, text.data(), uint32_t(text.size())) >= 0;
            if (!alreadyUtf8)
                text = UTF8Encode(StringToWideStringEx(text, 0));
            break;
        }
        default:
            break;
        }
        EncodeFrom(encoder, text, 0, Destination);
    });
}

bool TkxAttachInlineListCallbackHandler::NameTaken(const std::string& FileName) {
    // Without a collection, or with one that is not a TkxMessageParts, no name is taken.
    for (int32_t i = 0; Collection && i < Collection->Count(); ++i) {
        if (i == OwnIndex)
            continue;
        if (auto* part = PartItem(Collection, i); part && SameFileName(part->FileName, FileName))
            return true;
    }
    return false;
}

std::string SaveBodyToFile(vcl::TStrings* Lines, const std::string& Path) {
    {
        // Unlike SaveLinesExclusive this replaces an existing file. The inner block closes the
        // file before the checksum opens it again.
        vcl::TFileStream file(Path, vcl::fmCreate);
        std::string text = Lines->Text();
        file.WriteBuffer(text.data(), int32_t(text.size()));
    }
    return FileChecksum(Path);
}

TkxMessagePart* PartItem(vcl::TCollection* Collection, int32_t Index) {
    // Also catches a null collection, because the cast of a null pointer gives null.
    if (!dynamic_cast<TkxMessageParts*>(Collection))
        return nullptr;
    return dynamic_cast<TkxMessagePart*>(Collection->Items(Index));
}

int32_t MessageCodePage(const TkxMessage* Message) {
    return int32_t(CharsetToCodepage(Message->CharSet));
}

// ---- The message ----

TkxMessage::TkxMessage(vcl::TComponent* AOwner)
    : TkxBaseNetAccComponent(AOwner), TextParts(vcl::CollectionItemClass<TkxTextPart>()),
      RelatedParts(vcl::CollectionItemClass<TkxAttachment>()), Attachments(vcl::CollectionItemClass<TkxAttachment>()) {}

TkxMessage::~TkxMessage() {
    // Owned components are freed here, while the message's fields still exist; the base destructor
    // runs after those fields are gone.
    Destroying();
    DestroyComponents();
}

// KeepLeadingDots and WrittenBoundary keep their values. Removing the attachments leaves their
// files in place unless a part owns its file.
void TkxMessage::Clear() {
    Headers.Clear();
    CharSet.clear();
    ContentType.clear();
    ContentTransferEncoding.clear();
    ContentDisposition.clear();
    Encoding = meMIME;
    MIMEBoundary.BoundaryList.Clear();
    TextParts.Clear();
    RelatedParts.Clear();
    Attachments.Clear();
}

void TkxMessage::LoadFromStream(vcl::TStream* Source, const std::string& Folder, const std::string& Terminator) {
    Clear();
    bool ended = false;
    // ReadLine answers an empty text both for a blank line and at the end, so the position is
    // compared with the size. The stream therefore has to know both.
    while (Source->Position() < Source->Size()) {
        std::string line = ReadLine(Source, -1, false);
        // Met inside the header block, the terminator ends the whole message, and no body is
        // looked for.
        if (!Terminator.empty() && line == Terminator) {
            ended = true;
            break;
        }
        if (line.empty())
            break;
        Headers.Add(line);
    }
    // These fields also serve StorePart as the values of a body that is not inside a multipart and
    // so has no part headers of its own.
    ContentType = Headers.HeaderValues("Content-Type");
    ContentTransferEncoding = Headers.ContentTransferEncoding();
    ContentDisposition = Headers.HeaderValues("Content-Disposition");
    CharSet = Headers.CharSet();
    // Either header is enough to make it MIME; with both absent the message is taken as UUE.
    Encoding = ContentType.empty() && Headers.IndexOfHeader("MIME-Version") < 0 ? meUUE : meMIME;
    if (CheckMultipart(ContentType))
        MIMEBoundary.Push(TkxMimeBoundary::FindBoundary(ContentType));

    std::unique_ptr<TkxMsgDecoder> decoder;
    // Asks the registered kinds, line by line, for the next block.
    auto nextBlock = [&] {
        // Lines that no decoder kind recognises, such as the text before the first boundary, are
        // dropped. The kinds are asked in their registered order and the first to answer with a
        // decoder wins.
        while (!decoder && !ended && Source->Position() < Source->Size()) {
            std::string line = ReadLine(Source, -1, false);
            if (!Terminator.empty() && line == Terminator) {
                ended = true;
                break;
            }
            for (int32_t i = 0; i < DecoderCount() && !decoder; ++i)
                decoder.reset(DecoderInfo(i)->CheckForStart(this, line));
        }
    };
    if (!ended) {
        // A multipart type without a usable boundary cannot be split, so its body is read as one
        // block, like that of a simple message.
        if (CheckMultipart(ContentType) && !MIMEBoundary.Boundary().empty())
            nextBlock();
        else
            decoder = std::make_unique<TkxMimeMsgDecoder>(this);
    }
    while (decoder && !ended) {
        decoder->SourceStream = Source;
        // Source belongs to the caller and is used by the next decoder too, so no decoder may free
        // it.
        decoder->OwnsSourceStream = false;
        decoder->ReadHeader();
        if (decoder->PartType == mptEnd)
            break;
        TkxDecodeResult result;
        StorePart(decoder.get(), Folder, Terminator, result);
        // The follow-up decoder is owned from here on and the finished one is freed. It can go now
        // because StorePart has copied what it needs.
        decoder.reset(result.NextDecoder);
        ended = result.MsgEnd;
        // Without a follow-up the search goes on at the current stream position; nextBlock does
        // nothing once the message has ended.
        if (!decoder)
            nextBlock();
    }
}

void TkxMessage::StorePart(TkxMsgDecoder* Decoder, const std::string& Folder, const std::string& Terminator,
                           TkxDecodeResult& Result) {
    auto* mime = dynamic_cast<TkxMimeMsgDecoder*>(Decoder);
    // Inside a multipart the part's own headers count; otherwise the body takes type, encoding and
    // character set from the message.
    const bool own = mime && mime->InMultipart;
    const std::string type = own ? Decoder->Headers.HeaderValues("Content-Type") : ContentType;
    const std::string transfer = own ? Decoder->Headers.ContentTransferEncoding() : ContentTransferEncoding;
    switch (Decoder->PartType) {
    case mptText: {
        TkxCodingStream body;
        Result = Decoder->ReadBody(&body, Terminator);
        // Made after the body has been read, so a failure while decoding leaves no half-filled
        // part in the collection. The collection owns the part.
        auto* part = new TkxTextPart(&TextParts);
        part->Headers.Assign(&Decoder->Headers);
        part->ContentType = type;
        part->ContentTransfer = transfer;
        part->CharSet = own ? Decoder->Headers.CharSet() : CharSet;
        AddLines(body.DataString(), part->Body);
        break;
    }
    case mptAttachment:
    case mptInline: {
        // Applies from 51 open boundaries on. The body is still read, because LoadFromStream needs
        // Result to go on, but neither a file nor a part is made.
        if (MIMEBoundary.BoundaryList.Count() > kMaxNesting) {
            Result = Decoder->ReadBody(nullptr, Terminator);
            break;
        }
        std::string name = SafeFileName(Decoder->FileName);
        if (name.empty())
            name = TimeStringHex(vcl::Now()) + GetExtByContentType(type);
        // The path is free at this moment; should another file take it before the next step,
        // CreateExclusive throws and that file is left alone.
        std::string path = GetUniqueFilename(AddDirSeparator(Folder) + name, "[]");
        int fd = -1;
        try {
            auto file = CreateExclusive(path, fd);
            TBufferedWriter writer(file.get());
            Result = Decoder->ReadBody(&writer, Terminator);
            // Inside the try block, so that an error on the last block also removes the file.
            writer.Flush();
        } catch (...) {
            if (fd >= 0) {
                ::close(fd);
                DeleteFile(path);
            }
            throw;
        }
        ::close(fd);
        // The file is complete and closed at this point, so the part that enters the collection
        // has its whole content.
        auto* part = new TkxAttachment(Decoder->PartType == mptInline ? &RelatedParts : &Attachments);
        part->Headers.Assign(&Decoder->Headers);
        part->ContentType = type;
        part->ContentTransfer = transfer;
        part->ContentDisposition = own ? Decoder->Headers.HeaderValues("Content-Disposition") : ContentDisposition;
        part->ContentID = Decoder->Headers.HeaderValues("Content-ID");
        part->StoredFile = path;
        // Taken from the path and not from the decoder, as cleaning and making unique may have
        // changed the name.
        part->FileName = LastComponent(path);
        part->Checksum = FileChecksum(path);
        break;
    }
    default:
        // The body is read even though nothing is kept, since Result tells the loader how to
        // continue.
        Result = Decoder->ReadBody(nullptr, Terminator);
        break;
    }
}

void TkxMessage::SaveToStream(vcl::TStream* Destination) {
    // Comes first because ContentType decides below whether the message is written as a multipart.
    FindEncoder("8bit")->SetMessageContentType(this);
    // Fixes the writing order: text, related parts, attachments. The casts hold because the three
    // collections are made for item classes derived from TkxEncodeableMessagePart.
    std::vector<TkxEncodeableMessagePart*> parts;
    for (TkxMessageParts* list : {&TextParts, &RelatedParts, &Attachments})
        for (int32_t i = 0; i < list->Count(); ++i)
            parts.push_back(static_cast<TkxEncodeableMessagePart*>(list->Items(i)));
    // A boundary that a part written as it stands holds as a line would end that part: the
    // next level's boundary is taken then.
    int32_t level = 0;
    std::string boundary = GetMultiPartBoundary(level);
    auto clashes = [&](const std::string& b) {
        for (TkxEncodeableMessagePart* part : parts) {
            if (!IsPlainEncodingName(part->ContentTransfer))
                continue;
            vcl::TStringList lines;
            // The list is a local variable, so Encode must not free it.
            part->Encode(&lines, false);
            std::string all;
            for (int32_t i = 0; i < lines.Count(); ++i)
                all += lines.Strings(i);
            // A hit counts at the very start or right after a line end. With boundary b, "x--b" is
            // harmless, while a line "--bcd" clashes, as its beginning matches.
            for (size_t at = all.find("--" + b); at != std::string::npos; at = all.find("--" + b, at + 1))
                if (at == 0 || all[at - 1] == '\n' || all[at - 1] == '\r')
                    return true;
        }
        return false;
    };
    const bool multipart = CheckMultipart(ContentType);
    if (multipart) {
        while (clashes(boundary))
            boundary = GetMultiPartBoundary(++level);
        // ContentType still names the boundary of level 0, and the header has to name the one
        // really written. Without a clash the text is replaced by itself.
        ContentType = StringReplace(ContentType, GetMultiPartBoundary(0), boundary, false);
    }
    WrittenBoundary = multipart ? boundary : std::string();
    std::string head;
    for (int32_t i = 0; i < Headers.Count(); ++i) {
        std::string name = Headers.NameFromLine(i);
        if (name.empty() && !Headers.Strings(i).empty() && (Headers.Strings(i)[0] == ' ' || Headers.Strings(i)[0] == '\t'))
            continue;
        // These three are written below from the message's fields; copying them here as well would
        // put them in the head twice.
        if (SameText(name, "Content-Type", false) || SameText(name, "Content-Transfer-Encoding", false) ||
            SameText(name, "MIME-Version", false))
            continue;
        head += Headers.Strings(i) + "\r\n";
    }
    head += "MIME-Version: 1.0\r\n";
    if (!ContentType.empty()) {
        std::string type = ContentType;
        // With type text/plain and CharSet utf-8 the header reads text/plain; charset="utf-8". A
        // charset already named in the type is kept.
        if (!multipart && !CharSet.empty() && Pos("charset", type, false) <= 0)
            type += "; charset=\"" + CharSet + "\"";
        head += std::string(HeaderContentType) + ": " + type + "\r\n";
    }
    if (!multipart && !ContentTransferEncoding.empty())
        head += std::string(HeaderContentTransferEncoding) + ": " + ContentTransferEncoding + "\r\n";
    head += "\r\n";
    Destination->WriteBuffer(head.data(), int32_t(head.size()));
    if (!multipart) {
        // Without a multipart there is room for one body: the first part in the order above, or
        // none. The head names the message's transfer encoding while the part encodes by its own,
        // so the two have to agree.
        if (!parts.empty())
            parts[0]->Encode(Destination, false);
        return;
    }
    for (TkxEncodeableMessagePart* part : parts)
        WritePart(Destination, part, boundary);
    // Starts on a line of its own because WritePart ends with a line end. The two dashes at the
    // end mark the close of the multipart.
    std::string close = "--" + boundary + "--\r\n";
    Destination->WriteBuffer(close.data(), int32_t(close.size()));
}

// Writes the boundary line, the part's head, a blank line and the encoded body. An empty content
// type becomes text/plain and an empty transfer encoding 8bit, the encoder that EncoderFor falls
// back to.
void TkxMessage::WritePart(vcl::TStream* Destination, TkxEncodeableMessagePart* Part, const std::string& Boundary) {
    std::string head = "--" + Boundary + "\r\n";
    std::string type = Part->ContentType.empty() ? std::string("text/plain") : Part->ContentType;
    auto* text = dynamic_cast<TkxTextPart*>(Part);
    if (text && !text->CharSet.empty() && Pos("charset", type, false) <= 0)
        type += "; charset=\"" + text->CharSet + "\"";
    if (!text && !Part->FileName.empty() && Pos("name", type, false) <= 0)
        type += "; name=\"" + Part->FileName + "\"";
    head += std::string(HeaderContentType) + ": " + type + "\r\n";
    std::string transfer = Part->ContentTransfer.empty() ? std::string("8bit") : Part->ContentTransfer;
    head += std::string(HeaderContentTransferEncoding) + ": " + transfer + "\r\n";
    if (!text) {
        // A content ID means that other content can refer to the part, so it is declared inline;
        // without one it is an attachment.
        std::string disposition = Part->ContentID.empty() ? "attachment" : "inline";
        head += std::string(HeaderContentDisposition) + ": " + disposition + "; filename=\"" + Part->FileName + "\"\r\n";
        if (!Part->ContentID.empty())
            head += std::string(HeaderContentID) + ": " + Part->ContentID + "\r\n";
    }
    head += "\r\n";
    Destination->WriteBuffer(head.data(), int32_t(head.size()));
    // The destination is shared by the parts still to come and by the closing boundary, so it
    // stays open.
    Part->Encode(Destination, false);
    // The line end before a boundary belongs to the boundary.
    Destination->WriteBuffer("\r\n", 2);
}

// Has to run before PartHeaderNames is used, as the entries are empty until then. Code that goes
// by index depends on this order.
void kxMessageInitialization() {
    PartHeaderNames = {HeaderContentType, HeaderContentTransferEncoding, HeaderContentDisposition, HeaderContentID,
                       HeaderContentLocation};
}

void kxMessageFinalization() {
    PartHeaderNames = {};
}
