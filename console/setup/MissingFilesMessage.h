// The message that lists the files absent from the component folder.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace component_setup {

// The names of `names` for which present(name) is false, in the order given.
std::vector<std::wstring> AbsentFiles(const std::vector<std::wstring>& names,
                                      const std::function<bool(const std::wstring&)>& present);

// Three tabs and the folder heading, the folder (with its closing backslash), a blank line, two tabs
// and the list heading, then each absent name on a line of its own. Lines end with CR LF.
std::wstring MissingFilesMessage(const std::wstring& componentFolder,
                                 const std::vector<std::wstring>& absent);

}  // namespace component_setup
