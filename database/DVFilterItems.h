// The user filter of a business object: rows that compare a column with a value by one of
// twelve operators, or carry free SQL, linked by and / or / and not / or not and bracketed.
// The list gives one where-clause part and sets the parameters it names (DVFilter<n>,
// DVFilterVon<n>, DVFilterBis<n>, n the row's index); it is kept as name=value lines.
//
// Free SQL of a row may hold macros, "{$" name "}" or "{$" name "(" arguments ")}", for the
// current user and for dates computed from the clock of vcl::Now; ReplaceFilterFunctions
// replaces them. Free SQL is trusted text: it comes from the program and from the user's
// own stored filters.
#pragma once

#include "database/DVSoft.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/DB.h"

#include <cstdint>
#include <string>

class TDVFilterItems;

// Link: 0 and, 1 or, 2 and not, 3 or not.
// ValueType: 0 text, 1 date, 2 Boolean as "J"/"N", 3 number (BCD), 4 text as a literal,
// 5 no value, 6 integer, 7 Boolean as 1/0.
// Op: 0 =, 1 <>, 2 >, 3 <, 4 >=, 5 <=, 6 like, 7 begins with, 8 ends with, 9 contains,
// 10 is null, 11 is empty or null.
class TDVFilterItem : public TDVItem {
public:
    uint8_t Link = 0;
    bool AsSQL = false;
    int32_t BeginBraces = 0;
    int32_t EndBraces = 0;
    bool Negate = false;
    std::string FieldName;
    std::string TableName;
    uint8_t ValueType = 0;
    bool UpperField = false;
    bool TrimField = false;
    uint8_t Op = 0;
    // A date is the date-time number in the local number format, a Boolean "1" for true.
    std::string Value;
    bool UpperValue = false;
    vcl::TStringList SQLText;

    TDVFilterItems* List() const { return FList; }
    void Assign(const TDVFilterItem& Source);
    std::string FilterSQL() const;
    void SetParams(vcl::TParams* Params) const;
    bool IsValid() const;
    // The free SQL closes a bracket it has not opened (outside literals).
    bool HasBraceError() const;

private:
    friend class TDVFilterItems;

    // The row's index in its list (the number of its parameters).
    std::string Number() const;
    // Value in upper case when asked, with the "%" of operators 7 to 9.
    std::string RowValueText() const;

    TDVFilterItems* FList = nullptr;
};

class TDVFilterItems : public TDVItemList {
public:
    bool Active = true;

    TDVFilterItem* Add();
    TDVFilterItem* Items(int32_t Index) const;
    std::string FilterSQL() const;
    void SetParams(vcl::TParams* Params) const;
    std::string SaveToText() const;
    void LoadFromText(const std::string& Text);
    void AssignFrom(const TDVFilterItems& Other);
};

// The SQL operator and a filter window's caption of Op / of Link.
const char* DVFilterOperatorSQL(uint8_t Op);
std::string DVFilterOperatorCaption(uint8_t Op);
const char* DVFilterLinkSQL(uint8_t Link);
std::string DVFilterLinkCaption(uint8_t Link);

// Replaces every macro. An occurrence without closing "}", or whose value is empty, stays as
// it is. A date argument that is no date raises the error of IsoStrToDateTime.
std::string ReplaceFilterFunctions(const std::string& Text);
// Empty or CURRENT_TIMESTAMP: now as "yyyy-mm-dd hh:nn:ss"; CURRENT_DATE: today as
// "yyyy-mm-dd"; any other text as it is.
std::string ParseDate(const std::string& Text);
