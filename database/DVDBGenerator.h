// Generators: the next value of a named database sequence, a look at the value the next draw
// gives, and setting it. Keys and running numbers are unique across workstations because the
// database draws them, never the program.
#pragma once

#include "database/DVDBProvider.h"
#include "platform/vcl/System.h"

#include <cstdint>
#include <memory>
#include <string>

class IDVDBGenerator : public virtual vcl::IInterface {
public:
    // The value the next NextID gives, for display only: another workstation may draw it
    // first, so it is never a key or a number to use.
    virtual int32_t FreezeID() = 0;
    virtual std::string GetName() const = 0;
    virtual int32_t NextID() = 0;
    virtual TDVDBProvider* GetProvider() const = 0;
    // Upper case; EArgumentException for a name that is no plain identifier.
    virtual void SetName(const std::string& Value) = 0;
    // The next NextID gives `Value`.
    virtual void SetValue(int32_t Value) = 0;
    virtual void SetProvider(TDVDBProvider* Value) = 0;
};

class TDVDBGenerator : public TDVInterfacedObject, public IDVDBGenerator {
public:
    int32_t FreezeID() override;
    std::string GetName() const override { return FName; }
    int32_t NextID() override;
    TDVDBProvider* GetProvider() const override { return FProvider; }
    void SetName(const std::string& Value) override;
    void SetValue(int32_t Value) override;
    void SetProvider(TDVDBProvider* Value) override;

private:
    TDVDBProvider& CheckProvider() const;
    // Opens the kept statement (made and prepared on first use) and reads its first column.
    int64_t ReadFirst(std::unique_ptr<TDVDBQuery>& Query, const std::string& SQL);

    std::string FName;
    TDVDBProvider* FProvider = nullptr;
    std::unique_ptr<TDVDBQuery> FNextQuery;
    std::unique_ptr<TDVDBQuery> FFreezeQuery;
};

vcl::IPtr<IDVDBGenerator> GetDVDBGenerator(TDVDBProvider* Provider, const std::string& Name);
