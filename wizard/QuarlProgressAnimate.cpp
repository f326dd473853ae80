// CQuarlProgressAnimate: binding the lines, the animation, the swallowed keys.
#include "wizard/QuarlProgressAnimate.h"

#include <QKeyEvent>

#include "wizard/QuarlPDFSplitAndMergeApp.h"

CQuarlProgressAnimate::CQuarlProgressAnimate() : Dialog(IDD) {}

void CQuarlProgressAnimate::DoDataExchange() {
    // The controls are looked up by their dialog ids. A missing animation leaves m_animate null,
    // which OnInitDialog checks.
    m_animate = Item<platform::AnimationCtrl>(1003);
    m_stcStatus.Attach(GetDlgItem(1060));
    m_stcFile.Attach(GetDlgItem(1064));
    m_stcExtra.Attach(GetDlgItem(1065));
    m_stcOverall.Attach(GetDlgItem(1092));
}

bool CQuarlProgressAnimate::OnInitDialog() {
    Dialog::OnInitDialog();
    DoDataExchange();
    // Black texts on the white background brush.
    SetBackgroundColor(g_brushProgressBkgnd.color());
    if (m_animate) {
        // 20 frames of 83333 microseconds each make one pass of about 1.67 seconds.
        m_animate->Open(kAnimationId, kAnimationFrames, kFrameMicroseconds);
        m_animate->Play(0, -1, -1);
    }
    return true;
}

bool CQuarlProgressAnimate::PreTranslateMessage(QKeyEvent* event, QWidget* target) {
    const int key = event->key();
    // Returning true marks these keys as handled, so the dialog base never acts on them; every
    // other key goes on to it.
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    return Dialog::PreTranslateMessage(event, target);
}
