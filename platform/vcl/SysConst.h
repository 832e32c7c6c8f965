// The class library's own error texts, as resource strings (German, in the library's
// style). LoadResString gives their Windows-1252 form.
#pragma once

#include "platform/vcl/SysUtils.h"

namespace vcl {

// Conversions and Format.
extern const TResStringRec SInvalidInteger;
extern const TResStringRec SInvalidFloat;
extern const TResStringRec SInvalidDate;
extern const TResStringRec SInvalidTime;
extern const TResStringRec SInvalidDateTime;
// Has no placeholder, so EncodeDate and IncMonth can throw it without passing the offending
// fields.
extern const TResStringRec SDateEncodeError;
extern const TResStringRec STimeEncodeError;
extern const TResStringRec SInvalidFormat;
// Raised when a specifier, or a "*" inside one, asks for more arguments than were passed.
extern const TResStringRec SArgumentMissing;

// Run-time errors.
extern const TResStringRec SRangeError;
extern const TResStringRec SIntOverflow;
extern const TResStringRec SDivByZero;
extern const TResStringRec SZeroDivide;
extern const TResStringRec SInvalidOp;
extern const TResStringRec SOutOfMemory;
extern const TResStringRec SInvalidPointer;
extern const TResStringRec SAssertionFailed;
extern const TResStringRec SAssertError;
// Carried by the EAbort that Abort throws.
extern const TResStringRec SOperationAborted;
extern const TResStringRec SArgumentOutOfRange;
extern const TResStringRec SInOutError;
extern const TResStringRec SOSError;
// RaiseLastOSError picks this one for code 0, where there is no code worth showing.
extern const TResStringRec SUnkOSError;
extern const TResStringRec SSysErrorCode;

// Lists, streams and components.
extern const TResStringRec SFCreateError;
extern const TResStringRec SFOpenError;
// The Ex forms need a second string, the reason; passing just the file name raises the
// missing-argument error instead.
extern const TResStringRec SFCreateErrorEx;
extern const TResStringRec SFOpenErrorEx;
extern const TResStringRec SReadError;
extern const TResStringRec SWriteError;
extern const TResStringRec SSeekNotImplemented;
extern const TResStringRec SMemoryStreamError;
extern const TResStringRec SDuplicateString;
// Needs an integer argument. Format refuses a pointer for %x and would raise the invalid-format
// error in place of this message.
extern const TResStringRec SDuplicateItem;
extern const TResStringRec SListIndexError;
extern const TResStringRec SListCapacityError;
extern const TResStringRec SListCountError;
extern const TResStringRec SSortedListError;
extern const TResStringRec SDuplicateName;
extern const TResStringRec SInvalidName;
extern const TResStringRec SAssignError;
extern const TResStringRec SInvalidPropertyValue;

// Variants.
extern const TResStringRec SInvalidVarCast;
extern const TResStringRec SInvalidVarOp;
// Takes two type names as strings, source before target.
extern const TResStringRec SVarTypeCouldNotConvert;
extern const TResStringRec SVarArrayCreate;
extern const TResStringRec SVarArrayBounds;
extern const TResStringRec SVarNotArray;
extern const TResStringRec SVarOverflow;

} // namespace vcl
