/*
 * Turns identifiers written as text into 16-byte values while compiling, and lists those that the
 * host and the plug-in use to name classes and interfaces. The helpers read hexadecimal digits,
 * uidFromText checks the punctuation and puts the fields together, and the constants below are its
 * results. Each source file that includes them gets its own copies, so compare identifiers by
 * value, not by address.
 */
#pragma once

#include "aax_sdk/interfaces/ACFBase.h"

namespace ACF
{
namespace detail
{
// Reaching the throw during constant evaluation is a compile error, so a mistyped digit in a
// constant below stops the build. In a call evaluated at run time it would be an ordinary
// exception.
constexpr uint32_t hexDigit (char c)
{
    return (c >= '0' && c <= '9')   ? uint32_t (c - '0')
           : (c >= 'A' && c <= 'F') ? uint32_t (c - 'A' + 10)
           : (c >= 'a' && c <= 'f') ? uint32_t (c - 'a' + 10)
                                    : throw "not a hexadecimal digit";
}

// Eight digits fill the 32-bit result; with more, the first ones would be shifted out.
constexpr uint32_t hexField (const char* text, int start, int digits)
{
    uint32_t v = 0;
    // Each digit moves the earlier ones up four bits: "7FD0" gives 0x7, 0x7F, 0x7FD and then
    // 0x7FD0.
    for (int i = 0; i < digits; ++i)
        v = (v << 4) | hexDigit (text[start + i]);
    return v;
}
} // namespace detail

// An identifier from its registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", at compile time.
constexpr acfUID uidFromText (const char (&t)[39])
{
    // The parameter type already fixes the length at 38 characters and the closing zero, so these
    // indexes are in range. Digits are checked later, by hexDigit.
    if (t[0] != '{' || t[9] != '-' || t[14] != '-' || t[19] != '-' || t[24] != '-' || t[37] != '}')
        throw "not an identifier in registry form";

    // The first three fields are numbers, stored in the machine's byte order, while the last eight
    // bytes keep the order of the text. The pairs jump from 22 to 25 to step over the dash at 24.
    // The casts are required, since braces reject narrowing from uint32_t.
    return { detail::hexField (t, 1, 8),
             uint16_t (detail::hexField (t, 10, 4)),
             uint16_t (detail::hexField (t, 15, 4)),
             { uint8_t (detail::hexField (t, 20, 2)), uint8_t (detail::hexField (t, 22, 2)), uint8_t (detail::hexField (t, 25, 2)),
               uint8_t (detail::hexField (t, 27, 2)), uint8_t (detail::hexField (t, 29, 2)), uint8_t (detail::hexField (t, 31, 2)),
               uint8_t (detail::hexField (t, 33, 2)), uint8_t (detail::hexField (t, 35, 2)) } };
}
} // namespace ACF

// Class and interface identifiers of the host objects and of the plug-in's own objects.
namespace AAX::Ids
{
using ACF::uidFromText;

// Component layer
constexpr acfIID baseUnknown = uidFromText ("{00000000-0000-0000-C000-000000000046}");
constexpr acfIID objectFactory = uidFromText ("{382B6A96-7FD0-11D6-BCFE-00306542A024}");
constexpr acfIID pluginDefinition = uidFromText ("{00EEF015-7FD0-11D6-8485-00306542A024}");

// Description
constexpr acfCLSID collectionClass = uidFromText ("{89882C2D-77BC-42EF-707B-7981B7BD0CCA}");
constexpr acfIID collectionV1 = uidFromText ("{96D42C2D-EBBC-41DF-B1AB-9991A2EE0CCA}");
constexpr acfIID descriptionHostV1 = uidFromText ("{E5BC71DF-4C1F-4CC4-814A-5A7DD0E70EF5}");
constexpr acfIID hostDefinition = uidFromText ("{E51741F1-7FCF-11D6-AAC3-00306542A024}");
constexpr acfIID featureInfoV1 = uidFromText ("{24545609-A7C4-44D4-ABB8-CF13EA9D0BDF}");
constexpr acfUID describedFeature = uidFromText ("{729DD3E6-D3DC-484C-9169-F064A012601D}");
// acfCLSID and acfIID are aliases of one type, so the compiler does not notice when a class
// identifier is passed where an interface identifier belongs.
constexpr acfCLSID effectDescriptorClass = uidFromText ("{89872C2D-75BC-423F-401B-F9A1BAAD0CCA}");
constexpr acfIID effectDescriptorV1 = uidFromText ("{96D42C2D-EBBC-41EF-D1CB-499442E40FDA}");
// Each version has an identifier of its own; changing an existing one would make queries for it
// fail.
constexpr acfIID effectDescriptorV2 = uidFromText ("{41ECCC52-416B-4072-84BD-40B05210A74C}");
constexpr acfCLSID componentDescriptorClass = uidFromText ("{94872C3D-95BC-413D-D0DB-D9B12AAD0CCA}");
constexpr acfIID componentDescriptorV1 = uidFromText ("{96E42C2D-E2BC-51EF-61C7-48994AEB0CDA}");
constexpr acfIID componentDescriptorV2 = uidFromText ("{1895259E-AAA9-4F0F-A985-149837B76F89}");
constexpr acfIID componentDescriptorV3 = uidFromText ("{979CFCD4-2BCB-43AE-9CD0-2D0ECD2ADCD5}");
constexpr acfCLSID propertyMapClass = uidFromText ("{A587AD3D-D53C-4ADC-D0DD-D9D12DDDDCDA}");
constexpr acfIID propertyMapV1 = uidFromText ("{96EE2C2D-EECC-5EFF-E2D7-E849E3E2EEEE}");
constexpr acfIID propertyMapV2 = uidFromText ("{7177DF80-7C9C-11E2-B92A-0800200C9A66}");
constexpr acfIID propertyMapV3 = uidFromText ("{6D4AB208-D34B-4368-B4F1-58BC243F45C9}");

// Run time
constexpr acfCLSID hostServicesClass = uidFromText ("{88882C2D-EBBC-42EF-C0AB-8981B0BD0CCA}");
// Shares its first eight bytes with effectDescriptorV1, so a comparison has to cover all sixteen.
constexpr acfIID hostServicesV1 = uidFromText ("{96D42C2D-EBBC-41EF-B0AB-9991A0ED0CCA}");
constexpr acfIID hostServicesV2 = uidFromText ("{A207EE9E-B442-11E4-A71E-12E3F512A338}");
constexpr acfIID hostServicesV3 = uidFromText ("{12BEA399-9A4F-4353-8098-3916FA71898D}");
constexpr acfIID controllerV1 = uidFromText ("{9D5E3E3D-52DC-5EFB-2018-DE1DE2E63F4E}");
constexpr acfIID controllerV2 = uidFromText ("{4C59AA0E-D7C0-4205-8B6C-32468D42D202}");
constexpr acfIID controllerV3 = uidFromText ("{DD6F168C-DA86-44F8-B864-D6CD221926E7}");
constexpr acfIID pageTableControllerV1 = uidFromText ("{2E9D35FB-BACC-4B2C-B5D7-C6E851F569BD}");
constexpr acfIID pageTableControllerV2 = uidFromText ("{06C6B83E-9D87-4938-8A38-F8E45B10A24A}");
constexpr acfCLSID pageTableClass = uidFromText ("{DBC22879-A24E-4AC6-9721-938B72D8E81B}");
constexpr acfIID pageTableV1 = uidFromText ("{33C9E5BE-1CE3-4085-91A7-09D6F8EE4B64}");
constexpr acfIID pageTableV2 = uidFromText ("{D0F25D1B-9C5B-4D2E-8F1F-45BC934732F7}");
constexpr acfIID transportV1 = uidFromText ("{5CEE4EF4-6337-4359-B63B-FE58DC36543A}");
constexpr acfIID transportV2 = uidFromText ("{203CBD9F-982C-4FE6-A827-07480257AEC3}");
constexpr acfIID automationDelegateV1 = uidFromText ("{9D5E3D3D-42DC-5EFA-2217-EEE2E8E53E2E}");
constexpr acfIID viewContainerV1 = uidFromText ("{22DA0BBC-D550-4D5E-8CC6-734483B8837F}");
constexpr acfIID viewContainerV2 = uidFromText ("{9143A0BE-7A79-4D02-AE25-AADBA76A50B2}");

// The plug-in's own objects (the effect-parameters object answers all four)
constexpr acfIID effectParameters1 = uidFromText ("{964E333D-334C-533F-C2C7-3834C3C23E3E}");
constexpr acfIID effectParameters2 = uidFromText ("{F1F47D06-308F-4CC5-9C7C-50A83F8AB813}");
constexpr acfIID effectParameters3 = uidFromText ("{D2540E9D-9163-42BB-A6FD-81E10EA32498}");
constexpr acfIID effectParameters4 = uidFromText ("{2E485536-31A3-4697-9C16-E59BF6B28A41}");
constexpr acfIID effectGui = uidFromText ("{964E323D-424C-5E1A-2227-282423222E1E}");
} // namespace AAX::Ids
