#pragma once
// A job's reporter seen through its progress dialog: SetText with the
// caption's id becomes the dialog's window title (set on the dialog's own
// thread), everything else goes to the reporter it wraps.

#include "tools/common/job_reporter.h"

#include <QMetaObject>
#include <QWidget>

namespace toolcommon {

class CaptionReporter : public JobReporter {
public:
    CaptionReporter(JobReporter& inner, QWidget* dialog, int captionId)
        : inner_(inner)
        , dialog_(dialog)
        , captionId_(captionId)
    {
    }
    void SetText(int id, const QString& text) override
    {
        if (id != captionId_) {
            inner_.SetText(id, text);
            return;
        }
        QWidget* dialog = dialog_;
        QMetaObject::invokeMethod(dialog, [dialog, text] { dialog->setWindowTitle(text); }, Qt::QueuedConnection);
    }
    void SetPos(int id, int position) override { inner_.SetPos(id, position); }
    int Message(const QString& text, const QString& caption, UINT type) override
    {
        return inner_.Message(text, caption, type);
    }
    std::atomic<int>& RunState() override { return inner_.RunState(); }

private:
    JobReporter& inner_;
    QWidget* dialog_;
    int captionId_;
};

} // namespace toolcommon
