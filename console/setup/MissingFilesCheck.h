// The check that each file operation of the component setup makes before it starts anything.
#pragma once
#include <string>
#include <vector>

class TApplication;

namespace component_setup {

// True when every named file is in folder (which ends with a backslash). Otherwise shows the
// missing-files message in the application's modal message box and answers false.
bool ComponentFilesPresent(TApplication& app, const std::wstring& folder,
                           const std::vector<std::wstring>& names);

}  // namespace component_setup
