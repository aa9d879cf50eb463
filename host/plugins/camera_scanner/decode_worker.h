#pragma once

#include "barcode_decoder.h"

#include <QObject>
#include <QThread>

// Decodes camera frames on a thread of its own, one frame at a time. A frame
// offered while the previous one is still being decoded is dropped rather than
// queued: a queue would only grow at the camera's rate and report codes that
// have long left the picture.
class DecodeWorker : public QObject {
    Q_OBJECT
public:
    explicit DecodeWorker(QObject* parent = nullptr);
    ~DecodeWorker() override;

    // Starts decoding `image` and returns true, or returns false (the frame is
    // dropped) while a decode is running. The result comes as decoded() on
    // this object's thread, carrying `ticket` so the caller can tell results of
    // an earlier camera session from current ones.
    bool offer(const QImage& image, ZXing::BarcodeFormats formats, quint64 ticket);
    bool busy() const { return m_busy; }

Q_SIGNALS:
    void decoded(quint64 ticket, const QList<DecodedBarcode>& barcodes);

private:
    QThread m_thread;
    // Lives on m_thread; decodes run in its event loop.
    QObject* m_context = nullptr;
    // Only touched on this object's thread: set by offer(), cleared when the
    // result has come back.
    bool m_busy = false;
};
