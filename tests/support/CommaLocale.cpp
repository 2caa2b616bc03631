/*
 * Gives the C library and C++ streams comma decimals on construction and puts both back on
 * destruction. The C locale is looked up by name and may be absent, which isActive() reports. The
 * C++ one is built from a facet here, so it is set either way.
 */
#include "CommaLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>

namespace testsupport
{
namespace
{
constexpr const char* commaLocale = "de_DE.UTF-8";

bool setCommaLocale (const char* folder)
{
    // LOCPATH is read while a locale is looked up, and only then.
    const char* before = std::getenv ("LOCPATH");
    // A copy, since setenv may invalidate what getenv returned.
    const std::string kept = before != nullptr ? before : "";
    if (folder != nullptr)
        setenv ("LOCPATH", folder, 1);
    const bool set = std::setlocale (LC_NUMERIC, commaLocale) != nullptr;
    if (before != nullptr)
        setenv ("LOCPATH", kept.c_str(), 1);
    else
        unsetenv ("LOCPATH");
    return set && std::strcmp (std::localeconv()->decimal_point, ",") == 0;
}
struct CommaPoint : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: 1234567 is written 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};
} // namespace

const char* const CommaLocale::missing = "no comma locale (de_DE.UTF-8): the build makes it from the `locales` package, "
                                         "which tools/install-deps.sh --tests installs; install it and build again";

CommaLocale::CommaLocale() : previous (std::setlocale (LC_NUMERIC, nullptr))
{
    active = setCommaLocale (ORRINVALE_TEST_LOCALES) || setCommaLocale (nullptr);
    // An unnamed locale: std::locale::global leaves the C locale as it is.
    previousGlobal = std::locale::global (std::locale (std::locale::classic(), new CommaPoint));
}

CommaLocale::~CommaLocale()
{
    // This goes first: for a named locale, global() also calls setlocale for every category, which
    // would overwrite a restored LC_NUMERIC.
    std::locale::global (previousGlobal);
    std::setlocale (LC_NUMERIC, previous.c_str());
}
} // namespace testsupport
