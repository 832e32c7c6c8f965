// The clipboard: the class library's TClipboard and the Windows calls of formats, on Qt's
// clipboard. Text is Windows-1252 here and Unicode there; pictures go as images; a
// registered format travels under a MIME type of its name ("HTML Format" as text/html,
// "Rich Text Format" as text/rtf, any other as Qt's Windows-format type with the name).
// What is put on the clipboard between Open and the last Close reaches Qt's clipboard as
// one set of formats at that Close, as the formats of one clipboard session.
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/Types.h"
#include "platform/win/Windows.h"

#include <map>
#include <memory>
#include <string>

class QMimeData;

namespace win {

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_UNICODETEXT = 13;
// CF_BITMAP, CF_DIB and CF_PALETTE stand with the picture framework (Graphics.h).

// The number of a format name (from 0xC000, case ignored, the same number for the same
// name while the process lives); 0 for an empty name.
UINT RegisterClipboardFormatA(LPCSTR formatName);
// The registered name of a format; 0 for the predefined formats and unknown numbers.
int GetClipboardFormatNameA(UINT format, LPSTR buffer, int maxCount);
// FALSE (ERROR_ACCESS_DENIED) only when a test makes it fail.
BOOL OpenClipboard(HWND newOwner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
BOOL IsClipboardFormatAvailable(UINT format);
// The format after format (0 for the first) on the clipboard now, 0 after the last.
UINT EnumClipboardFormats(UINT format);
int CountClipboardFormats();

// For tests: OpenClipboard fails while set.
void SetClipboardOpenFailureForTesting(bool fail);

} // namespace win

namespace vcl {

class TClipboard : public TPersistent {
public:
    TClipboard();
    ~TClipboard() override;

    // A picture or graphic goes on the clipboard (its clipboard format, a bitmap).
    void Assign(const TPersistent* Source) override;
    // Opens the clipboard for several calls; Open and Close nest. Raises when the
    // clipboard cannot be opened.
    void Open();
    void Close();
    void Clear();
    bool HasFormat(uint16_t Format);
    int32_t FormatCount();
    uint16_t Formats(int32_t Index);

    std::string AsText();
    void SetAsText(const std::string& Value);
    // The text with a closing zero, cut to BufSize - 1 characters; the characters copied.
    int32_t GetTextBuf(char* Buffer, int32_t BufSize);
    void SetTextBuf(const char* Buffer);

    // A format's data: for CF_BITMAP a bitmap object, for every other format a
    // std::string of its bytes (CF_PALETTE has none: nullptr); the clipboard keeps the
    // object until the next call for that format.
    win::HANDLE GetAsHandle(uint16_t Format);
    // Puts the data on the clipboard, which takes it over: a bitmap object for CF_BITMAP,
    // a new std::string for every other format.
    void SetAsHandle(uint16_t Format, win::HANDLE Value);
    void SetBuffer(uint16_t Format, const void* Buffer, int32_t Size);

protected:
    // A picture or bitmap takes the clipboard's picture.
    void AssignTo(TPersistent* Dest) const override;

private:
    void Adding();

    int32_t FOpenRefCount = 0;
    bool FEmptied = false;
    std::map<uint16_t, std::shared_ptr<void>> FHandles;
};

// The process's clipboard object, made on first use.
TClipboard* Clipboard();
// Puts another clipboard object in place and returns the previous one (the caller frees
// it).
TClipboard* SetClipboard(TClipboard* NewClipboard);

extern const TResStringRec SCannotOpenClipboard;
extern const TResStringRec SInvalidClipFmt;

} // namespace vcl
