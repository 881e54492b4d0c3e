#include "GlyphButton.h"

#include <commctrl.h>

#include <memory>
#include <string>
#include <type_traits>

namespace {

constexpr COLORREF kTransparent = RGB(255, 0, 255);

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

TGlyphButton::TGlyphButton(TWinControl* parent) : TBitBtn(parent) {}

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

void TGlyphButton::DrawPicture(HDC dc, int x, int y, bool disabled) const {
    // A second image is the disabled picture; with one, the system greys it.
    if (disabled && count_ > 1)
        ImageList_Draw(images_.get(), 1, dc, x, y, ILD_TRANSPARENT);
    else if (disabled)
        ImageList_DrawEx(images_.get(), 0, dc, x, y, 0, 0, CLR_NONE, GetSysColor(COLOR_BTNFACE),
                         ILD_TRANSPARENT | ILD_BLEND50);
    else
        ImageList_Draw(images_.get(), 0, dc, x, y, ILD_TRANSPARENT);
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
