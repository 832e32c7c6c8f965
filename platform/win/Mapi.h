// Simple MAPI's MAPISendMail: the message goes to the desktop's mail program through
// xdg-email (package xdg-utils), started with an argument vector, never through a shell.
//
// The recipients become addresses ("SMTP:" in front of an address is dropped), the subject
// and the note text --subject and --body, every file an --attach of its full path. The
// call waits for xdg-email to end (messages are pumped meanwhile, as a mail dialog's own
// loop would): exit 0 is SUCCESS_SUCCESS; a missing xdg-email, or one that ends otherwise,
// MAPI_E_FAILURE. A file that does not exist gives MAPI_E_ATTACHMENT_NOT_FOUND before
// anything is started. The compose window is always the mail program's own (MAPI_DIALOG
// or not); texts are Windows-1252 and handed on as UTF-8. An address that could be read as
// an option or change the mail address built from it (a leading "-", blanks, "?", "&",
// quotes, commas, angle brackets) gives MAPI_E_UNKNOWN_RECIPIENT.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>

namespace win {

using ULONG = uint32_t;
using LHANDLE = uintptr_t;
using FLAGS = ULONG;

constexpr ULONG SUCCESS_SUCCESS = 0;
constexpr ULONG MAPI_USER_ABORT = 1;
constexpr ULONG MAPI_E_FAILURE = 2;
constexpr ULONG MAPI_E_LOGIN_FAILURE = 3;
constexpr ULONG MAPI_E_INSUFFICIENT_MEMORY = 5;
constexpr ULONG MAPI_E_ATTACHMENT_NOT_FOUND = 11;
constexpr ULONG MAPI_E_UNKNOWN_RECIPIENT = 14;
constexpr ULONG MAPI_E_BAD_RECIPTYPE = 15;
constexpr ULONG MAPI_E_INVALID_MESSAGE = 17;

constexpr FLAGS MAPI_LOGON_UI = 0x00000001;
constexpr FLAGS MAPI_NEW_SESSION = 0x00000002;
constexpr FLAGS MAPI_DIALOG = 0x00000008;

constexpr ULONG MAPI_ORIG = 0;
constexpr ULONG MAPI_TO = 1;
constexpr ULONG MAPI_CC = 2;
constexpr ULONG MAPI_BCC = 3;

struct MapiRecipDesc {
    ULONG ulReserved = 0;
    ULONG ulRecipClass = MAPI_TO;
    LPSTR lpszName = nullptr;
    LPSTR lpszAddress = nullptr;
    ULONG ulEIDSize = 0;
    void* lpEntryID = nullptr;
};
using lpMapiRecipDesc = MapiRecipDesc*;

struct MapiFileDesc {
    ULONG ulReserved = 0;
    ULONG flFlags = 0;
    ULONG nPosition = ULONG(-1);
    LPSTR lpszPathName = nullptr;
    LPSTR lpszFileName = nullptr;
    void* lpFileType = nullptr;
};
using lpMapiFileDesc = MapiFileDesc*;

struct MapiMessage {
    ULONG ulReserved = 0;
    LPSTR lpszSubject = nullptr;
    LPSTR lpszNoteText = nullptr;
    LPSTR lpszMessageType = nullptr;
    LPSTR lpszDateReceived = nullptr;
    LPSTR lpszConversationID = nullptr;
    FLAGS flFlags = 0;
    lpMapiRecipDesc lpOriginator = nullptr;
    ULONG nRecipCount = 0;
    lpMapiRecipDesc lpRecips = nullptr;
    ULONG nFileCount = 0;
    lpMapiFileDesc lpFiles = nullptr;
};
using lpMapiMessage = MapiMessage*;

ULONG MAPISendMail(LHANDLE lhSession, ULONG_PTR ulUIParam, lpMapiMessage lpMessage, FLAGS flFlags,
                   ULONG ulReserved);

} // namespace win
