/*
 * Judges each decoded frame against the time of the last report and the set of code texts it
 * carried.
 */
#include "detection_filter.h"

void DetectionFilter::reset(Settings settings) {
    m_settings = settings;
    m_reported = false;
    m_lastReportMs = 0;
    m_lastValues.clear();
}

bool DetectionFilter::wantsFrame(qint64 nowMs) const {
    return !m_reported || nowMs - m_lastReportMs >= m_settings.timeout.count();
}

QList<DecodedBarcode> DetectionFilter::take(const QList<DecodedBarcode>& decoded, qint64 nowMs) {
    if (decoded.isEmpty() || !wantsFrame(nowMs))
        return {};
    QSet<QString> values;
    for (const DecodedBarcode& barcode : decoded)
        values.insert(barcode.rawValue);
    // Only the texts are compared, as a set: order, repeats or a different format alone make no
    // change.
    if (m_settings.onlyChanges && m_reported && values == m_lastValues)
        return {};
    m_reported = true;
    m_lastReportMs = nowMs;
    m_lastValues = std::move(values);
    return decoded;
}
