// CQuarlProgressAnimate: the small captionless window that stands over the
// wizard while a job runs: a looping animation and up to three lines of
// progress text, which the engine sets from the worker thread.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

class CQuarlProgressAnimate : public platform::Dialog {
    Q_OBJECT
public:
    enum { IDD = 137 };
    static constexpr int kAnimationId = 166;
    static constexpr int kAnimationFrames = 20;
    static constexpr int kFrameMicroseconds = 83333;

    CQuarlProgressAnimate();

    platform::AnimationCtrl* m_animate = nullptr;
    platform::ControlRef m_stcStatus;   // start text, then the page being copied
    platform::ControlRef m_stcFile;     // "File: " and the source's name
    platform::ControlRef m_stcExtra;    // stays empty
    platform::ControlRef m_stcOverall;  // "Overall Progress : " while merging

protected:
    bool OnInitDialog() override;
    // Neither Escape nor Enter can end the window.
    bool PreTranslateMessage(QKeyEvent* event, QWidget* target) override;

private:
    void DoDataExchange();
};
