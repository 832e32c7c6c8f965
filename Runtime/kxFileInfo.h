// The fixed version information of a program file, as a version record.
#pragma once

#include "Runtime/kxTypes.h"

#include "platform/win/Module.h"

#include <cstdint>
#include <string>

// The file version (high and low word of the most significant double word, then of the
// least significant one); 0.0.0.0 when the file has none or it cannot be read.
TkxVersion GetFileinfoVersion(const std::string& FileName);

// True only when the root block of the file's version information is exactly one fixed
// file information record (52 bytes); Info then holds a copy of it.
bool VersionFixedFileInfo(const std::string& FileName, win::VS_FIXEDFILEINFO& Info);

// The system's query of a version block; false for a null block and when the query fails
// or raises.
bool VerQueryValue(const void* Block, const std::string& SubBlock, void*& Buffer, uint32_t& Length);
