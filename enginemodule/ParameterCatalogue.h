#pragma once

#include "enginemodule/DSP.h"

#include <cstdint>

namespace Zel::Y7M
{
// One object of the parameter-type catalogue: every type object the module builds at load.
struct CatalogueEntry
{
    const kzParameterType* type;
    const char* className;
    const char* sharedSet; // the shared set it belongs to, or null for an object of a single module
};

// One parameter-info table, by its reference number.
struct ParameterTable
{
    int32_t number;
    const ParameterInfo* records;
    int32_t count;
};

const CatalogueEntry* getParameterCatalogue (int32_t* count) noexcept;
const ParameterTable* getParameterTables (int32_t* count) noexcept;
// A placeholder record that belongs to no table.
const ParameterInfo& getLoneParameterRecord() noexcept;
} // namespace Zel::Y7M
