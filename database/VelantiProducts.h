// The maker's products and product versions.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Sizes the four product tables; valid indexes are 0 to 6.
constexpr int32_t ProductCount = 7; // 0 is no product

// By product number 0 to 6.
extern const std::array<const char*, ProductCount> ProductDisplayNames;
extern const std::array<const char*, ProductCount> ProductFolderNames;
extern const std::array<const char*, ProductCount> ProductProgramFiles;
extern const std::array<const char*, ProductCount> ProductCodes;

// The values serve both as indexes into ProduktVersionInfos and as bit numbers in
// TProduktVersionen, so inserting one shifts all that follow and the table must change with it.
enum TProduktVersion : uint8_t {
    pvIgnore,
    pvBL, pvBL30, pvBL35, pvBL40, pvBL50,
    pvVZ, pvVZ80, pvVZ85, pvVZ90, pvVZ100, pvVZ110,
    pvKW, pvKW30, pvKW35, pvKW40, pvKW50,
    pvKX, pvKX30, pvKX35, pvKX40, pvKX50,
    pvLV, pvLV80, pvLV85, pvLV90, pvLV100,
    pvNB, pvNB10,
};
// Must equal the number of enum values and may not pass 32, the number of bits in a set.
constexpr int32_t ProduktVersionCount = 29;

// The product and version of each product version.
struct TProduktVersionInfo {
    // Index into the product tables, 0 for pvIgnore.
    uint8_t Product;
    int32_t Major;
    int32_t Minor;
};
extern const std::array<TProduktVersionInfo, ProduktVersionCount> ProduktVersionInfos;

// A set of product versions.
class TProduktVersionen {
public:
    constexpr TProduktVersionen() = default;
    constexpr TProduktVersionen(std::initializer_list<TProduktVersion> Versions) {
        // Naming a version twice has no further effect.
        for (TProduktVersion v : Versions)
            FBits |= uint32_t(1) << v;
    }
    // pvBL30 has the value 2, so its test looks at the bit worth 4.
    constexpr bool Contains(TProduktVersion V) const { return (FBits >> V) & 1u; }
    constexpr void Include(TProduktVersion V) { FBits |= uint32_t(1) << V; }
    constexpr void Exclude(TProduktVersion V) { FBits &= ~(uint32_t(1) << V); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr bool operator==(const TProduktVersionen&) const = default;

private:
    // One bit for each version. pvIgnore occupies bit 0, so a set holding only that is not Empty.
    uint32_t FBits = 0;
};
