// The virtual printers' saved jobs each get a picture of what they print.

#include "test_files.h"
#include "test_registry.h"

#include "plugins/ble_central/print_job_recorder.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The SIZE line fixes the picture width the label row expects: 40 mm at 8 dots per mm is 320, so a
// change here needs a change there.
const QByteArray kLabelJob = "SIZE 40 mm,25 mm\r\nGAP 2 mm,0 mm\r\nDIRECTION 1\r\nCLS\r\n"
                             "TEXT 16,16,\"0\",0,1,1,\"A-01-02\"\r\n"
                             "BARCODE 16,96,\"128\",64,1,0,2,4,\"A-01-02\"\r\nPRINT 1,1\r\n";
// ESC @, centred "入库单" in GBK, a 48-column divider, cut.
const QByteArray kReceiptJob = QByteArray("\x1b@\x1b"
                                          "a\x01",
                                          5) +
                               QByteArray::fromHex("c8ebbfe2b5a5") + "\n" + QByteArray(48, '-') + "\n" +
                               QByteArray("\x1dVB\x00", 4);

// Stops at the first pixel darker than mid-grey. A null picture has no rows to walk and so counts
// as blank.
bool hasInk(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) < 128)
                return true;
    return false;
}
} // namespace

class TestPrintJobPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void savedJobGetsItsPicture_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("job");
        QTest::addColumn<int>("pictureWidth");
        QTest::newRow("label, 40 mm at 8 dots") << u"label"_s << u"tspl"_s << kLabelJob << 320;
        QTest::newRow("receipt, 48 columns") << u"receipt"_s << u"escpos"_s << kReceiptJob << 576;
        // A width of 0 marks a job that must be saved without a picture. Its two bytes all go into
        // the first append; the second gets an empty array.
        QTest::newRow("bytes of no printer language")
            << u"receipt"_s << u"escpos"_s << QByteArray("\x01\x02", 2) << 0;
    }
    void savedJobGetsItsPicture() {
        QFETCH(QString, kind);
        QFETCH(QString, extension);
        QFETCH(QByteArray, job);
        QFETCH(int, pictureWidth);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // The test does not create this folder, so the recorder has to.
        const QString folder = home.filePath(u"jobs"_s);
        PrintJobRecorder recorder(folder, kind, extension, 1h);
        // Two pieces, as a job may arrive in parts. In the receipt the cut at 7 falls after the
        // five command bytes and the first two-byte character, so the picture can't be drawn from
        // one piece alone.
        recorder.append(job.left(7));
        recorder.append(job.mid(7));
        // The files are looked for right after this returns, with no event loop run, so saving and
        // drawing must be finished by then.
        QVERIFY(recorder.finishJob());

        const QStringList jobs = QDir(folder).entryList({u"*."_s + extension}, QDir::Files);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(testsupport::readFile(QDir(folder).filePath(jobs.first())), job);
        const QString picturePath =
            QDir(folder).filePath(QFileInfo(jobs.first()).completeBaseName() + u".png"_s);
        if (pictureWidth == 0) {
            QVERIFY(!QFileInfo::exists(picturePath));
            return;
        }
        const QImage picture(picturePath);
        // A missing or unreadable file gives a null picture, which is told apart here from one of
        // the wrong width.
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.width(), pictureWidth);
        QVERIFY(hasInk(picture));
    }
};

TALLYPORT_TEST(TestPrintJobPictures)
#include "test_print_job_pictures.moc"
