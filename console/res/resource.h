// Resource ids of SiteConsole.exe, shared by the resource script and the code.
#pragma once

#define IDI_MAINICON 1
#define IDI_TRAY_SHOW 101
#define IDI_TRAY_EXIT 102
#define IDI_GLYPH_OK 111
#define IDI_GLYPH_CANCEL 112
#define IDI_GLYPH_USERS 113
#define IDI_GLYPH_LOCK32 114
#define IDI_GLYPH_LOCK64 115
#define IDI_LOCK_INSTALLED 121
#define IDI_LOCK_UNINSTALLED 122
