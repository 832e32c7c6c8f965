/*
 * Lays a Windows-style clipboard session, and an object for text, pictures and raw bytes, over
 * Qt's clipboard. A write through TClipboard opens the session, empties it once and gathers its
 * formats in one pending QMimeData, which the last close hands to Qt. Reads look at the pending
 * set first and at Qt's clipboard when there is none, so a session sees what it has just written.
 * Both halves share the session state and the table of registered names, whose positions give the
 * format numbers.
 */
#include "platform/vcl/Clipbrd.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/SysConst.h"
#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"
#include "platform/win/User.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vcl {

const TResStringRec SCannotOpenClipboard{"Die Zwischenablage kann nicht geöffnet werden"};
const TResStringRec SInvalidClipFmt{"Ungültiges Zwischenablageformat"};

} // namespace vcl

namespace win {

namespace {

constexpr UINT kFirstRegistered = 0xC000;
constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;
const char* const kImageMime = "application/x-qt-image";

// Open is a plain flag, so nesting has to be counted in TClipboard. A null Pending means that
// nothing was emptied or written; an emptied clipboard has an empty QMimeData instead.
struct Session {
    bool Open = false;
    bool Fail = false;
    // The formats put on the clipboard since it was emptied, for Qt at the last close.
    std::unique_ptr<QMimeData> Pending;
};

Session& session() {
    static Session s;
    return s;
}

std::vector<std::string>& registeredNames() {
    static std::vector<std::string> names;
    return names;
}

std::string upper(std::string s) {
    for (char& c : s)
        c = char(CharUpper1252(static_cast<unsigned char>(c)));
    return s;
}

// A name's number is its position in the table plus 0xC000, so the first name gets 0xC000 and the
// second 0xC001. Entries must not be removed or reordered, or numbers already handed out would
// point at other names. The spelling of the first registration is the one kept.
UINT registerName(const std::string& name) {
    auto& names = registeredNames();
    std::string key = upper(name);
    for (size_t i = 0; i < names.size(); ++i)
        if (upper(names[i]) == key)
            return UINT(kFirstRegistered + i);
    names.push_back(name);
    return UINT(kFirstRegistered + names.size() - 1);
}

// The pointer goes into the table's vector, so registering a new name can invalidate it; callers
// use it before they register anything.
const std::string* nameOf(UINT format) {
    if (format < kFirstRegistered || format - kFirstRegistered >= registeredNames().size())
        return nullptr;
    return &registeredNames()[format - kFirstRegistered];
}

bool isText(UINT format) {
    return format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT;
}

bool isImage(UINT format) {
    return format == vcl::CF_BITMAP || format == vcl::CF_DIB;
}

// The MIME type a registered format travels under.
QString mimeOf(const std::string& name) {
    std::string key = upper(name);
    if (key == "HTML FORMAT")
        return QStringLiteral("text/html");
    if (key == "RICH TEXT FORMAT")
        return QStringLiteral("text/rtf");
    return QStringLiteral("application/x-qt-windows-mime;value=\"") + AnsiToQString(name) + QStringLiteral("\"");
}

// The format name of a MIME type found on the clipboard.
std::string nameOfMime(const QString& mime) {
    if (mime == QLatin1String("text/html"))
        return "HTML Format";
    if (mime == QLatin1String("text/rtf") || mime == QLatin1String("text/richtext"))
        return "Rich Text Format";
    const QString prefix = QStringLiteral("application/x-qt-windows-mime;value=\"");
    // For a format named Foo the whole type has 41 characters and the prefix 37, so mid takes 41 -
    // 37 - 1 = 3 characters and drops the closing quote.
    if (mime.startsWith(prefix) && mime.endsWith(QLatin1Char('"')))
        return QStringToAnsi(mime.mid(prefix.size(), mime.size() - prefix.size() - 1));
    return QStringToAnsi(mime);
}

// A pending set wins over Qt's clipboard even while it is empty, so after EmptyClipboard no old
// formats show through. Without a QGuiApplication and a pending set the result is null, which
// callers must expect.
const QMimeData* current() {
    Session& s = session();
    if (s.Pending)
        return s.Pending.get();
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? QGuiApplication::clipboard()->mimeData() : nullptr;
}

// One text yields three formats and one picture two. The order matters, since TClipboard::AssignTo
// takes the first format a picture supports. Other MIME types are registered on the way, so merely
// listing the formats can add names to the table.
std::vector<UINT> currentFormats() {
    std::vector<UINT> formats;
    const QMimeData* data = current();
    if (!data)
        return formats;
    if (data->hasText()) {
        formats.push_back(CF_TEXT);
        formats.push_back(CF_UNICODETEXT);
        formats.push_back(CF_OEMTEXT);
    }
    if (data->hasImage()) {
        formats.push_back(vcl::CF_BITMAP);
        formats.push_back(vcl::CF_DIB);
    }
    for (const QString& mime : data->formats()) {
        if (mime == QLatin1String("text/plain") || mime.startsWith(QLatin1String("text/plain;")) ||
            mime == QLatin1String(kImageMime) || mime.startsWith(QLatin1String("image/")))
            continue;
        UINT format = registerName(nameOfMime(mime));
        // Two types can share a number, as text/rtf and text/richtext do; the format is then
        // listed once.
        if (std::find(formats.begin(), formats.end(), format) == formats.end())
            formats.push_back(format);
    }
    return formats;
}

QMimeData* pending() {
    Session& s = session();
    if (!s.Pending)
        s.Pending = std::make_unique<QMimeData>();
    return s.Pending.get();
}

} // namespace

UINT RegisterClipboardFormatA(LPCSTR formatName) {
    if (!formatName || !*formatName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return registerName(formatName);
}

int GetClipboardFormatNameA(UINT format, LPSTR buffer, int maxCount) {
    const std::string* name = nameOf(format);
    if (!name || !buffer || maxCount <= 0)
        return 0;
    int count = std::min<int>(int(name->size()), maxCount - 1);
    std::memcpy(buffer, name->data(), size_t(count));
    buffer[count] = 0;
    return count;
}

BOOL OpenClipboard(HWND) {
    Session& s = session();
    if (s.Fail) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    s.Open = true;
    return TRUE;
}

BOOL CloseClipboard() {
    Session& s = session();
    if (!s.Open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    s.Open = false;
    // Without an EmptyClipboard or a write there is no pending set, and Qt's clipboard keeps its
    // content. setMimeData takes ownership of the object, hence the release; with no
    // QGuiApplication there is no taker and it is deleted here.
    if (s.Pending) {
        QMimeData* data = s.Pending.release();
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::clipboard()->setMimeData(data);
        else
            delete data;
    }
    return TRUE;
}

BOOL EmptyClipboard() {
    Session& s = session();
    if (!s.Open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    s.Pending = std::make_unique<QMimeData>();
    return TRUE;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    std::vector<UINT> formats = currentFormats();
    return std::find(formats.begin(), formats.end(), format) != formats.end() ? TRUE : FALSE;
}

UINT EnumClipboardFormats(UINT format) {
    std::vector<UINT> formats = currentFormats();
    if (format == 0)
        return formats.empty() ? 0 : formats.front();
    auto it = std::find(formats.begin(), formats.end(), format);
    if (it == formats.end() || ++it == formats.end())
        return 0;
    return *it;
}

int CountClipboardFormats() {
    return int(currentFormats().size());
}

void SetClipboardOpenFailureForTesting(bool fail) {
    session().Fail = fail;
}

} // namespace win

namespace vcl {

namespace {

TClipboard* gClipboard = nullptr;

// The clipboard open for the scope, closed at its end however the scope is left.
class TClipboardScope {
public:
    // When Open throws, the object was never built and its destructor does not run, so no surplus
    // Close upsets the count.
    explicit TClipboardScope(TClipboard* Clipboard) : FClipboard(Clipboard) { FClipboard->Open(); }
    ~TClipboardScope() { FClipboard->Close(); }
    TClipboardScope(const TClipboardScope&) = delete;
    TClipboardScope& operator=(const TClipboardScope&) = delete;

private:
    TClipboard* FClipboard;
};

// Puts one format's bytes (or picture) into the session's pending data.
void putBytes(uint16_t Format, const std::string& Bytes) {
    QMimeData* data = win::pending();
    if (win::isText(Format)) {
        std::string text = Bytes;
        // Text may come with its closing zero: abc arrives from SetAsText as four bytes and goes
        // to Qt as three characters.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        data->setText(win::AnsiToQString(text));
    } else if (const std::string* name = win::nameOf(Format)) {
        data->setData(win::mimeOf(*name), QByteArray(Bytes.data(), qsizetype(Bytes.size())));
    } else {
        // CF_BITMAP ends here too, being neither text nor a registered number; pictures have to
        // come through SetAsHandle.
        throw EInvalidGraphic(SInvalidClipFmt);
    }
}

} // namespace

TClipboard::TClipboard() = default;

TClipboard::~TClipboard() {
    while (FOpenRefCount > 0)
        Close();
}

// Only the outermost Open reaches the session. The count rises after that has succeeded, so a
// throw leaves it at 0 and calls for no Close. FEmptied starts false, which makes the first write
// of the session empty the clipboard.
void TClipboard::Open() {
    if (FOpenRefCount == 0) {
        win::HWND owner = Application ? Application->Handle() : 0;
        if (!win::OpenClipboard(owner))
            throw Exception(SCannotOpenClipboard);
        FEmptied = false;
    }
    ++FOpenRefCount;
}

void TClipboard::Close() {
    if (FOpenRefCount == 0)
        return;
    if (--FOpenRefCount == 0) {
        win::CloseClipboard();
        FEmptied = false;
    }
}

// Inside an open session the nested Close merely lowers the count, so the emptying is published
// with the rest at the end; called on its own, Clear publishes an empty set at once.
void TClipboard::Clear() {
    Open();
    win::EmptyClipboard();
    Close();
}

// Empties once in a session, before its first write: text and then RTF put between one Open and
// Close both stay, while two separate writes replace one another. Clear's nested Open and Close
// leave FEmptied alone, because the count is already above 0.
void TClipboard::Adding() {
    if (FOpenRefCount != 0 && !FEmptied) {
        Clear();
        FEmptied = true;
    }
}

bool TClipboard::HasFormat(uint16_t Format) {
    return win::IsClipboardFormatAvailable(Format) != 0;
}

int32_t TClipboard::FormatCount() {
    return win::CountClipboardFormats();
}

uint16_t TClipboard::Formats(int32_t Index) {
    std::vector<win::UINT> formats = win::currentFormats();
    if (Index < 0 || Index >= int32_t(formats.size()))
        throw EListError(LoadResString(SListIndexError), {Index});
    return uint16_t(formats[size_t(Index)]);
}

std::string TClipboard::AsText() {
    const TClipboardScope scope(this);
    const QMimeData* data = win::current();
    return data && data->hasText() ? win::QStringToAnsi(data->text()) : std::string();
}

void TClipboard::SetAsText(const std::string& Value) {
    SetBuffer(win::CF_TEXT, Value.c_str(), int32_t(Value.size() + 1));
}

int32_t TClipboard::GetTextBuf(char* Buffer, int32_t BufSize) {
    if (!Buffer || BufSize <= 0)
        return 0;
    std::string text = AsText();
    int32_t count = std::min<int32_t>(int32_t(text.size()), BufSize - 1);
    std::memcpy(Buffer, text.data(), size_t(count));
    Buffer[count] = 0;
    return count;
}

void TClipboard::SetTextBuf(const char* Buffer) {
    SetAsText(Buffer ? Buffer : "");
}

void TClipboard::SetBuffer(uint16_t Format, const void* Buffer, int32_t Size) {
    const TClipboardScope scope(this);
    Adding();
    putBytes(Format, std::string(static_cast<const char*>(Buffer), size_t(std::max(0, Size))));
}

void TClipboard::SetAsHandle(uint16_t Format, win::HANDLE Value) {
    const TClipboardScope scope(this);
    Adding();
    if (win::isImage(Format)) {
        // The holder frees the bitmap on return and on a throw alike; the pending set has its own
        // QImage by then.
        std::unique_ptr<win::GdiBitmap, void (*)(win::GdiBitmap*)> bitmap(static_cast<win::HBITMAP>(Value),
                                                                          [](win::GdiBitmap* b) {
                                                                              if (b)
                                                                                  win::DeleteObject(b);
                                                                          });
        if (!bitmap)
            throw EInvalidGraphic(SInvalidClipFmt);
        win::pending()->setImageData(bitmap->Image);
        return;
    }
    std::unique_ptr<std::string> bytes(static_cast<std::string*>(Value));
    putBytes(Format, bytes ? *bytes : std::string());
}

win::HANDLE TClipboard::GetAsHandle(uint16_t Format) {
    const TClipboardScope scope(this);
    const QMimeData* data = win::current();
    if (!data || !HasFormat(Format))
        return nullptr;
    std::shared_ptr<void> handle;
    if (win::isImage(Format)) {
        auto* bitmap = new win::GdiBitmap;
        bitmap->Image = qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_RGB32);
        handle = std::shared_ptr<void>(bitmap, [](void* b) { win::DeleteObject(static_cast<win::HBITMAP>(b)); });
    } else if (win::isText(Format)) {
        handle = std::make_shared<std::string>(win::QStringToAnsi(data->text()));
    } else if (const std::string* name = win::nameOf(Format)) {
        QByteArray bytes = data->data(win::mimeOf(*name));
        // The data may sit under another type than the one mimeOf builds, such as text/richtext or
        // a MIME type registered by its own string. The types are then searched for one whose name
        // has the same number.
        if (bytes.isEmpty())
            for (const QString& mime : data->formats())
                if (win::registerName(win::nameOfMime(mime)) == Format)
                    bytes = data->data(mime);
        handle = std::make_shared<std::string>(bytes.constData(), size_t(bytes.size()));
    }
    // Storing the handle keeps the returned raw pointer alive and frees the previous object of
    // that format, so a caller must not use the old pointer after a second call. A format that is
    // absent returns earlier and leaves the stored object alone.
    FHandles[Format] = handle;
    return handle.get();
}

void TClipboard::Assign(const TPersistent* Source) {
    const TGraphic* graphic = dynamic_cast<const TGraphic*>(Source);
    if (auto* picture = dynamic_cast<const TPicture*>(Source))
        graphic = picture->Graphic();
    if (!graphic) {
        TPersistent::Assign(Source);
        return;
    }
    uint16_t format = 0;
    win::HANDLE data = nullptr;
    win::HPALETTE palette = nullptr;
    // Made before the clipboard is opened, so that a throw here leaves its content as it was.
    const_cast<TGraphic*>(graphic)->SaveToClipboardFormat(format, data, palette);
    if (palette)
        win::DeleteObject(palette);
    const TClipboardScope scope(this);
    Adding();
    SetAsHandle(format, data);
}

void TClipboard::AssignTo(TPersistent* Dest) const {
    // Reading opens and closes the clipboard and stores handles, which changes the object, hence
    // the cast.
    auto* self = const_cast<TClipboard*>(this);
    if (auto* picture = dynamic_cast<TPicture*>(Dest)) {
        const TClipboardScope scope(self);
        for (int32_t i = 0; i < self->FormatCount(); ++i) {
            uint16_t format = self->Formats(i);
            if (TPicture::SupportsClipboardFormat(format)) {
                picture->LoadFromClipboardFormat(format, self->GetAsHandle(format),
                                                 static_cast<win::HPALETTE>(self->GetAsHandle(CF_PALETTE)));
                return;
            }
        }
        throw EInvalidGraphic(SInvalidClipFmt);
    }
    if (auto* graphic = dynamic_cast<TGraphic*>(Dest)) {
        if (!self->HasFormat(CF_BITMAP))
            throw EInvalidGraphic(SInvalidClipFmt);
        graphic->LoadFromClipboardFormat(CF_BITMAP, self->GetAsHandle(CF_BITMAP), nullptr);
        return;
    }
    TPersistent::AssignTo(Dest);
}

TClipboard* Clipboard() {
    if (!gClipboard)
        gClipboard = new TClipboard();
    return gClipboard;
}

// After a null NewClipboard the next call of Clipboard() makes a new object.
TClipboard* SetClipboard(TClipboard* NewClipboard) {
    TClipboard* old = gClipboard;
    gClipboard = NewClipboard;
    return old;
}

} // namespace vcl
