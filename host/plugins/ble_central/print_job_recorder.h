#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

// Collects what is written to a virtual printer and saves each job as one
// file: `<folder>/<yyyyMMdd-HHmmss-zzz>-<kind>.<extension>`, and beside it
// `…-<kind>.png`, the picture of what a real printer would have printed.
//
// A job ends when the link closes, or when nothing has been written for the
// idle gap: the application keeps its printer connected between prints and
// sends one print as a quick run of chunks, so a pause of that length means
// the next print has begun.
class PrintJobRecorder : public QObject {
    Q_OBJECT
public:
    PrintJobRecorder(QString folder, QString kind, QString extension, std::chrono::milliseconds idleGap,
                     QObject* parent = nullptr);
    ~PrintJobRecorder() override;

    void append(const QByteArray& bytes);
    // Saves the job in progress, if any. Returns false when the file could not be written.
    bool finishJob();

private:
    QString nextFilePath() const;
    static void savePicture(const QByteArray& job, const QString& jobPath);

    QString m_folder;
    QString m_kind;
    QString m_extension;
    QByteArray m_job;
    QTimer m_idle;
};
