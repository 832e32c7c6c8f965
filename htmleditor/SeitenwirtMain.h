// The HTML editing service Seitenwirt: an invisible form holding the editor, the command
// protocol on the application window (WM_COPYDATA by code, answered by the message's
// reply) and the program block.
#pragma once

#include "htmleditor/kxHtmlEd.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Windows.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

constexpr uint32_t WMCD_HTML_ALIVE = 1025;
constexpr uint32_t WMCD_HTML_OPEN = 1026;
constexpr uint32_t WMCD_HTML_SAVE = 1027;
constexpr uint32_t WMCD_HTML_PRINTFILES = 1028;
constexpr uint32_t WMCD_HTML_PRINT = 1029;
constexpr uint32_t WMCD_HTML_PREVIEW = 1030;
constexpr uint32_t WMCD_HTML_PAGESETUP = 1031;
constexpr uint32_t WMCD_HTML_PRINTVALUES = 1032;
constexpr uint32_t WMCD_HTML_TOTEXT = 1033;
constexpr uint32_t WMCD_HTML_ADDHTML = 1034;
constexpr uint32_t WMCD_HTML_ADDTEXT = 1035;
constexpr uint32_t WMCD_HTML_INSERTHTML_START = 1036;
constexpr uint32_t WMCD_HTML_INSERTHTML_END = 1037;
constexpr uint32_t WMCD_HTML_INSERTTEXT_START = 1038;
constexpr uint32_t WMCD_HTML_INSERTTEXT_END = 1039;
constexpr uint32_t WMCD_HTML_EXECCOMMAND = 1264;
constexpr uint32_t WMCD_HTML_SETPOS = 1265;
constexpr uint32_t WMCD_HTML_CLOSE = 1279;

enum : uint8_t { hsIdle = 0, hsOpen = 1, hsPageSetup = 3, hsPrintSilent = 4, hsPrint = 5, hsPreview = 6, hsConvert = 8 };

#pragma pack(push, 1)
struct THtmlExecCommandData {
    int32_t CmdID;
    int16_t ShowUI;
    uint8_t Value[16]; // an OLE VARIANT
};
struct THtmlFormPos {
    int32_t Left;
    int32_t Top;
};
#pragma pack(pop)
static_assert(sizeof(THtmlExecCommandData) == 22 && sizeof(THtmlFormPos) == 8);

constexpr int32_t kHtmlFormPosUnchanged = int32_t(0x80000000u);

class TfrmSeitenwirt : public vcl::TForm {
public:
    explicit TfrmSeitenwirt(vcl::TComponent* AOwner);

    int32_t OpenFile(const std::string& FileName);
    int32_t SaveFile(const std::string& FileName);
    int32_t PrintFiles(const std::string& List);
    // False when an existing file failed to print (a missing one is skipped: true).
    bool PrintFileSilent(const std::string& FileName);
    int32_t PrintFile(const std::string& FileName);
    int32_t PreviewFile(const std::string& FileName);
    int32_t PageSetup();
    int32_t SetPrintValues(const std::string& Identifier);
    int32_t ConvertToText(const std::string& Text);
    int32_t ConvertFileToText(const std::string& Source, std::string Destination);
    int32_t AddText(const std::string& Text, bool Plain);
    int32_t InsertText(const std::string& Text, bool Plain, int32_t Where);
    int32_t ExecCommand(const THtmlExecCommandData& Data);
    int32_t SetFormPos(const THtmlFormPos& Pos);
    int32_t CloseService();

    void HtmlEditDocumentComplete(vcl::TObject* Sender, const std::string& Url);
    void ApplicationException(vcl::TObject* Sender, const std::exception& E);
    // The log file of an exception raised now.
    static std::string ExceptionLogFileName();

    // The window procedure put on the application window.
    win::LRESULT WndProcHandler(win::HWND Window, win::UINT Message, win::WPARAM wParam, win::LPARAM lParam);

    uint8_t State() const { return FState; }
    bool Busy() const { return FBusy; }

    TkxHtmlEdit* HtmlEdit;

protected:
    void DoShow() override;

private:
    // Loads the file, waits one message at a time for it and runs Then; -1 for a missing
    // file or when Then's command did not succeed.
    int32_t LoadAndRun(uint8_t State, const std::string& FileName, const std::function<win::HRESULT()>& Then);
    // The three waits of the commands.
    void WaitDraining();
    void WaitOneAtATime();
    void WaitComplete();
    // A command is running: one that arrives meanwhile is refused.
    bool FInCommand = false;

    uint8_t FState = hsIdle;
    bool FBusy = false;
    std::string FTextFile;
    bool FTextPending = false;
};

// The OLE VARIANT of a record as the editing command's value; false for a type whose data
// do not lie wholly in the 16 bytes (it would point into the sender's memory).
bool DecodeCommandValue(const uint8_t (&Value)[16], QVariant& Out);

// The program; answers the exit code.
int RunSeitenwirt(int argc, char** argv);
