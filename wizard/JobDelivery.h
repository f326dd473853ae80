// The completion's file work, shared by the split and merge completion
// handlers and run by tests without a window: move what the worker finished
// from the work folder into the destination, remove the work folder, and say
// which outputs arrived.
#pragma once

#include <string>
#include <vector>

struct JobDelivery {
    // Empty when every output arrived; otherwise names the file that could
    // not be moved and why (the system's error text). The summary shows it in
    // place of the worker's text.
    std::u16string strMoveFailure;
};

// Moves every file of the work folder into destFolder (the folder as the user
// sees it: a symbolic link to a folder is followed there, never inside the
// work folder), replacing files of the same name, unless moveFiles is false
// (an ending that must deliver nothing). Then removes the work folder.
// outputNames, when given, keeps only the names that are now in destFolder.
JobDelivery DeliverJobOutputs(const std::u16string& workFolder, const std::u16string& destFolder,
                              std::vector<std::u16string>* outputNames, bool moveFiles);
