/*
 * Holds constant tables that are linked by position alone: four are indexed by product number, the
 * last by TProduktVersion. A new entry must go to the same place in each table of its kind.
 */
#include "database/VelantiProducts.h"

const std::array<const char*, ProductCount> ProductDisplayNames{
    "", "Velanti Zentavo", "Velanti Brevalunde", "Velanti Klingelwarte", "Velanti Pendelmo", "Velanti Larvento",
    "Nebulor Zuze"};
// Folders do not identify a product: 2, 3 and 4 share one, as do 1 and 5.
const std::array<const char*, ProductCount> ProductFolderNames{"",           "Zentavo", "Brevalunde", "Brevalunde",
                                                               "Brevalunde", "Zentavo", "NebulorZuze"};
const std::array<const char*, ProductCount> ProductProgramFiles{
    "", "Zentavo.exe", "Brevalunde.exe", "Klingelwarte.exe", "Pendelmo.exe", "larvento.exe", "NebulorDuva.vud"};
const std::array<const char*, ProductCount> ProductCodes{"", "VZ", "BL", "KW", "KX", "LV", "NBR"};

// Rows follow the enum's order, so pvVZ85, value 8, finds {1, 8, 5}.
const std::array<TProduktVersionInfo, ProduktVersionCount> ProduktVersionInfos{{
    {0, 0, 0},
    {2, 0, 0}, {2, 3, 0}, {2, 3, 5}, {2, 4, 0}, {2, 5, 0},
    {1, 0, 0}, {1, 8, 0}, {1, 8, 5}, {1, 9, 0}, {1, 10, 0}, {1, 11, 0},
    {3, 0, 0}, {3, 3, 0}, {3, 3, 5}, {3, 4, 0}, {3, 5, 0},
    {4, 0, 0}, {4, 3, 0}, {4, 3, 5}, {4, 4, 0}, {4, 5, 0},
    {5, 0, 0}, {5, 8, 0}, {5, 8, 5}, {5, 9, 0}, {5, 10, 0},
    {6, 0, 0}, {6, 1, 0},
}};
