// Command lines of the Windows registration tool.
#pragma once
#include <string>

namespace component_setup {

// "<systemFolder>Regsvr32" /s [/u] "<controlPath>": both paths quoted, so that a folder with spaces
// names the right program and the right control.
std::wstring RegsvrCommandLine(const std::wstring& systemFolder, const std::wstring& controlPath,
                               bool unregister);

}  // namespace component_setup
