#include "print_job_recorder.h"

#include "print_preview.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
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
    const QString path = nextFilePath();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(job);
    if (!file.commit())
        return false;
    savePicture(job, path);
    return true;
}

void PrintJobRecorder::savePicture(const QByteArray& job, const QString& jobPath) {
    // Drawing text needs the fonts of a GUI application; a program without
    // one (a command-line tool) keeps the jobs only.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QImage picture = PrintPreview::render(job);
    if (picture.isNull())
        return;
    const QFileInfo info(jobPath);
    QSaveFile file(info.dir().filePath(info.completeBaseName() + u".png"_s));
    if (file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG"))
        file.commit();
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
