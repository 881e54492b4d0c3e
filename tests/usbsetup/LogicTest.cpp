// The installer's window-free logic: the INF text of the driver package, device-name matching,
// the prompt's composition and colours, and the wizard texts the watcher acts on.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DeviceName.h"
#include "ExpectedTexts.h"
#include "InstallState.h"
#include "PromptText.h"
#include "WizardTexts.h"

namespace {

std::string readAll(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The INF split at CR LF; fails the test on a line end of any other kind.
std::vector<std::string> infLines() {
    const std::string text = readAll(ZARN_INF_FILE);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "last line without CR LF: " << text.substr(start);
            break;
        }
        std::string line = text.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray line end in: " << line;
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

}  // namespace

TEST(PackageInf, IsAsciiWithCrLfAfterEveryLine) {
    const std::string text = readAll(ZARN_INF_FILE);
    ASSERT_FALSE(text.empty());
    for (unsigned char c : text) EXPECT_TRUE(c < 0x80) << int(c);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_NE(text.substr(text.size() - 4), "\r\n\r\n");
    EXPECT_EQ(infLines().size(), static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
}

TEST(PackageInf, SectionsComeInOrderWithTheirEmptyLines) {
    struct Section {
        const char* header;
        size_t lines;
        size_t emptyAfter;
    };
    const Section order[] = {
        {"[Version]", 4, 1},
        {"[Manufacturer]", 1, 1},
        {"[KestoviaCompanyLtd]", 2, 1},
        {"[PreCopySection]", 1, 1},
        {"[DestinationDirs]", 2, 1},
        {"[Zarn.Dev]", 2, 1},
        {"[Zarn.Dev.NT]", 2, 1},
        {"[Zarn.Dev.NT.Services]", 1, 1},
        {"[Zarn.AddService]", 6, 1},
        {"[Zarn.AddReg]", 4, 2},
        {"[Zarn.Files.Ext]", 1, 1},
        {"[Zarn.Files.Inf]", 1, 2},
        {";---------------------------------------------------------------;", 0, 1},
        {"[Strings]", 5, 0},
    };
    const std::vector<std::string> lines = infLines();
    size_t at = 0;
    for (const auto& s : order) {
        SCOPED_TRACE(s.header);
        ASSERT_LT(at, lines.size());
        EXPECT_EQ(lines[at], s.header);
        ++at;
        for (size_t i = 0; i < s.lines; ++i, ++at) {
            ASSERT_LT(at, lines.size());
            EXPECT_FALSE(lines[at].empty()) << "line " << at + 1;
            EXPECT_NE(lines[at][0], '[') << "line " << at + 1;
        }
        for (size_t i = 0; i < s.emptyAfter; ++i, ++at) {
            ASSERT_LT(at, lines.size());
            EXPECT_EQ(lines[at], "") << "line " << at + 1;
        }
    }
    EXPECT_EQ(at, lines.size());
}

TEST(PackageInf, CarriesTheDevicesValues) {
    const std::vector<std::string> lines = infLines();
    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    const char* expectedLines[] = {
        "Signature=\"$CHICAGO$\"",
        "Class=USB",
        "provider=%MB%",
        "%USB\\VID_03EB&PID_0004.DeviceDesc%=Zarn.Dev, USB\\VID_03EB&PID_0004",
        "%USB\\VID_03EB&PID_0003.DeviceDesc%=Zarn.Dev, USB\\VID_03EB&PID_0003",
        "Zarn.Files.Ext = 10,System32\\Drivers",
        "Addservice = Zarn, 0x00000002, Zarn.AddService",
        "HKLM,\"System\\Currentcontrolset\\Services\\Zarn\\Parameters\",\"MaximumTransferSize\",0x10001,256",
        "HKLM,\"System\\Currentcontrolset\\Services\\Zarn\\Parameters\",\"DebugLevel\",0x10001,2",
        "USB\\VID_03EB&PID_0004.DeviceDesc=\"Zarn Dongle Version 2.0\"",
        "Zarn.SvcDesc=\"Zarn Dongle Version 2.0\"",
    };
    for (const char* line : expectedLines) EXPECT_TRUE(has(line)) << line;
    // The provider is a short name in double quotes.
    auto mb =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("MB=", 0) == 0; });
    ASSERT_NE(mb, lines.end());
    EXPECT_GT(mb->size(), 5u);
    EXPECT_EQ((*mb)[3], '"');
    EXPECT_EQ(mb->back(), '"');
}

TEST(PackageInf, ServiceKeysArePaddedToFifteenCharacters) {
    const std::vector<std::string> lines = infLines();
    auto section = std::find(lines.begin(), lines.end(), "[Zarn.AddService]");
    ASSERT_NE(section, lines.end());
    const char* keys[] = {"DisplayName",  "ServiceType",   "StartType",
                          "ErrorControl", "ServiceBinary", "LoadOrderGroup"};
    for (size_t i = 0; i < 6; ++i) {
        const std::string& line = *(section + 1 + static_cast<long>(i));
        SCOPED_TRACE(line);
        EXPECT_EQ(line.rfind(keys[i], 0), 0u);
        EXPECT_EQ(line.substr(15, 2), "= ");
        EXPECT_EQ(line.find_first_not_of(' ', std::string(keys[i]).size()), 15u);
    }
    EXPECT_EQ(*(section + 2), "ServiceType    = 1                  ; SERVICE_KERNEL_DRIVER");
}

TEST(DeviceName, TargetMatchTable) {
    struct Case {
        std::wstring name;
        bool target;
    };
    const Case cases[] = {
        {L"Zarn Dongle Version 2.0", true},  {L"Zarn Dongle Version 2.0 (COM3)", true},
        {L"Zarn Dongle Version 2.01", true}, {L"zarn dongle version 2.0", false},
        {L"ZARN DONGLE VERSION 2.0", false}, {L"Zarn Dongle Version 2", false},
        {L"Zarn Dongle Version 2.", false},  {L" Zarn Dongle Version 2.0", false},
        {L"<Unknown Device>", false},        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTargetName(c.name.c_str(), c.name.size()), c.target) << c.name.size();
    EXPECT_FALSE(IsTargetName(nullptr, 40));
}

TEST(DeviceName, ComparisonStaysInsideAnUnterminatedName) {
    // A property block without terminator that holds only the first 22 characters.
    const wchar_t block[22] = {'Z', 'a', 'r', 'n', ' ', 'D', 'o', 'n', 'g', 'l', 'e',
                               ' ', 'V', 'e', 'r', 's', 'i', 'o', 'n', ' ', '2', '.'};
    EXPECT_FALSE(IsTargetName(block, 22));
    EXPECT_EQ(sizeof kUnknownDeviceName, 34u / 2u * sizeof(wchar_t));
}

TEST(InstallState, PromptColourTable) {
    struct Case {
        InstallState state;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {Ready, 0x00FF0000}, {Detected, 0x00FF0000}, {Installed, 0x00005A00}, {Failed, 0x000000FF}};
    for (const auto& c : cases) EXPECT_EQ(PromptColour(c.state), c.colour) << c.state;
    EXPECT_EQ(static_cast<int>(Failed), 3);
}

TEST(PromptText, PhrasesJoinIntoTheStoredPrompt) { EXPECT_EQ(ComposePrompt(), expected::kPromptComposed); }

TEST(WizardTexts, OnlyWholeCaseSensitiveTextsMatch) {
    struct Case {
        const wchar_t* text;
        bool title;
        bool finish;
    };
    const Case cases[] = {
        {L"Found New Hardware Wizard", true, false},
        {L"Found New Hardware Wizard ", false, false},
        {L"found new hardware wizard", false, false},
        {L"Found New Hardware", false, false},
        {L"Hardware Installation", false, false},
        {L"Finish", false, true},
        {L"finish", false, false},
        {L"&Finish", false, false},
        {L"Finish ", false, false},
        {L"", false, false},
        {nullptr, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsWizardTitle(c.text), c.title) << (c.text ? "text" : "null");
        EXPECT_EQ(IsFinishButtonText(c.text), c.finish) << (c.text ? "text" : "null");
    }
}
