// One watcher pass over windows that look like those of a device installation.
#include <gtest/gtest.h>

#include "FakeWizard.h"
#include "WizardWatcher.h"

using namespace usbtest;

TEST(WizardWatcher, PressesFinishOnlyInTheNewHardwareWizard) {
    FakeWizard windows({
        {L"Found New Hardware Wizard", {{L"< Back", 0x3023}, {L"Finish", 0x3025}, {L"Finish", 0x0777, true}}},
        {L"Hardware Installation", {{L"Finish", 0x3025}, {L"Continue Anyway", 0x14B7}}},
        {L"Found New Hardware Wizard ", {{L"Finish", 0x3025}}},
        {L"found new hardware wizard", {{L"Finish", 0x3025}}},
        {L"Found New Hardware Wizard", {{L"finish", 0x3025}, {L"Finish ", 0x3026}, {L"&Finish", 0x3027}}},
        // The wizard of a Windows in another language.
        {L"Assistent f\u00fcr das Suchen neuer Hardware", {{L"Fertig stellen", 0x3025}}},
    });
    ASSERT_TRUE(windows.ready());
    WatchWizardWindows();

    // Both Finish buttons of the wizard, the nested one through its own parent.
    std::vector<FakeCommand> pressed = windows.commands(0);
    ASSERT_EQ(pressed.size(), 2u);
    EXPECT_EQ(pressed[0].wParam, static_cast<WPARAM>(MAKEWPARAM(0x3025, BN_CLICKED)));
    EXPECT_EQ(pressed[1].wParam, static_cast<WPARAM>(MAKEWPARAM(0x0777, BN_CLICKED)));
    for (const auto& c : pressed) EXPECT_EQ(c.lParam, 0);
    for (size_t untouched = 1; untouched < 6; ++untouched)
        EXPECT_EQ(windows.pressCount(untouched), 0u) << untouched;
}

TEST(WizardWatcher, CallbacksStopAtANullWindow) {
    EXPECT_FALSE(InspectTopLevelWindow(nullptr, 0));
    EXPECT_FALSE(PressFinishButton(nullptr, 0));
}

TEST(WizardWatcher, APassWithoutWizardTouchesNothing) {
    FakeWizard windows({{L"Hardware Installation", {{L"Finish", 0x3025}}}});
    ASSERT_TRUE(windows.ready());
    WatchWizardWindows();
    EXPECT_EQ(windows.pressCount(0), 0u);
}
