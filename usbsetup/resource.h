// Resource and control ids of the installer.
#pragma once

#define IDD_ABOUT 100
#define IDS_ABOUT 101
#define IDD_SETUP 102
#define IDR_ZARNINF 140
#define IDR_ZARNSYS 141
#define IDI_APP 146

#define IDC_HEADLINE 1000
#define IDC_PROMPT 1001
#define IDC_PROGRESS 1002

#define IDM_ABOUT 0x0010
#define ID_HELP 0xE146
