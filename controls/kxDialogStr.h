// The texts of the package's dialogs (message box, input and command dialogs), each under
// its string-table identifier, in German and converted to Windows-1252 on first use.
#pragma once

#include "platform/vcl/SysUtils.h"

#include <cstdint>
#include <string>

extern const vcl::TResStringRec SMsgDlgOKPlain;        // 64977
extern const vcl::TResStringRec SMsgDlgOK;             // 64976
extern const vcl::TResStringRec SMsgDlgCancel;         // 64996
extern const vcl::TResStringRec SMsgDlgCancelPlain;    // 64997
extern const vcl::TResStringRec SMsgDlgRetry;          // 64978
extern const vcl::TResStringRec SMsgDlgIgnore;         // 65004
extern const vcl::TResStringRec SMsgDlgYes;            // 64980
extern const vcl::TResStringRec SMsgDlgNo;             // 65006
extern const vcl::TResStringRec SMsgDlgYesToAll;       // 64981
extern const vcl::TResStringRec SMsgDlgNoToAll;        // 65007
extern const vcl::TResStringRec SMsgDlgHelp;           // 65003
extern const vcl::TResStringRec SMsgDlgNeverShowAgain; // 65000
extern const vcl::TResStringRec SMsgDlgDetails;        // 64982
extern const vcl::TResStringRec SMsgDlgDetailsAlt;     // 64983
extern const vcl::TResStringRec SMsgDlgClipboardError; // 64984
extern const vcl::TResStringRec SInputQrySaveInput;    // 64998
extern const vcl::TResStringRec SInputQrySavePassword; // 64999

// The text of a string-table identifier of this unit; EResNotFound for any other.
const std::string& DialogString(int32_t Id);
