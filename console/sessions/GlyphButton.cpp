#include "GlyphButton.h"

#include <commctrl.h>

#include <memory>
#include <string>
#include <type_traits>

namespace {

constexpr COLORREF kTransparent = RGB(255, 0, 255);
constexpr int kGlyphSpacing = 4;

using TPenHandle = std::unique_ptr<std::remove_pointer_t<HPEN>, TGdiObjectDeleter>;

// A memory DC compatible with the screen, with the screen DC it was made from.
struct TMemoryDC {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ~TMemoryDC() {
        if (dc) DeleteDC(dc);
        if (screen) ReleaseDC(nullptr, screen);
    }
};

// Selects an object into a DC for the lifetime of the guard.
struct TSelected {
    HDC dc;
    HGDIOBJ old;
    TSelected(HDC d, HGDIOBJ object) : dc(d), old(SelectObject(d, object)) {}
    ~TSelected() { SelectObject(dc, old); }
};

}  // namespace

TGlyphButton::TGlyphButton(TWinControl* parent) : TButton(parent, OwnerDrawn{}, WS_TABSTOP) {}

void TGlyphButton::SetGlyph(int size, int imageCount, const std::function<void(HDC, int, int)>& draw) {
    images_.reset(ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, imageCount, 0));
    size_ = size;
    count_ = 0;
    if (!images_) return;
    TMemoryDC mem;
    if (!mem.dc) return;
    for (int i = 0; i < imageCount; ++i) {
        TBitmapHandle bitmap(CreateCompatibleBitmap(mem.screen, size, size));
        {
            TSelected selected(mem.dc, bitmap.get());
            RECT r{0, 0, size, size};
            TBrushHandle key(CreateSolidBrush(kTransparent));
            FillRect(mem.dc, &r, key.get());
            draw(mem.dc, size, i);
        }
        if (ImageList_AddMasked(images_.get(), bitmap.get(), kTransparent) >= 0) ++count_;
    }
    Invalidate();
}

bool TGlyphButton::DrawItem(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));

    const std::wstring caption = Text();
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(Handle(), WM_GETFONT, 0, 0)));
    SIZE extent{};
    if (!caption.empty())
        GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
    const int glyph = count_ > 0 ? size_ : 0;
    const int gap = (glyph && !caption.empty()) ? kGlyphSpacing : 0;
    const int offset = pushed ? 1 : 0;
    // Right to left: the picture at the right of the caption, the pair centred.
    const int left = r.left + (r.right - r.left - (glyph + gap + extent.cx)) / 2 + offset;
    if (!caption.empty()) {
        RECT text{left, r.top + offset, left + extent.cx, r.bottom + offset};
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_RTLREADING | DT_NOPREFIX);
    }
    if (glyph) {
        const int x = left + extent.cx + gap;
        const int y = r.top + (r.bottom - r.top - size_) / 2 + offset;
        // A second image is the disabled picture; with one, the system greys it.
        if (disabled && count_ > 1)
            ImageList_Draw(images_.get(), 1, dc, x, y, ILD_TRANSPARENT);
        else if (disabled)
            ImageList_DrawEx(images_.get(), 0, dc, x, y, 0, 0, CLR_NONE, GetSysColor(COLOR_BTNFACE),
                             ILD_TRANSPARENT | ILD_BLEND50);
        else
            ImageList_Draw(images_.get(), 0, dc, x, y, ILD_TRANSPARENT);
    }
    SelectObject(dc, oldFont);
    if (item.itemState & ODS_FOCUS) {
        RECT focus = item.rcItem;
        InflateRect(&focus, -4, -4);
        DrawFocusRect(dc, &focus);
    }
    return true;
}

void DrawDeleteGlyph(HDC dc, int size, int /*image*/) {
    TPenHandle pen(CreatePen(PS_SOLID, 3, RGB(200, 0, 0)));
    TSelected selected(dc, pen.get());
    MoveToEx(dc, 3, 3, nullptr);
    LineTo(dc, size - 3, size - 3);
    MoveToEx(dc, size - 4, 3, nullptr);
    LineTo(dc, 2, size - 3);
}

void DrawCancelGlyph(HDC dc, int size, int image) {
    const COLORREF colour = image == 0 ? RGB(0, 120, 0) : GetSysColor(COLOR_GRAYTEXT);
    {
        TPenHandle pen(CreatePen(PS_SOLID, 2, colour));
        TSelected selectedPen(dc, pen.get());
        TSelected selectedBrush(dc, GetStockObject(NULL_BRUSH));
        // A half circle from the top that turns back to the left, the arrow head at its end.
        Arc(dc, 3, 3, size - 2, size - 3, size / 2, 3, size / 2, size - 3);
        MoveToEx(dc, size / 2, size - 4, nullptr);
        LineTo(dc, 4, size - 4);
    }
    TBrushHandle fill(CreateSolidBrush(colour));
    TPenHandle edge(CreatePen(PS_SOLID, 1, colour));
    TSelected selectedBrush(dc, fill.get());
    TSelected selectedPen(dc, edge.get());
    POINT head[3] = {{2, size - 4}, {7, size - 8}, {7, size}};
    Polygon(dc, head, 3);
}
