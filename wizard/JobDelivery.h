// The completion's file work, shared by the split and merge completion
// handlers and run by tests without a window: move what the worker finished
// from the work folder into the destination, remove the work folder, and say
// which outputs arrived.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Files.h"

// A run whose work folder (or the program's temporary folder that holds it)
// vanished or was replaced: it ends with this text, and nothing is made anew
// or moved out of a folder that took its place.
inline constexpr char kWorkFolderLostText[] = "The program's work folder was removed or replaced.";

// What a worker leaves for its completion: the work folder as it made it for
// the run, held so that a folder that took its place is told apart, and the
// file names of the outputs that it finished there, in the order finished.
struct JobWorkRecord {
    std::u16string path;  // the work folder, ending in a separator
    platform::HeldFolder folder;
    std::vector<std::u16string> finishedOutputs;
};

// One output that the worker finished, and why it did not arrive in the
// destination (empty when it did).
struct OutputArrival {
    std::u16string name;
    std::u16string strNotDelivered;
};

struct JobDelivery {
    // Empty when every output arrived; otherwise says why not, and the
    // summary shows it in place of the worker's text:
    // - "Cannot move "<name>" to the destination folder: <reason>" for the
    //   first file that could not be moved (the system's error text; a file
    //   of that name in the destination is "File exists");
    // - kWorkFolderLostText, or ""<name>" is no longer in the work folder:
    //   nothing was moved." when a finished output is missing; then nothing
    //   is moved at all.
    std::u16string strMoveFailure;
    // Every output that the worker finished, in the order finished, with why
    // it did not arrive: the system's text of its failed move ("File
    // exists"), or the text above when nothing was moved. Empty when the
    // ending delivers nothing.
    std::vector<OutputArrival> outputs;
};

// Moves the outputs that the worker finished (work.finishedOutputs) from the
// work folder into destFolder, unless moveFiles is false (an ending that must
// deliver nothing). First every finished output must be in the work folder
// as a plain file and the folder must be the one made for the run; otherwise
// nothing moves. A file is never replaced: an output whose name exists in
// destFolder stays out of it, and the file there stays as it was. destFolder
// is the folder as the user sees it: a symbolic link to a folder is followed
// there, never inside the work folder. Then removes the work folder with
// whatever is left in it, when it is still the one made for the run.
// outputNames, when given, keeps (in its order) only the names of the files
// that this call moved into destFolder.
JobDelivery DeliverJobOutputs(const JobWorkRecord& work, const std::u16string& destFolder,
                              std::vector<std::u16string>* outputNames, bool moveFiles);
