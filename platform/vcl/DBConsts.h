// The data-set layer's own error texts, as resource strings (German, in the library's
// style). LoadResString gives their Windows-1252 form.
#pragma once

#include "platform/vcl/SysUtils.h"

namespace vcl {

// Fields and field definitions.
extern const TResStringRec SFieldNotFound;
extern const TResStringRec SDuplicateFieldName;
extern const TResStringRec SFieldTypeMismatch;
extern const TResStringRec SFieldAccessError;
extern const TResStringRec SFieldReadOnly;
extern const TResStringRec SFieldRequired;
extern const TResStringRec SFieldRangeError;
extern const TResStringRec SInvalidIntegerValue;
extern const TResStringRec SInvalidFloatValue;
extern const TResStringRec SInvalidBoolValue;
extern const TResStringRec SInvalidDateTimeValue;
extern const TResStringRec SNoFieldClass;
extern const TResStringRec SDataSetMissing;

// BCD numbers.
extern const TResStringRec SInvalidBcdValue;
extern const TResStringRec SBcdOverflow;

// Parameters.
extern const TResStringRec SParameterNotFound;
extern const TResStringRec SNoParameterValue;
extern const TResStringRec SInvalidParamValue;

// Data sets.
extern const TResStringRec SDataSetOpen;
extern const TResStringRec SDataSetClosed;
extern const TResStringRec SNotEditing;
extern const TResStringRec SDataSetReadOnly;
extern const TResStringRec SDataSetEmpty;
extern const TResStringRec SDataSetUnidirectional;
extern const TResStringRec SInvalidLocateValues;

// Client data sets and providers.
extern const TResStringRec SNoDataProvider;
extern const TResStringRec SProviderNotFound;
extern const TResStringRec SNoDataSet;
extern const TResStringRec SUpdateNotApplied;
extern const TResStringRec SFieldDefsMissing;

} // namespace vcl
