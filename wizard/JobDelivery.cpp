// DeliverJobOutputs: the completion's move of the finished outputs.
#include "wizard/JobDelivery.h"

#include <algorithm>

#include "platform/core/Files.h"

JobDelivery DeliverJobOutputs(const std::u16string& workFolder, const std::u16string& destFolder,
                              std::vector<std::u16string>* outputNames, bool moveFiles) {
    JobDelivery result;
    if (moveFiles && !workFolder.empty() && !destFolder.empty()) {
        platform::MoveFilesIntoFolder(workFolder, destFolder);
    } else if (outputNames != nullptr) {
        outputNames->clear();
    }
    if (outputNames != nullptr && !destFolder.empty()) {
        outputNames->erase(std::remove_if(outputNames->begin(), outputNames->end(),
                                          [&](const std::u16string& name) {
                                              return !platform::FileExists(destFolder + name);
                                          }),
                           outputNames->end());
    }
    platform::DeleteFilesInFolder(workFolder);
    platform::RemoveFolder(workFolder);
    return result;
}
