// DeliverJobOutputs: the completion's move of the finished outputs.
#include "wizard/JobDelivery.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

#include "platform/core/Files.h"
#include "platform/core/Text.h"

namespace {

std::u16string WithSeparator(std::u16string folder) {
    if (!folder.empty() && folder.back() != platform::kPathSeparator) folder += platform::kPathSeparator;
    return folder;
}

std::u16string MoveFailureText(const std::u16string& name, int error) {
    return u"Cannot move \"" + name + u"\" to the destination folder: " + platform::SystemErrorText(error);
}

// Why the finished outputs cannot be delivered at all: the work folder is
// not the one made for the run, or one of them is no longer in it. Empty
// when all are there.
std::u16string MissingOutputText(const JobWorkRecord& work) {
    if (!work.folder.Intact())
        return platform::WidenBytes(std::string_view(kWorkFolderLostText, std::strlen(kWorkFolderLostText)));
    const std::u16string folder = WithSeparator(work.path);
    for (const std::u16string& name : work.finishedOutputs)
        if (!platform::FileExists(folder + name))
            return u"\"" + name + u"\" is no longer in the work folder: nothing was moved.";
    return {};
}

}  // namespace

JobDelivery DeliverJobOutputs(const JobWorkRecord& work, const std::u16string& destFolder,
                              std::vector<std::u16string>* outputNames, bool moveFiles) {
    JobDelivery result;
    std::set<std::u16string> moved;
    if (moveFiles && !work.finishedOutputs.empty()) result.strMoveFailure = MissingOutputText(work);
    if (moveFiles && !work.finishedOutputs.empty() && result.strMoveFailure.empty() && !destFolder.empty()) {
        const std::u16string folder = WithSeparator(work.path);
        const std::u16string destination = WithSeparator(destFolder);
        // A destination that cannot be made fails every move with its reason.
        const int folderError = platform::CreateUserFolder(destination);
        for (const std::u16string& name : work.finishedOutputs) {
            const int error = folderError != 0 ? folderError : platform::MoveNewFile(folder + name, destination + name);
            result.outputs.push_back(OutputArrival{name, error == 0 ? std::u16string() : platform::SystemErrorText(error)});
            if (error == 0)
                moved.insert(name);
            else if (result.strMoveFailure.empty())
                result.strMoveFailure = MoveFailureText(name, error);
        }
    } else if (moveFiles) {
        // Nothing moved: every finished output stayed out, for the one reason.
        for (const std::u16string& name : work.finishedOutputs)
            result.outputs.push_back(OutputArrival{name, result.strMoveFailure});
    }
    if (outputNames != nullptr) {
        outputNames->erase(std::remove_if(outputNames->begin(), outputNames->end(),
                                          [&](const std::u16string& name) { return moved.count(name) == 0; }),
                           outputNames->end());
    }
    // A folder that took the work folder's place is not this run's to remove.
    if (!work.path.empty() && work.folder.Intact()) platform::RemoveFolderTree(work.path);
    return result;
}
