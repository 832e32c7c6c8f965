// Starting programs and opening documents through the shell, with the system's open-with
// request as the fallback, and the German errors of the shell's result codes.
#pragma once

#include "platform/win/Windows.h"

#include <cstdint>
#include <string_view>

// ShellExecuteA; when it finds no program for an existing file (2 or 3 while the file
// exists, or 31), the open-with request (rundll32's OpenAs_RunDLL) is made instead. The
// result of the last call: above 32 on success. Never through a command interpreter.
int32_t ShellExec(win::HWND Wnd, std::string_view Verb, std::string_view FileName, std::string_view Parameters,
                  std::string_view Directory, int32_t ShowCmd);
// Without a working folder.
int32_t ShellExec(win::HWND Wnd, std::string_view Verb, std::string_view FileName, std::string_view Parameters,
                  int32_t ShowCmd);
// Owned by the application's window.
int32_t ShellExec(std::string_view Verb, std::string_view FileName, std::string_view Parameters, int32_t ShowCmd);
int32_t ShellExec(std::string_view Verb, std::string_view FileName, int32_t ShowCmd);
// "OPEN" with SW_SHOW.
int32_t ShellExec(std::string_view FileName);

// Raises EkxShellExecError with the German text of a failing result code (0, 2, 3, 5, 8,
// 11 and 26 to 32), naming FileName when it is not empty; other codes return quietly.
void HandleShellExecute(int32_t Code, std::string_view FileName);
// ShellExec, then HandleShellExecute of its result.
void HandleShellExec(win::HWND Wnd, std::string_view Verb, std::string_view FileName, std::string_view Parameters,
                     int32_t ShowCmd);
void HandleShellExec(std::string_view FileName);
