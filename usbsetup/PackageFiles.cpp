#include "PackageFiles.h"

#include <shlwapi.h>

#include "Handles.h"
#include "resource.h"

bool WriteResourceFile(HMODULE module, int id, const wchar_t* type, const wchar_t* path) {
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!info) return false;
    HGLOBAL loaded = LoadResource(module, info);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    DWORD size = SizeofResource(module, info);
    if (!bytes) return false;
    // The root of drive C: lets other accounts create files. A file already there is removed and
    // the package written as a new file of this process: truncating it would keep the owner and
    // access rights of whoever planted it, who could then change the driver before it is installed.
    DeleteFileW(path);
    FileHandle file(
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    DWORD written = 0;
    return WriteFile(file.get(), bytes, size, &written, nullptr) && written == size;
}

void WritePackageFiles(HMODULE module) {
    WriteResourceFile(module, IDR_ZARNINF, kPackageInfType, kPackageInfPath);
    WriteResourceFile(module, IDR_ZARNSYS, kPackageSysType, kPackageSysPath);
}

void RemovePackageFiles() {
    DeleteFileW(kPackageInfPath);
    DeleteFileW(kPackageSysPath);
}

std::wstring ProgramFolderW() {
    wchar_t path[256] = {};
    GetModuleFileNameW(nullptr, path, 255);
    PathRemoveFileSpecW(path);
    return path;
}

std::string ProgramFolderA() {
    char path[256] = {};
    GetModuleFileNameA(nullptr, path, 255);
    PathRemoveFileSpecA(path);
    return path;
}
