#pragma once

#include "barcode_decoder.h"

#include <QList>
#include <QSet>

#include <chrono>

// Which decoded frames become detection events.
//
// - Detection time-out: after a reported detection nothing is reported (and no
//   frame needs decoding) until the time-out has passed, so a code held in
//   front of the camera is reported at most once per time-out.
// - Report only changes: a detection whose set of codes equals the one
//   reported last is not reported again, however long ago that was; frames
//   without codes do not count as a change, so taking the code out of the
//   picture and back in is still the same code.
//
// Times are milliseconds of a monotonic clock.
class DetectionFilter {
public:
    struct Settings {
        std::chrono::milliseconds timeout{0};
        bool onlyChanges = false;
    };

    // A new camera session: settings replaced, nothing reported yet.
    void reset(Settings settings);

    // Whether a frame taken at `nowMs` can lead to a report at all.
    bool wantsFrame(qint64 nowMs) const;

    // The codes to report for a frame decoded at `nowMs`, or an empty list when
    // nothing is to be reported.
    QList<DecodedBarcode> take(const QList<DecodedBarcode>& decoded, qint64 nowMs);

private:
    Settings m_settings;
    bool m_reported = false;
    qint64 m_lastReportMs = 0;
    QSet<QString> m_lastValues;
};
