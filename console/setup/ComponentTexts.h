// The texts of the component setup, exactly as the console shows them.
#pragma once

namespace texts {

// The two headings of the missing-files message.
inline constexpr wchar_t kMissingFilesFolderHeading[] = L":دراين مسير";
inline constexpr wchar_t kMissingFilesListHeading[] = L":فايلهاي زير وجود ندارد";

}  // namespace texts
