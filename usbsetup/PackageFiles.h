// The driver package that the installer carries as resources and writes to the root of drive C:.
#pragma once
#include <windows.h>

#include <string>

inline constexpr wchar_t kPackageInfPath[] = L"C:\\Zarn.inf";
inline constexpr wchar_t kPackageSysPath[] = L"C:\\Zarn.sys";
inline constexpr wchar_t kPackageInfType[] = L"ZarnInf";
inline constexpr wchar_t kPackageSysType[] = L"ZarnSys";

// Writes resource 140 to C:\Zarn.inf, then resource 141 to C:\Zarn.sys, each replacing what was
// there. Failures are not reported: the installation then falls back to the INF beside the program.
void WritePackageFiles(HMODULE module);

// Deletes C:\Zarn.inf, then C:\Zarn.sys; files that are gone or locked are left as they are.
void RemovePackageFiles();

// Writes one resource of module to path; true when every byte was written.
bool WriteResourceFile(HMODULE module, int id, const wchar_t* type, const wchar_t* path);

// Folder of the running executable, without a trailing backslash (paths up to 255 characters).
std::wstring ProgramFolderW();
std::string ProgramFolderA();
