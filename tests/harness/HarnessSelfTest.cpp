// The harness itself: a window made here is found and read from outside, a Unix command runs,
// a screenshot lands on disk, and each run has its own prefix.
#include <gtest/gtest.h>
#include "WinHarness.h"

using namespace harness;

TEST(Harness, FindsAndReadsAWindow) {
    HWND w = CreateWindowExW(0, L"STATIC", L"harness probe \u0642\u0641\u0644", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                             10, 20, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(findTopLevel(L"harness probe \u0642\u0641\u0644", GetCurrentProcessId()), w);
    EXPECT_EQ(findTopLevel(L"harness probe", GetCurrentProcessId()), nullptr);
    RECT r = windowRect(w);
    EXPECT_EQ(r.right - r.left, 300);
    DestroyWindow(w);
}

TEST(Harness, RunsUnixCommandsAndTakesScreenshots) {
    std::string run = envA("SITE_RUN_DIR");
    ASSERT_FALSE(run.empty());
    ASSERT_TRUE(runUnix("echo ok > '" + run + "/unix.txt'"));
    EXPECT_NE(GetFileAttributesW((unixToWindowsPath(run) + L"\\unix.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(screenshot(run + "/shot.png"));
    EXPECT_NE(GetFileAttributesW((unixToWindowsPath(run) + L"\\shot.png").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Harness, WaitForTimesOutOnAFalseCondition) {
    DWORD t0 = GetTickCount();
    EXPECT_FALSE(waitFor([] { return false; }, 200));
    EXPECT_GE(GetTickCount() - t0, 200u);
    EXPECT_TRUE(waitFor([] { return true; }, 200));
}
