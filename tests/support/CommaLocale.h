#pragma once

#include <locale>
#include <string>

namespace testsupport
{
// While it lives, the process's LC_NUMERIC is a locale whose decimal point is a comma
// (de_DE.UTF-8), as a host sets it to its user's locale: what the C library writes and reads then
// has commas. The C++ global locale gets a comma decimal point too (a host may set that one alone):
// what reads the global locale, as a stream or a formatter asked for the locale's form, writes commas. The locale is the one the build makes for the tests (tests/support/MakeTestLocale.cmake),
// else the machine's own. A test asserts isActive() first, with `missing` as its message: a
// machine without the locale fails the test, saying what to install, instead of passing it unchecked.
class CommaLocale
{
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale (const CommaLocale&) = delete;
    CommaLocale& operator= (const CommaLocale&) = delete;

    bool isActive() const noexcept { return active; }
    static const char* const missing;

private:
    std::string previous;
    std::locale previousGlobal;
    bool active = false;
};
} // namespace testsupport
