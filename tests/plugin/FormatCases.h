#pragma once

// One body for a case a host runs alike in each plug-in format, registered once per format under
// the name the case has in that format (PluginThreads.Vst2..., PluginThreads.Vst3...), so that the
// names CTest runs and filters by stay those of the formats' own cases.

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace formatcases
{
// A case's name in one format, and what its body needs of that format.
template <typename Format>
struct Row
{
    const char* name;
    Format format;
};

// Registers body (row.format) as <suite>.<row.name> for each row, in their order; call it while
// the tests are being registered (a namespace-scope initialiser).
template <typename Format>
bool registerCase (const char* suite, void (*body) (const Format&), std::initializer_list<Row<Format>> rows, const char* file, int line)
{
    class Case final : public ::testing::Test
    {
    public:
        Case (void (*b) (const Format&), Format f) : body (b), format (std::move (f)) {}
        void TestBody() override { body (format); }

    private:
        void (*body) (const Format&);
        Format format;
    };

    for (const auto& row : rows)
        ::testing::RegisterTest (suite, row.name, nullptr, nullptr, file, line,
                                 [body, format = row.format]() -> ::testing::Test* { return new Case (body, format); });
    return true;
}
} // namespace formatcases
