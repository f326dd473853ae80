// DeliverJobOutputs: the completion's move of the finished outputs.
#include "wizard/JobDelivery.h"

#include <algorithm>
#include <set>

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

}  // namespace

JobDelivery DeliverJobOutputs(const std::u16string& workFolder, const std::u16string& destFolder,
                              std::vector<std::u16string>* outputNames, bool moveFiles) {
    JobDelivery result;
    std::set<std::u16string> moved;
    std::vector<std::u16string> names;
    if (moveFiles && !workFolder.empty() && !destFolder.empty() && platform::FolderExists(workFolder) &&
        platform::ListFolderNames(workFolder, names)) {
        const std::u16string work = WithSeparator(workFolder);
        const std::u16string destination = WithSeparator(destFolder);
        std::sort(names.begin(), names.end());
        // A destination that cannot be made fails every move with its reason.
        const int folderError = platform::CreateUserFolder(destination);
        for (const std::u16string& name : names) {
            // Only the plain files that the worker finished move; a link is
            // never followed out of the work folder.
            if (!platform::FileExists(work + name)) continue;
            const int error = folderError != 0 ? folderError : platform::MoveOneFile(work + name, destination + name);
            if (error == 0)
                moved.insert(name);
            else if (result.strMoveFailure.empty())
                result.strMoveFailure = MoveFailureText(name, error);
        }
    }
    if (outputNames != nullptr) {
        outputNames->erase(std::remove_if(outputNames->begin(), outputNames->end(),
                                          [&](const std::u16string& name) { return moved.count(name) == 0; }),
                           outputNames->end());
    }
    if (!workFolder.empty()) platform::RemoveFolderTree(workFolder);
    return result;
}
