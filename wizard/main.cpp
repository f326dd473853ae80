// The program's entry: the application object runs the wizard; when the
// wizard closes, the process ends.
#include <QApplication>

#include "wizard/QuarlPDFSplitAndMergeApp.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    theApp.InitInstance();
    return 0;
}
