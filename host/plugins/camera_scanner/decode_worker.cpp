#include "decode_worker.h"

#include <QPointer>

DecodeWorker::DecodeWorker(QObject* parent)
    : QObject(parent) {
    m_thread.setObjectName(QStringLiteral("barcode decoder"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    // The thread starts with the first frame: most shifts never open the
    // camera, and the program starts quicker without it.
}

DecodeWorker::~DecodeWorker() {
    if (!m_thread.isRunning() && !m_thread.isFinished()) {
        // Never started: the context lives on no running thread.
        delete m_context;
        return;
    }
    // Lets a running decode finish; its result is posted to this object and
    // dropped with it.
    m_thread.quit();
    m_thread.wait();
}

bool DecodeWorker::offer(const QImage& image, ZXing::BarcodeFormats formats, quint64 ticket) {
    if (m_busy)
        return false;
    m_busy = true;
    if (!m_thread.isRunning())
        m_thread.start(QThread::LowPriority);
    QPointer<DecodeWorker> self(this);
    QMetaObject::invokeMethod(m_context, [self, image, formats, ticket] {
        QList<DecodedBarcode> barcodes = decodeBarcodes(image, formats);
        if (!self)
            return;
        // Back to the owner's thread; the event is discarded if the owner is
        // destroyed before it is delivered.
        QMetaObject::invokeMethod(
            self.data(),
            [self, ticket, barcodes = std::move(barcodes)] {
                if (!self)
                    return;
                self->m_busy = false;
                Q_EMIT self->decoded(ticket, barcodes);
            },
            Qt::QueuedConnection);
    });
    return true;
}
