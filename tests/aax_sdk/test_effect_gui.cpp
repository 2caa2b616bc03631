/*
 * Tests the editor base class through a subclass that records the steps it is asked to take.
 * Initialising gives the editor the host's services and the effect's parameter object; setting a
 * container then creates the view and reports the parameters once each, and clearing it deletes
 * the view. The recorded steps are compared as whole lists, so a missing, doubled or misplaced
 * step fails a test. The effect from the base fixture must stay alive until the editor is
 * uninitialised.
 */
#include "aax_sdk/interfaces/AAX_CEffectGUI.h"
#include "EffectTestSupport.h"

#include <stdexcept>

using namespace fakeacf;

namespace
{
// Records the subclass steps and the parameters it was told about, in order.
class TestGUI : public AAX_CEffectGUI
{
public:
    std::vector<std::string> steps;
    bool failsToCreate = false;

    AAX_Result ACF_CALL parameterUpdated (AAX_CParamID id) override
    {
        steps.push_back (std::string ("updated ") + id);
        return AAX_SUCCESS;
    }

    void createViewContents() override { steps.push_back ("contents"); }
    void createViewContainer() override
    {
        // Throws before recording anything, so a failed creation leaves no step behind.
        if (failsToCreate)
            throw std::runtime_error ("no editor");
        // The type is part of the step, which shows that the container is already in place when
        // creation runs.
        steps.push_back ("create " + std::to_string (getViewContainerType()));
    }
    void deleteViewContainer() override { steps.push_back ("delete"); }
};

// The host object the editor is initialised with: the instance's context, plus the instance's
// parameter object as the host hands it out.
class InstanceHost : public IACFUnknown
{
public:
    // Both pointers are borrowed, so the context and the parameter object must outlive this host.
    InstanceHost (IACFUnknown* contextIn, IACFUnknown* parametersIn) : context (contextIn), parameters (parametersIn) {}

    ACFRESULT ACF_CALL QueryInterface (const acfIID& iid, void** out) override
    {
        // One id leads to the parameter object and the others to the context, so the editor can
        // find both through a single pointer.
        return iid == AAX::Ids::effectParameters1 ? parameters->QueryInterface (iid, out) : context->QueryInterface (iid, out);
    }

    // Fixed counts, because the fixture's unique_ptr decides the lifetime and releasing must not
    // destroy the object.
    uint32_t ACF_CALL AddRef() override { return 1; }
    uint32_t ACF_CALL Release() override { return 1; }

private:
    IACFUnknown* context;
    IACFUnknown* parameters;
};

class GuiTest : public EffectTest
{
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        gui = new TestGUI();
        // A new editor starts with no references, so this takes the first one, given back in
        // TearDown.
        gui->AddRef();
    }

    void TearDown() override
    {
        // Runs after every test, including those that did not initialise the editor or already
        // ended it, so uninitialize() must bear both. It comes before the base TearDown, while
        // effect and host are still there.
        gui->uninitialize();
        EXPECT_EQ (gui->Release(), 0u);
        EffectTest::TearDown();
    }

    void startBoth()
    {
        ASSERT_EQ (start (
                       [] (TestEffect& e)
                       {
                           // The names are out of alphabetical order on purpose of the comparison:
                           // sorted updates would give Alpha, Mid, Zed.
                           e.add ("Zed");
                           e.add ("Alpha");
                           e.add ("Mid");
                       }),
                   AAX_SUCCESS);
        instance = std::make_unique<InstanceHost> (host.makeContext().asUnknown(), static_cast<AAX_IACFEffectParameters*> (effect));
        ASSERT_EQ (gui->initialize (instance.get()), AAX_SUCCESS);
    }

    TestGUI* gui = nullptr;
    std::unique_ptr<InstanceHost> instance;
};
} // namespace

TEST_F (GuiTest, ClearingWithoutAContainerStillDeletesOnce)
{
    startBoth();
    gui->steps.clear();
    EXPECT_EQ (gui->getViewContainerType(), 0);
    EXPECT_EQ (gui->getViewContainerPointer(), nullptr);
    EXPECT_EQ (gui->setViewContainer (nullptr), AAX_SUCCESS);
    EXPECT_EQ (gui->steps, (std::vector<std::string> { "delete" }));
}

TEST_F (GuiTest, SettingAContainerCreatesThenUpdatesInRegistrationOrder)
{
    startBoth();
    // Initialising builds the contents at once, before there is a container.
    EXPECT_EQ (gui->steps, (std::vector<std::string> { "contents" }));
    auto& container = host.makeViewContainer();
    container.expectedLeftover = 2; // the wrapper keeps both versions' references for good
    gui->steps.clear();
    EXPECT_EQ (gui->setViewContainer (container.asUnknown()), AAX_SUCCESS);
    // Creation comes first, as the updates need a view to show them.
    EXPECT_EQ (gui->steps, (std::vector<std::string> { "create 2", "updated Zed", "updated Alpha", "updated Mid" }));
    EXPECT_EQ (gui->getViewContainerPointer(), static_cast<void*> (&container));

    // A second container replaces the first without a delete; clearing deletes once.
    auto& second = host.makeViewContainer();
    second.expectedLeftover = 2;
    gui->steps.clear();
    gui->setViewContainer (second.asUnknown());
    EXPECT_EQ (gui->steps.front(), "create 2");
    gui->steps.clear();
    // Uninitialising also clears the container, which gives the one delete, and lets go of the
    // parameter object.
    gui->uninitialize();
    EXPECT_EQ (gui->steps, (std::vector<std::string> { "delete" }));
    EXPECT_EQ (gui->getViewContainer(), nullptr);
    EXPECT_EQ (gui->getEffectParameters(), nullptr);
}

// What the editor throws inside the host's call answers failure there, and never reaches the
// host, which ends unless it catches it.
TEST_F (GuiTest, AnExceptionInsideTheHostsCallAnswersFailure)
{
    startBoth();
    auto& container = host.makeViewContainer();
    container.expectedLeftover = 2;
    gui->failsToCreate = true;
    gui->steps.clear();
    EXPECT_EQ (gui->setViewContainer (container.asUnknown()), AAX_ERROR_UNKNOWN_EXCEPTION);
    // An empty list also shows that no parameter updates follow a failed creation.
    EXPECT_TRUE (gui->steps.empty());
}

TEST_F (GuiTest, InitialisingWithoutAHostObjectFails)
{
    EXPECT_EQ (gui->initialize (nullptr), AAX_ERROR_NOT_INITIALIZED);
    EXPECT_TRUE (gui->steps.empty());
    // The controller exists from construction on and does not depend on initialising.
    EXPECT_NE (gui->getController(), nullptr);
}

TEST_F (GuiTest, AnswersOnlyItsOwnInterface)
{
    void* out = nullptr;
    ASSERT_EQ (gui->QueryInterface (AAX::Ids::effectGui, &out), ACF::ok);
    EXPECT_EQ (out, static_cast<AAX_IACFEffectGUI*> (gui));
    EXPECT_EQ (gui->AddRef(), 3u); // ours, the query's, this one
    // Gives back the query's reference and the extra one, leaving the fixture's own for TearDown.
    gui->Release();
    gui->Release();

    // A non-null start value shows that a refused query sets the pointer to null.
    out = reinterpret_cast<void*> (1);
    EXPECT_EQ (gui->QueryInterface (AAX::Ids::effectParameters1, &out), ACF::noInterface);
    EXPECT_EQ (out, nullptr);
}

TEST_F (GuiTest, StepsSitAtTheirPositions)
{
    startBoth();
    gui->steps.clear();
    // Calls through the interface's method table, as a host does, so moving a virtual method fails
    // here. Position 16 reports the parameters again.
    callAt<void> (static_cast<AAX_IACFEffectGUI*> (gui), 16);
    EXPECT_EQ (gui->steps, (std::vector<std::string> { "updated Zed", "updated Alpha", "updated Mid" }));
    EXPECT_EQ ((callAt<int32_t, const char*> (static_cast<AAX_IACFEffectGUI*> (gui), 10, "x")), AAX_SUCCESS);
    EXPECT_EQ ((callAt<int32_t, void*> (static_cast<AAX_IACFEffectGUI*> (gui), 11, nullptr)), AAX_ERROR_NULL_OBJECT);
    gui->steps.clear();
    // Position 15 deletes the view directly, without a container having been set.
    callAt<void> (static_cast<AAX_IACFEffectGUI*> (gui), 15);
    EXPECT_EQ (gui->steps, (std::vector<std::string> { "delete" }));
}
