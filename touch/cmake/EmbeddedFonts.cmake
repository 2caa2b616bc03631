# The touch library carries its three font families as data, so the editor draws the same on
# every machine. Roboto and Liberation Sans come from Debian packages (setup.sh installs them);
# Titillium Web is not packaged by Debian and comes from a pinned npm package, fetched once into
# a cache outside the clone and checked against the sums recorded here.

set(ORRINVALE_ROBOTO_DIR /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF CACHE PATH
    "Roboto TrueType faces (Debian: fonts-roboto-unhinted)")
set(ORRINVALE_LIBERATION_DIR /usr/share/fonts/truetype/liberation2 CACHE PATH
    "Liberation Sans TrueType faces (Debian: fonts-liberation2)")

# Beside the compiler cache of tools/build-env.sh, so that every clone on the machine shares it.
if(DEFINED ENV{CCACHE_DIR})
    get_filename_component(_fontCacheDefault "$ENV{CCACHE_DIR}/../orrinvale-fonts" ABSOLUTE)
else()
    set(_fontCacheDefault /var/cache/orrinvale-fonts)
endif()
set(ORRINVALE_FONT_CACHE "${_fontCacheDefault}" CACHE PATH "Where fetched font packages are kept")

set(_titilliumPackage "@expo-google-fonts/titillium-web@0.4.1")
# Style index order of the touch fonts: Black, Bold, BoldItalic, Italic, Light, LightItalic,
# Regular, SemiBold, SemiBoldItalic, Thin, ThinItalic. The package's lightest weight is
# ExtraLight, which stands in for Thin.
set(_titilliumFiles
    900Black/TitilliumWeb_900Black.ttf
    700Bold/TitilliumWeb_700Bold.ttf
    700Bold_Italic/TitilliumWeb_700Bold_Italic.ttf
    400Regular_Italic/TitilliumWeb_400Regular_Italic.ttf
    300Light/TitilliumWeb_300Light.ttf
    300Light_Italic/TitilliumWeb_300Light_Italic.ttf
    400Regular/TitilliumWeb_400Regular.ttf
    600SemiBold/TitilliumWeb_600SemiBold.ttf
    600SemiBold_Italic/TitilliumWeb_600SemiBold_Italic.ttf
    200ExtraLight/TitilliumWeb_200ExtraLight.ttf
    200ExtraLight_Italic/TitilliumWeb_200ExtraLight_Italic.ttf)
set(_titilliumSums
    09c98a384ee96f6b4e9cc2206cfb8d74b2bbc1fc337877503bb8f381891ae132
    fe3d6895510631f14e0bff85e487b32be20972364a457e7df4047b58f41559c2
    b0aa4933862f69af4126f2db8d71eb32d72051e2f312f3ab9a9241aa6969daeb
    d2bb5f00f1b7ff1265c88872e37e3859b5a7fc5e9492c3d8a556fc2db571fcce
    10606c76bb84cbc0c6fda46cb9c57ae6da49cae2312245f333a8a46db19b6f46
    885f3206c0c3419400340d3a5de1617f80e16cfaf407ce138227098f46108917
    486e78be7ca7596376418b5120443ee1a359e95488da17f7a88282d82f34d51c
    3a285881faadbb793538867d008dc972ec70a7244099b6ed84bb5691c519be28
    f9a81b17cca11ea77793751ad4d2d4c863bb7b3ccf6d554f8ff39b81d44e6fde
    96db1f9f826461d9132e116f1537edd99cc0121a6148d933646bb8a5f4fb0e7d
    2aef09f80d400021cff9b3b836c41800cf29f40da711dbcd2cd7dc3e7f39d88f)

function(_orrinvale_titillium_ok dir result)
    set(ok TRUE)
    foreach(f sum IN ZIP_LISTS _titilliumFiles _titilliumSums)
        if(NOT EXISTS "${dir}/${f}")
            set(ok FALSE)
            break()
        endif()
        file(SHA256 "${dir}/${f}" actual)
        if(NOT actual STREQUAL sum)
            set(ok FALSE)
            break()
        endif()
    endforeach()
    set(${result} ${ok} PARENT_SCOPE)
endfunction()

function(orrinvale_fetch_titillium outDir)
    set(cache "${ORRINVALE_FONT_CACHE}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory "${cache}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY "${cache}")
        # Not allowed to write beside the compiler cache: keep the fonts in the user's cache.
        set(cache "$ENV{HOME}/.cache/orrinvale-fonts")
    endif()
    set(dir "${cache}/titillium-web-0.4.1")
    _orrinvale_titillium_ok("${dir}/package" ok)
    if(NOT ok)
        find_program(NPM_PROGRAM npm)
        if(NOT NPM_PROGRAM)
            message(FATAL_ERROR "npm is needed once to fetch ${_titilliumPackage} into ${cache}")
        endif()
        file(REMOVE_RECURSE "${dir}")
        file(MAKE_DIRECTORY "${dir}")
        message(STATUS "Fetching ${_titilliumPackage} into ${dir}")
        execute_process(
            COMMAND ${NPM_PROGRAM} pack ${_titilliumPackage} --pack-destination "${dir}"
                    --cache "${cache}/npm-cache" --silent
            WORKING_DIRECTORY "${dir}"
            RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        file(GLOB tarball "${dir}/*.tgz")
        if(NOT rc EQUAL 0 OR NOT tarball)
            message(FATAL_ERROR "Fetching ${_titilliumPackage} failed (${rc}): ${err}")
        endif()
        execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf "${tarball}" WORKING_DIRECTORY "${dir}"
                        RESULT_VARIABLE rc)
        _orrinvale_titillium_ok("${dir}/package" ok)
        if(NOT rc EQUAL 0 OR NOT ok)
            message(FATAL_ERROR "${_titilliumPackage} does not hold the recorded font files")
        endif()
    endif()
    set(${outDir} "${dir}/package" PARENT_SCOPE)
endfunction()

# orrinvale_embed_fonts(<target>): adds one generated source per face to the target.
function(orrinvale_embed_fonts target)
    set(robotoStyles Black Bold BoldItalic Italic Light LightItalic Regular Medium MediumItalic Thin ThinItalic)
    set(inputs)
    set(symbols)
    set(i 0)
    foreach(s IN LISTS robotoStyles)
        list(APPEND inputs "${ORRINVALE_ROBOTO_DIR}/Roboto-${s}.ttf")
        list(APPEND symbols roboto${i})
        math(EXPR i "${i} + 1")
    endforeach()

    orrinvale_fetch_titillium(titilliumDir)
    set(i 0)
    foreach(f IN LISTS _titilliumFiles)
        list(APPEND inputs "${titilliumDir}/${f}")
        list(APPEND symbols titillium${i})
        math(EXPR i "${i} + 1")
    endforeach()

    foreach(s Regular Bold Italic BoldItalic)
        list(APPEND inputs "${ORRINVALE_LIBERATION_DIR}/LiberationSans-${s}.ttf")
        list(APPEND symbols liberationSans${s})
    endforeach()

    set(outDir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
    foreach(in sym IN ZIP_LISTS inputs symbols)
        if(NOT EXISTS "${in}")
            message(FATAL_ERROR "Font face ${in} is missing: install fonts-roboto-unhinted and fonts-liberation2 (./setup.sh)")
        endif()
        set(out "${outDir}/${sym}.cpp")
        add_custom_command(OUTPUT "${out}"
            COMMAND ${CMAKE_COMMAND} -DINPUT=${in} -DOUTPUT=${out} -DSYMBOL=${sym}
                    -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedBinary.cmake
            DEPENDS "${in}" ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedBinary.cmake
            COMMENT "Embedding ${sym}"
            VERBATIM)
        target_sources(${target} PRIVATE "${out}")
    endforeach()
endfunction()
