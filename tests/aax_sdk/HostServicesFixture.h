#pragma once

#include "aax_sdk/interfaces/AAXHostServicesGlobal.h"
#include "FakeAcfHost.h"

#include <gtest/gtest.h>

// A fake host whose diagnostics services the library's global is started on; the global is
// cleared again before the host goes away.
class HostServicesTest : public ::testing::Test
{
protected:
    void startServices()
    {
        host.registerHostServices();
        AAXHostServicesGlobal::set (host.identity());
    }

    void TearDown() override { AAXHostServicesGlobal::set (nullptr); }

    // Texts of the traces that reached the host, each as {priority, text}.
    std::vector<std::vector<std::string>> traces() const
    {
        std::vector<std::vector<std::string>> found;
        for (auto& c : host.callsOf ("host services v1", fakeacf::position::servicesTrace))
            found.push_back (c.args);
        return found;
    }

    fakeacf::FakeHost host;
};
