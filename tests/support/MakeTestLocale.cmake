# Makes the tests' comma locale, de_DE.UTF-8, in the folder OUT with localedef from the locale
# sources of Debian's `locales` package. Without them it says so and makes nothing, so that the
# next build tries again; the tests that need the locale then fail saying what is missing.
find_program(LOCALEDEF localedef)
set(locale "${OUT}/de_DE.UTF-8")
if(LOCALEDEF AND EXISTS /usr/share/i18n/locales/de_DE)
    file(MAKE_DIRECTORY "${OUT}")
    # localedef exits 1 for warnings about the sources, having written the locale all the same.
    execute_process(COMMAND "${LOCALEDEF}" -i de_DE -f UTF-8 "${locale}" RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
endif()
if(EXISTS "${locale}/LC_NUMERIC")
    file(TOUCH "${OUT}/made")
else()
    message(WARNING "The tests' comma locale was not made: install the `locales` package "
                    "(tools/install-deps.sh --tests does); the tests of texts in a user's locale fail without it.")
endif()
