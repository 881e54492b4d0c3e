// The installer's resources as built into UsbDriverSetup.exe: the dialog templates, the About
// string, the icon and the version block, read from the executable as data.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExpectedTexts.h"
#include "InstallerRun.h"

using namespace usbtest;

namespace {

// The executable loaded as data for the duration of a test.
class ExeData {
public:
    ExeData() : module_(LoadLibraryExW(installerExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~ExeData() {
        if (module_) FreeLibrary(module_);
    }
    HMODULE get() const { return module_; }
    std::vector<BYTE> resource(LPCWSTR id, LPCWSTR type) const {
        std::vector<BYTE> bytes;
        if (HRSRC r = FindResourceW(module_, id, type)) {
            auto* p = static_cast<const BYTE*>(LockResource(LoadResource(module_, r)));
            if (p) bytes.assign(p, p + SizeofResource(module_, r));
        }
        return bytes;
    }

private:
    HMODULE module_;
};

struct Item {
    DWORD exStyle, style;
    short x, y, cx, cy;
    DWORD id;
    std::wstring cls;  // class name, or "#n" for a predefined class ordinal
    std::wstring text;
};

struct Dialog {
    DWORD exStyle = 0, style = 0;
    short cx = 0, cy = 0;
    std::wstring caption, font;
    WORD pointSize = 0, weight = 0;
    BYTE italic = 0, charset = 0;
    std::vector<Item> items;
};

// Reads an extended dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items).
class TemplateReader {
public:
    explicit TemplateReader(const std::vector<BYTE>& b) : b_(b) {}
    bool read(Dialog& d) {
        if (word() != 1 || word() != 0xFFFF) return false;
        dword();  // help id
        d.exStyle = dword();
        d.style = dword();
        WORD count = word();
        word(), word();
        d.cx = static_cast<short>(word());
        d.cy = static_cast<short>(word());
        sz();  // menu
        sz();  // class
        d.caption = sz();
        if (d.style & DS_SETFONT) {
            d.pointSize = word();
            d.weight = word();
            d.italic = byte();
            d.charset = byte();
            d.font = sz();
        }
        for (WORD i = 0; i < count && ok_; ++i) {
            align();
            Item it{};
            dword();
            it.exStyle = dword();
            it.style = dword();
            it.x = static_cast<short>(word());
            it.y = static_cast<short>(word());
            it.cx = static_cast<short>(word());
            it.cy = static_cast<short>(word());
            it.id = dword();
            it.cls = sz();
            it.text = sz();
            pos_ += word();  // creation data
            d.items.push_back(it);
        }
        return ok_;
    }

private:
    BYTE byte() {
        if (pos_ + 1 > b_.size()) return ok_ = false, 0;
        return b_[pos_++];
    }
    WORD word() {
        if (pos_ + 2 > b_.size()) return ok_ = false, 0;
        WORD w = static_cast<WORD>(b_[pos_] | (b_[pos_ + 1] << 8));
        pos_ += 2;
        return w;
    }
    DWORD dword() {
        DWORD lo = word();
        return lo | (static_cast<DWORD>(word()) << 16);
    }
    std::wstring sz() {
        WORD first = word();
        if (first == 0xFFFF) return L"#" + std::to_wstring(word());
        std::wstring s;
        for (WORD c = first; c && ok_; c = word()) s += static_cast<wchar_t>(c);
        return s;
    }
    void align() { pos_ = (pos_ + 3) & ~size_t(3); }

    const std::vector<BYTE>& b_;
    size_t pos_ = 0;
    bool ok_ = true;
};

const DWORD kChild = WS_CHILD | WS_VISIBLE;

// A predefined class may be stored by its ordinal or by its name; both mean the same class.
std::wstring className(const std::wstring& stored) {
    if (stored == L"#128") return L"Button";
    if (stored == L"Static") return L"Static";
    return stored;
}

}  // namespace

TEST(Resources, SetupDialogTemplate) {
    ExeData exe;
    ASSERT_NE(exe.get(), nullptr);
    Dialog d;
    ASSERT_TRUE(TemplateReader(exe.resource(MAKEINTRESOURCEW(102), RT_DIALOG)).read(d));
    EXPECT_EQ(d.style, static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                          DS_SETFONT));
    EXPECT_EQ(d.exStyle, static_cast<DWORD>(WS_EX_TOPMOST | WS_EX_RIGHT | WS_EX_APPWINDOW));
    EXPECT_EQ(d.cx, 316);
    EXPECT_EQ(d.cy, 82);
    EXPECT_EQ(d.caption, L"ZarnDriverInstaller Ver 2.3.0");
    EXPECT_EQ(d.font, L"Tahoma");
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.weight, 400);
    EXPECT_EQ(d.italic, 0);
    EXPECT_EQ(d.charset, 178);

    const Item expectedItems[] = {
        {0, kChild | WS_TABSTOP | BS_PUSHBUTTON, 248, 47, 50, 16, IDCANCEL, L"Button", expected::kExitButton},
        {WS_EX_RIGHT, kChild | WS_GROUP | SS_LEFT, 134, 12, 164, 10, 1000, L"Static",
         L"Ready to install Zarn dongle driver on your system"},
        {WS_EX_RIGHT, kChild | WS_GROUP | SS_LEFT, 48, 28, 250, 9, 1001, L"Static",
         L"Plug Zarn dongle in your USB port . . ."},
        {0, kChild | WS_BORDER, 14, 51, 221, 12, 1002, L"msctls_progress32", L""},
    };
    ASSERT_EQ(d.items.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const Item& want = expectedItems[i];
        const Item& got = d.items[i];
        SCOPED_TRACE(want.id);
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.style, want.style);
        EXPECT_EQ(got.exStyle, want.exStyle);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        EXPECT_EQ(_wcsicmp(className(got.cls).c_str(), want.cls.c_str()), 0) << harness::narrow(got.cls);
        EXPECT_EQ(got.text, want.text);
    }
}

TEST(Resources, AboutDialogTemplate) {
    ExeData exe;
    Dialog d;
    ASSERT_TRUE(TemplateReader(exe.resource(MAKEINTRESOURCEW(100), RT_DIALOG)).read(d));
    EXPECT_EQ(d.style, static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
    EXPECT_EQ(d.cx, 235);
    EXPECT_EQ(d.cy, 55);
    EXPECT_EQ(d.caption, L"About UsbDriverSetup");
    EXPECT_EQ(d.font, L"MS Shell Dlg");
    EXPECT_EQ(d.pointSize, 8);
    bool version = false, ok = false;
    for (const Item& it : d.items) {
        if (it.text == L"UsbDriverSetup Version 1.0") {
            version = true;
            EXPECT_TRUE(it.style & SS_NOPREFIX);
            EXPECT_EQ(it.x, 40);
            EXPECT_EQ(it.y, 10);
            EXPECT_EQ(it.cx, 119);
            EXPECT_EQ(it.cy, 8);
        }
        if (it.id == IDOK) {
            ok = true;
            EXPECT_EQ(it.text, L"OK");
            EXPECT_TRUE(it.style & BS_DEFPUSHBUTTON);
            EXPECT_EQ(it.x, 178);
            EXPECT_EQ(it.y, 7);
            EXPECT_EQ(it.cx, 50);
            EXPECT_EQ(it.cy, 16);
        }
    }
    EXPECT_TRUE(version);
    EXPECT_TRUE(ok);
}

TEST(Resources, AboutStringIconAndNoManifest) {
    ExeData exe;
    wchar_t about[64] = {};
    EXPECT_GT(LoadStringW(exe.get(), 101, about, 64), 0);
    EXPECT_STREQ(about, L"&About UsbDriverSetup...");
    // One icon image, 32 x 32 with 256 colours (8 bits per pixel).
    std::vector<BYTE> group = exe.resource(MAKEINTRESOURCEW(146), RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u + 14u);
    EXPECT_EQ(group[4] | (group[5] << 8), 1);
    EXPECT_EQ(group[6], 32);
    EXPECT_EQ(group[7], 32);
    EXPECT_EQ(group[12] | (group[13] << 8), 8);
    EXPECT_TRUE(exe.resource(MAKEINTRESOURCEW(1), RT_MANIFEST).empty());
}

TEST(Resources, VersionBlock) {
    const std::wstring exe = installerExe();
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020005u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &len));
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1252);
    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"FileVersion", L"2.5"},
        {L"ProductVersion", L"1.0.0.1"},
        {L"FileDescription", L"Zarn Driver Installer 2.5"},
        {L"ProductName", L"Zarn Driver Installer 2.5"},
        {L"InternalName", L"UsbDriverSetup.exe"},
        {L"OriginalFilename", L"UsbDriverSetup.exe"},
    };
    for (const auto& [name, value] : strings) {
        wchar_t* text = nullptr;
        std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
        ASSERT_TRUE(VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &len))
            << harness::narrow(name);
        EXPECT_STREQ(text, value);
    }
}
