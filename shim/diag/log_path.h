#pragma once
// Whether an opened log file is the file that was meant. A Unix link to a file looks like
// a plain file under Wine (no reparse bit), and writing, truncating or even renaming
// through it reaches a file outside the game folder. What the handle really reached is
// told by its final path; a log is written only when that path is the folder's own final
// path plus the log's name. The folder is compared by its final path too, so a game
// folder reached through a folder link, a short name or other letter case still logs.
#include <string_view>

// `file_final` and `folder_final` as GetFinalPathNameByHandleW gives them (with or without
// "\\?\" or "\\?\UNC\"); `leaf` is the log's file name. Letter case is ignored (ASCII
// only: both paths come from the file system, the leaf names of the logs are ASCII).
bool diag_final_path_is(std::u16string_view file_final, std::u16string_view folder_final, std::u16string_view leaf);
