// The typed filters of a business object: each holds a value of its kind and an activity
// flag, gives its condition for the where clause, sets the parameters that condition uses,
// and keeps its value in name=value lines. The list owns its filters in creation order.
//
// Match mode (the object's filter mode): 0 exact, 1 starting with, 2 containing, 3 ending
// with. Conditions take the dialect of the list's database kind.
#pragma once

#include "database/DVDBTypes.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/DB.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDVQueryFilterList;

class TDVQueryFilterBaseItem {
public:
    TDVQueryFilterBaseItem(std::string AName, std::string AFieldExpr);
    virtual ~TDVQueryFilterBaseItem() = default;
    TDVQueryFilterBaseItem(const TDVQueryFilterBaseItem&) = delete;
    TDVQueryFilterBaseItem& operator=(const TDVQueryFilterBaseItem&) = delete;

    const std::string& Name() const { return FName; }
    const std::string& FieldExpr() const { return FFieldExpr; }
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    bool IsNull() const { return FIsNull; }
    void SetIsNull(bool Value);
    bool IsNotNull() const { return FIsNotNull; }
    void SetIsNotNull(bool Value);
    bool Manual() const { return FManual; }
    void SetManual(bool Value) { FManual = Value; }
    TDVQueryFilterList* List() const { return FList; }

    virtual void Clear();
    // Takes the flags and, from a filter of the same class, the value.
    virtual void Assign(const TDVQueryFilterBaseItem& Source);
    // Text := the null conditions and, when active, the value condition; empty when none.
    virtual void AddSQL(uint8_t Mode, std::string& Text);
    virtual void LoadFromStrings(const vcl::TStrings& Lines);
    // Sets the parameters the last AddSQL used.
    virtual void SetParams(vcl::TParams* Params, uint8_t Mode);
    virtual void SaveToStrings(vcl::TStrings& Lines) const;
    // The link-object filter of the business object forgets its object here.
    virtual void ClearLinkObj() {}

protected:
    // Tells the list that its SQL must be built again.
    void Changed();
    // Puts the value condition V beside the null conditions already in Text.
    static void AddValueCondition(std::string& Text, const std::string& V);
    TDBaseType DBaseType() const;
    // The value of the filter's key followed by Suffix.
    std::string LineValue(const vcl::TStrings& Lines, const std::string& Suffix) const;
    void SetLine(vcl::TStrings& Lines, const std::string& Suffix, const std::string& Value) const;

private:
    friend class TDVQueryFilterList;

    std::string FName;
    std::string FFieldExpr;
    bool FActive = false;
    bool FIsNull = false;
    bool FIsNotNull = false;
    bool FManual = false;
    TDVQueryFilterList* FList = nullptr;
};

// The value of the two string kinds: setting a text activates the filter exactly when it is
// not empty.
class TDVQueryFilterTextItem : public TDVQueryFilterBaseItem {
public:
    const std::string& Value() const { return FValue; }
    void SetValue(const std::string& Value);
    int32_t Size() const { return FSize; }

    void Clear() override;
    void Assign(const TDVQueryFilterBaseItem& Source) override;
    void LoadFromStrings(const vcl::TStrings& Lines) override;
    void SaveToStrings(vcl::TStrings& Lines) const override;

protected:
    TDVQueryFilterTextItem(std::string AName, std::string AFieldExpr, int32_t ASize);

    std::string FValue;
    int32_t FSize;
};

class TDVQueryFilterStringItem : public TDVQueryFilterTextItem {
public:
    TDVQueryFilterStringItem(std::string AName, std::string AFieldExpr, int32_t ASize,
                             TFilterQueryUpperTrim AQueryUpperTrim, TFilterParamUpperTrim AParamUpperTrim);

    TFilterQueryUpperTrim QueryUpperTrim() const { return FQueryUpperTrim; }
    TFilterParamUpperTrim ParamUpperTrim() const { return FParamUpperTrim; }
    bool AllowWildcards() const { return FAllowWildcards; }
    // Results of the last AddSQL.
    bool HasWildcard() const { return FHasWildcard; }
    uint8_t ValueKind() const { return FValueKind; }

    void Clear() override;
    void AddSQL(uint8_t Mode, std::string& Text) override;
    void SetParams(vcl::TParams* Params, uint8_t Mode) override;

private:
    TFilterQueryUpperTrim FQueryUpperTrim;
    TFilterParamUpperTrim FParamUpperTrim;
    bool FAllowWildcards = false;
    bool FHasWildcard = false;
    uint8_t FValueKind = 2;
};

class TDVQueryFilterSimpleStringItem : public TDVQueryFilterTextItem {
public:
    TDVQueryFilterSimpleStringItem(std::string AName, std::string AFieldExpr, int32_t ASize)
        : TDVQueryFilterTextItem(std::move(AName), std::move(AFieldExpr), ASize) {}

    void AddSQL(uint8_t Mode, std::string& Text) override;
    void SetParams(vcl::TParams* Params, uint8_t Mode) override;

private:
    // The value holds a character that a literal of the original's layer could not carry.
    bool UsesParam() const;
};

class TDVQueryFilterIntItem : public TDVQueryFilterBaseItem {
public:
    using TDVQueryFilterBaseItem::TDVQueryFilterBaseItem;

    int64_t Value() const { return FValue; }
    void SetValue(int64_t Value);
    bool ZeroIsNull() const { return FZeroIsNull; }
    bool OrNull() const { return FOrNull; }

    void Clear() override;
    void Assign(const TDVQueryFilterBaseItem& Source) override;
    void AddSQL(uint8_t Mode, std::string& Text) override;
    void LoadFromStrings(const vcl::TStrings& Lines) override;
    void SaveToStrings(vcl::TStrings& Lines) const override;

private:
    int64_t FValue = 0;
    bool FZeroIsNull = false;
    bool FOrNull = false;
};

class TDVQueryFilterBoolItem : public TDVQueryFilterBaseItem {
public:
    using TDVQueryFilterBaseItem::TDVQueryFilterBaseItem;

    // 0 none, 1 true, 2 false, 3 not true or null, 4 not false or null, 5 null, 6 not null.
    uint8_t State() const { return FState; }
    void SetState(uint8_t Value);
    const std::string& TrueValue() const { return FTrueValue; }
    const std::string& FalseValue() const { return FFalseValue; }

    void Clear() override;
    void Assign(const TDVQueryFilterBaseItem& Source) override;
    void AddSQL(uint8_t Mode, std::string& Text) override;
    void LoadFromStrings(const vcl::TStrings& Lines) override;
    void SaveToStrings(vcl::TStrings& Lines) const override;

private:
    uint8_t FState = 0;
    std::string FTrueValue = "'J'";
    std::string FFalseValue = "'N'";
};

// A BCD bound: ">=:VON<Name>" or "<=:BIS<Name>".
class TDVQueryFilterBcdItem : public TDVQueryFilterBaseItem {
public:
    const vcl::TBcd& Value() const { return FValue; }
    void SetValue(const vcl::TBcd& Value);

    void Clear() override;
    void Assign(const TDVQueryFilterBaseItem& Source) override;
    void AddSQL(uint8_t Mode, std::string& Text) override;
    void LoadFromStrings(const vcl::TStrings& Lines) override;
    void SetParams(vcl::TParams* Params, uint8_t Mode) override;
    void SaveToStrings(vcl::TStrings& Lines) const override;

protected:
    TDVQueryFilterBcdItem(std::string AName, std::string AFieldExpr, const char* AOperator, const char* AParamPrefix,
                          const char* AKeySuffix);

private:
    vcl::TBcd FValue;
    const char* FOperator;
    const char* FParamPrefix;
    const char* FKeySuffix;
};

class TDVQueryFilterGEBcdItem : public TDVQueryFilterBcdItem {
public:
    TDVQueryFilterGEBcdItem(std::string AName, std::string AFieldExpr)
        : TDVQueryFilterBcdItem(std::move(AName), std::move(AFieldExpr), ">=", "VON", "Von") {}
};

class TDVQueryFilterLEBcdItem : public TDVQueryFilterBcdItem {
public:
    TDVQueryFilterLEBcdItem(std::string AName, std::string AFieldExpr)
        : TDVQueryFilterBcdItem(std::move(AName), std::move(AFieldExpr), "<=", "BIS", "Bis") {}
};

// A date-time bound, written into the condition as a literal.
class TDVQueryFilterDateItem : public TDVQueryFilterBaseItem {
public:
    vcl::TDateTime Value() const { return FValue; }
    void SetValue(vcl::TDateTime Value);

    void Clear() override;
    void Assign(const TDVQueryFilterBaseItem& Source) override;
    void AddSQL(uint8_t Mode, std::string& Text) override;
    void LoadFromStrings(const vcl::TStrings& Lines) override;
    void SaveToStrings(vcl::TStrings& Lines) const override;

protected:
    TDVQueryFilterDateItem(std::string AName, std::string AFieldExpr, const char* AOperator, const char* AKeySuffix);

private:
    vcl::TDateTime FValue = 0;
    const char* FOperator;
    const char* FKeySuffix;
};

class TDVQueryFilterGEDateItem : public TDVQueryFilterDateItem {
public:
    TDVQueryFilterGEDateItem(std::string AName, std::string AFieldExpr)
        : TDVQueryFilterDateItem(std::move(AName), std::move(AFieldExpr), ">=", "Von") {}
};

class TDVQueryFilterLEDateItem : public TDVQueryFilterDateItem {
public:
    TDVQueryFilterLEDateItem(std::string AName, std::string AFieldExpr)
        : TDVQueryFilterDateItem(std::move(AName), std::move(AFieldExpr), "<=", "Bis") {}
};

class TDVQueryFilterList {
public:
    TDVQueryFilterList() = default;
    TDVQueryFilterList(const TDVQueryFilterList&) = delete;
    TDVQueryFilterList& operator=(const TDVQueryFilterList&) = delete;

    bool Changed() const { return FChanged; }
    void SetChanged(bool Value) { FChanged = Value; }
    // The database kind whose SQL the conditions are written in (the owner's provider's).
    TDBaseType DBaseType() const { return FDBaseType; }
    void SetDBaseType(TDBaseType Value) { FDBaseType = Value; }

    // The name is the column when ParamName is empty; the field expression Alias.Column.
    TDVQueryFilterStringItem* AddStringFilter(const std::string& Alias, const std::string& Column, int32_t Size,
                                              TFilterQueryUpperTrim QueryUpperTrim,
                                              TFilterParamUpperTrim ParamUpperTrim, const std::string& ParamName = "");
    TDVQueryFilterSimpleStringItem* AddSimpleStringFilter(const std::string& Alias, const std::string& Column,
                                                          int32_t Size, const std::string& ParamName = "");
    TDVQueryFilterIntItem* AddIntFilter(const std::string& Alias, const std::string& Column,
                                        const std::string& ParamName = "");
    TDVQueryFilterBoolItem* AddBoolFilter(const std::string& Alias, const std::string& Column,
                                          const std::string& ParamName = "");
    TDVQueryFilterGEBcdItem* AddGEBcdFilter(const std::string& Alias, const std::string& Column,
                                            const std::string& ParamName = "");
    TDVQueryFilterLEBcdItem* AddLEBcdFilter(const std::string& Alias, const std::string& Column,
                                            const std::string& ParamName = "");
    TDVQueryFilterGEDateItem* AddGEDateFilter(const std::string& Alias, const std::string& Column,
                                              const std::string& ParamName = "");
    TDVQueryFilterLEDateItem* AddLEDateFilter(const std::string& Alias, const std::string& Column,
                                              const std::string& ParamName = "");
    // Takes over a filter made elsewhere (the business object's own kinds).
    template <class T> T* Add(std::unique_ptr<T> Item) {
        T* result = Item.get();
        Append(std::move(Item));
        return result;
    }

    void ClearAll();
    void ClearLinkObjFilters();
    // Takes the values of the other list's filters by name; false (after a message) at the
    // first active filter that has no counterpart here.
    bool CopyFrom(const TDVQueryFilterList& Other);
    int32_t Count() const { return int32_t(FItems.size()); }
    TDVQueryFilterBaseItem* Items(int32_t Index) const { return FItems.at(size_t(Index)).get(); }
    TDVQueryFilterBaseItem* FindByName(const std::string& Name) const;

    // The conditions of the filters that are not manual, joined by " and ".
    std::string FilterSQL(uint8_t Mode) const;
    void SetParams(vcl::TParams* Params, uint8_t Mode) const;
    void LoadFromStrings(const vcl::TStrings& Lines);
    void SaveToStrings(vcl::TStrings& Lines) const;

private:
    void Append(std::unique_ptr<TDVQueryFilterBaseItem> Item);

    std::vector<std::unique_ptr<TDVQueryFilterBaseItem>> FItems;
    bool FChanged = false;
    TDBaseType FDBaseType = dbtFirebird;
};

// The condition of F against Text in match mode Mode; ValueKind (0 parameter of the text
// with the "%" added in SQL, 1 parameter, 2 literal) and HasWildcard tell the parameter
// setter below what the condition uses.
std::string GetDVQueryFilterStringFilter(uint8_t Mode, const std::string& FieldExpr, int32_t Size,
                                         const std::string& ParamName, const std::string& Text, bool AllowWildcards,
                                         TFilterQueryUpperTrim QueryUpperTrim, TFilterParamUpperTrim ParamUpperTrim,
                                         uint8_t& ValueKind, bool& HasWildcard, bool ForceLiteral,
                                         TDBaseType DBaseType = dbtFirebird);
void SetDVQueryFilterStringParameter(vcl::TParams* Params, uint8_t Mode, const std::string& ParamName,
                                     const std::string& Text, uint8_t ValueKind, TFilterParamUpperTrim ParamUpperTrim,
                                     bool HasWildcard);

// A date-time as a number text of the program's number format, with as many digits as it
// takes to read back the same value (the 15 of FloatToStr lose seconds of a time of day).
std::string DVDateTimeToFloatStr(vcl::TDateTime Value);
