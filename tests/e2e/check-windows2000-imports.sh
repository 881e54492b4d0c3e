#!/usr/bin/env bash
# The shipped programs must start on Windows 2000: none may import a function that came with a
# later Windows. The list holds what C++ runtimes and thread libraries are known to pull in.
# Usage: check-windows2000-imports.sh OBJDUMP PROGRAM.exe...
set -uo pipefail
objdump=$1; shift
later="AddVectoredExceptionHandler RemoveVectoredExceptionHandler AddVectoredContinueHandler GetTickCount64
InitializeSRWLock AcquireSRWLockExclusive AcquireSRWLockShared ReleaseSRWLockExclusive TryAcquireSRWLockExclusive
InitializeConditionVariable SleepConditionVariableCS SleepConditionVariableSRW WakeConditionVariable WakeAllConditionVariable
InitOnceExecuteOnce InitOnceBeginInitialize FlsAlloc FlsGetValue FlsSetValue FlsFree GetProcessId GetThreadId
GetCurrentProcessorNumber GetNativeSystemInfo IsWow64Process GetFileInformationByHandleEx SetFileInformationByHandle
CreateSymbolicLinkW GetFinalPathNameByHandleW QueryFullProcessImageNameW GetLogicalProcessorInformation
RtlCaptureStackBackTrace EncodePointer DecodePointer GetModuleHandleExW AttachConsole SetDllDirectoryW
TaskDialog TaskDialogIndirect SetWindowSubclass DefSubclassProc RemoveWindowSubclass GetWindowSubclass
SHGetKnownFolderPath ChangeWindowMessageFilter"
status=0
for exe in "$@"; do
  imports=$("$objdump" -p "$exe" | awk 'NF==3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ {print $3}')
  [ -n "$imports" ] || { echo "FAIL $exe: no import table read"; status=1; continue; }
  for f in $later; do
    if grep -qx "$f" <<<"$imports"; then echo "FAIL $exe imports $f (not in Windows 2000)"; status=1; fi
  done
  [ $status -eq 0 ] && echo "ok $exe: $(wc -l <<<"$imports") imports, none later than Windows 2000"
done
exit $status
