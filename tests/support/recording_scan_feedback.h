#pragma once

#include "scan/scan_feedback.h"

#include <QStringList>

namespace testsupport {

// The sound and vibration device of a test: it notes what it was asked to play.
class RecordingScanFeedback : public ScanFeedback {
public:
    void success() override { played.append(QStringLiteral("success")); }
    void error() override { played.append(QStringLiteral("error")); }
    QStringList played;
};

} // namespace testsupport
