// The completion's file work, shared by the split and merge completion
// handlers and run by tests without a window: move what the worker finished
// from the work folder into the destination, remove the work folder, and say
// which outputs arrived.
#pragma once

#include <string>
#include <vector>

struct JobDelivery {
    // Empty when every output arrived; otherwise names the first file that
    // could not be moved and why (the system's error text), as
    // "Cannot move "<name>" to the destination folder: <reason>". The summary
    // shows it in place of the worker's text.
    std::u16string strMoveFailure;
};

// Moves every plain file of the work folder into destFolder, replacing files
// of the same name, unless moveFiles is false (an ending that must deliver
// nothing). destFolder is the folder as the user sees it: a symbolic link to a
// folder is followed there, never inside the work folder. A file that cannot
// be moved leaves the file of its name in destFolder as it was. Then removes
// the work folder with whatever is left in it.
// outputNames, when given, keeps (in its order) only the names of the files
// that this call moved into destFolder.
JobDelivery DeliverJobOutputs(const std::u16string& workFolder, const std::u16string& destFolder,
                              std::vector<std::u16string>* outputNames, bool moveFiles);
