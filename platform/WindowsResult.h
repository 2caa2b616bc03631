#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace platform
{
// Windows result codes, with the values the Win32 headers give them, for code that reports
// failures the way the Windows file layer did. Negative as 32-bit signed values.
using HResult = int32_t;

constexpr HResult S_OK = 0;
constexpr HResult E_FAIL = static_cast<HResult> (0x80004005u);
constexpr HResult E_ACCESSDENIED = static_cast<HResult> (0x80070005u);

// Code -1 means "end of file reached while reading" in the file layer's records.
constexpr HResult endOfFileResult = -1;

// A result record: 32-bit code (0 success, -1 end of file, otherwise an error code) and a text.
struct Result
{
    HResult code = S_OK;
    std::string message;

    Result() = default;
    Result (HResult c, std::string text = {}) : code (c), message (std::move (text)) {}

    bool ok() const noexcept { return code == S_OK; }
};
} // namespace platform
