#include "print_job_recorder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

PrintJobRecorder::PrintJobRecorder(QString folder, QString kind, QString extension,
                                   std::chrono::milliseconds idleGap, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_kind(std::move(kind))
    , m_extension(std::move(extension)) {
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleGap);
    connect(&m_idle, &QTimer::timeout, this, [this] { finishJob(); });
}

PrintJobRecorder::~PrintJobRecorder() {
    finishJob();
}

void PrintJobRecorder::append(const QByteArray& bytes) {
    m_job.append(bytes);
    m_idle.start();
}

bool PrintJobRecorder::finishJob() {
    m_idle.stop();
    if (m_job.isEmpty())
        return true;
    const QByteArray job = std::exchange(m_job, {});
    if (!QDir().mkpath(m_folder))
        return false;
    // Written whole or not at all: a tool watching the folder never sees half a job.
    QSaveFile file(nextFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(job);
    return file.commit();
}

QString PrintJobRecorder::nextFilePath() const {
    const QDir folder(m_folder);
    const QString stem = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss-zzz"_s) + u'-' + m_kind;
    QString path = folder.filePath(stem + u'.' + m_extension);
    // Two jobs within the same millisecond (two printers, or a test) keep apart.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(u"%1-%2.%3"_s.arg(stem).arg(n).arg(m_extension));
    return path;
}
