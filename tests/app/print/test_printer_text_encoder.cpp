/*
 * Checks how printer text becomes bytes, in GBK from the app's small table and in UTF-8. Fixed
 * byte rows cover the table, characters missing from it and broken surrogates; the table itself is
 * then compared entry by entry with the converter of the system's iconv. PrinterTextEncoder picks
 * the encoding by a process-wide switch while GbkEncoder ignores it, so tests that set the switch
 * do it through a guard object that turns it off again.
 */
#include "print/gbk_encoder.h"
#include "print/printer_text_encoder.h"
#include "test_registry.h"

#include <QSet>
#include <QTest>

#include <iconv.h>

using namespace Qt::StringLiterals;

namespace {

// The system's full GBK converter (glibc iconv), the reference for the
// encoder's own small table.
QByteArray gbkFromIconv(const QString& text) {
    // The target encoding comes first, the source second.
    iconv_t converter = iconv_open("GBK", "UTF-8");
    if (converter == iconv_t(-1))
        qFatal("iconv has no GBK converter");
    QByteArray input = text.toUtf8();
    // Four bytes per input byte are more than GBK needs, so the conversion cannot stop for lack of
    // room; the extra four keep the buffer from being empty for empty text.
    QByteArray output(input.size() * 4 + 4, '\0');
    char* in = input.data();
    size_t inLeft = size_t(input.size());
    char* out = output.data();
    size_t outLeft = size_t(output.size());
    // iconv() moves both pointers forward and counts both sizes down, so outLeft afterwards tells
    // how much of the buffer was not used.
    const size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
    // Closed before the result is looked at, so the failure path below releases the converter too.
    iconv_close(converter);
    // Text that GBK cannot hold gives an empty array, which the callers' comparisons then report.
    if (converted == size_t(-1))
        return {};
    // For one Chinese character 3 bytes go in, the buffer has 16, 14 are left over and 2 remain.
    output.truncate(output.size() - qsizetype(outLeft));
    return output;
}

QString fromCodePoint(char32_t codePoint) {
    return QString::fromUcs4(&codePoint, 1);
}

// Restores GBK mode whatever a test does to the process-wide switch.
struct Utf8Switch {
    // The destructor also runs when a failed check leaves the test early. It sets the switch to
    // off and does not restore an earlier value, so an inner guard would end the mode of an outer
    // one.
    explicit Utf8Switch(bool on) { PrinterTextEncoder::useUtf8 = on; }
    ~Utf8Switch() { PrinterTextEncoder::useUtf8 = false; }
};

} // namespace

class TestPrinterTextEncoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs slots in the order they are declared, so this one stays first: it sees the
    // switch as the program starts with it, before a guard has touched it.
    void startsInGbkMode() { QVERIFY(!PrinterTextEncoder::useUtf8); }

    // Missing characters and broken surrogates are expected as 3F, the question mark.
    void encode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("empty, gbk") << QString() << false << QByteArray();
        QTest::newRow("empty, utf8") << QString() << true << QByteArray();
        QTest::newRow("ascii, gbk") << u"Abc 123"_s << false << QByteArray::fromHex("41626320313233");
        QTest::newRow("ascii, utf8") << u"Abc 123"_s << true << QByteArray::fromHex("41626320313233");
        QTest::newRow("ABC, utf8") << u"ABC"_s << true << QByteArray::fromHex("414243");
        // Two table characters give two bytes each and the letter one: C8EB, BFE2, 41.
        QTest::newRow("table characters and ascii")
            << u"入库A"_s << false << QByteArray::fromHex("C8EBBFE241");
        QTest::newRow("lead byte first") << u"拣"_s << false << QByteArray::fromHex("BCF0");
        QTest::newRow("last table entry") << u"欠"_s << false << QByteArray::fromHex("C7B7");
        QTest::newRow("outside the table") << u"测"_s << false << QByteArray::fromHex("3F");
        // The second to fifth characters, the full-width colon among them, are not in the table
        // and give one 3F each; the characters around them keep their own bytes.
        QTest::newRow("mixed, full-width colon") << u"中文测试：入库出库盘点"_s << false
                                                 << QByteArray::fromHex("D6D0"
                                                                        "3F3F3F3F"
                                                                        "C8EB"
                                                                        "BFE2"
                                                                        "B3F6"
                                                                        "BFE2"
                                                                        "C5CC"
                                                                        "B5E3");
        // Full GBK has both signs, but the table does not, so they too become question marks.
        QTest::newRow("ellipsis and middle dot") << u"…·"_s << false << QByteArray::fromHex("3F3F");
        QTest::newRow("latin-1 letter") << u"é"_s << false << QByteArray::fromHex("3F");
        QTest::newRow("DEL stays ascii") << u"\x7F"_s << false << QByteArray::fromHex("7F");
        // The pair is two QChars but gives one question mark, so the output has three bytes for
        // four QChars.
        QTest::newRow("surrogate pair is one character")
            << (u"A"_s + fromCodePoint(0x1F600) + u"B"_s) << false << QByteArray::fromHex("413F42");
        QTest::newRow("table character outside BMP neighbour")
            << (fromCodePoint(0x20000) + u"入"_s) << false << QByteArray::fromHex("3FC8EB");
        QTest::newRow("lone high surrogate at the end")
            << (u"入"_s + QChar(char16_t(0xD83D))) << false << QByteArray::fromHex("C8EB3F");
        // A high surrogate with no partner uses up itself alone; the letter after it must still
        // come out as 41.
        QTest::newRow("lone high surrogate before a letter")
            << (QString(QChar(char16_t(0xD83D))) + u"A"_s) << false << QByteArray::fromHex("3F41");
        QTest::newRow("lone low surrogate")
            << (QString(QChar(char16_t(0xDE00))) + u"入"_s) << false << QByteArray::fromHex("3FC8EB");
        // The first high surrogate is followed by another, so it stands alone, and the second
        // joins the low one: two question marks for three QChars.
        QTest::newRow("two high surrogates then a low one")
            << (QString(QChar(char16_t(0xD83D))) + fromCodePoint(0x1F600)) << false
            << QByteArray::fromHex("3F3F");
        QTest::newRow("chinese, utf8") << u"入"_s << true << QByteArray::fromHex("E585A5");
        QTest::newRow("mixed, utf8 keeps ascii") << u"A入"_s << true << QByteArray::fromHex("41E585A5");
        // UTF-8 mode replaces a broken surrogate with 3F as well, so both modes give the same
        // mark.
        QTest::newRow("lone surrogate, utf8")
            << (u"A"_s + QChar(char16_t(0xD83D))) << true << QByteArray::fromHex("413F");
        QTest::newRow("outside the table, utf8") << u"测试"_s << true << u"测试"_s.toUtf8();
    }

    void encode() {
        QFETCH(QString, text);
        QFETCH(bool, utf8);
        QFETCH(QByteArray, expected);
        Utf8Switch mode(utf8);
        QCOMPARE(PrinterTextEncoder::encode(text).toHex(' '), expected.toHex(' '));
    }

    // Calls the GBK encoder directly while the switch asks for UTF-8. The result is still the two
    // GBK bytes of the first character and 3F for the second.
    void gbkEncoderAloneIgnoresTheSwitch() {
        Utf8Switch mode(true);
        QCOMPARE(GbkEncoder::encode(u"入测"_s).toHex(), QByteArray("c8eb3f"));
    }

    // The table holds exactly the receipt characters, each once.
    void tableHoldsTheReceiptCharacters() {
        const QString expected = u"入库出单据号盘点验收货拣调拨采购补损报退"
                                 u"仓位批次效期生产到供应商客户操作人员时间"
                                 u"备注原因数量金额合计实差异状态已未完成待"
                                 u"中废过品名称规格编码条箱盒个件瓶袋包千克"
                                 u"米公斤升价零售发本存现可用锁定请意禁止不"
                                 u"能勿倒置防潮易碎贵重小心轻放第页共台机设"
                                 u"系统打印功失败则于上下左右前后是否有无多"
                                 u"少大微信支付宝钞转账挂欠"_s;
        // Guards the list above against a slip in editing, since the check of the table rests on
        // it.
        QCOMPARE(expected.size(), 152);
        const auto table = GbkEncoder::table();
        QCOMPARE(qsizetype(table.size()), 152);
        // The table has 152 entries, none repeated and each found in a list of 152 characters, so
        // no character of the list can be missing from the table.
        QSet<char16_t> seen;
        for (const GbkEncoder::Entry& entry : table) {
            QVERIFY2(expected.contains(QChar(entry.codePoint)), qPrintable(QString(QChar(entry.codePoint))));
            QVERIFY2(!seen.contains(entry.codePoint), "duplicate table entry");
            seen.insert(entry.codePoint);
        }
    }

    // Every entry against the system's full converter, and through encode().
    void tableMatchesSystemGbk() {
        for (const GbkEncoder::Entry& entry : GbkEncoder::table()) {
            const QString character(QChar(entry.codePoint));
            const QByteArray reference = gbkFromIconv(character);
            // Also catches a failed conversion, which comes back empty.
            QCOMPARE(reference.size(), 2);
            const QByteArray ours = QByteArray().append(char(entry.lead)).append(char(entry.trail));
            QVERIFY2(ours == reference, qPrintable(character + u" "_s + QString::fromLatin1(ours.toHex()) +
                                                   u" vs "_s + QString::fromLatin1(reference.toHex())));
            // Both bytes lie above the ASCII range, so neither half of a character can be mistaken
            // for a letter or a control byte in the receipt's stream.
            QVERIFY(entry.lead >= 0xA1 && entry.lead <= 0xFE && entry.trail >= 0xA1 && entry.trail <= 0xFE);
            // Goes through the switchable encoder, so this holds only while the switch is off.
            QCOMPARE(PrinterTextEncoder::encode(character), reference);
        }
    }

    // A whole receipt word list in one text, against the full converter.
    void tableTextMatchesSystemGbk() {
        // A space follows each character, so the encoder keeps changing between two-byte and
        // one-byte output: 152 entries give 456 bytes. Checking them in one run would show a byte
        // lost or added at such a change.
        QString all;
        for (const GbkEncoder::Entry& entry : GbkEncoder::table())
            all += QChar(entry.codePoint) + u" "_s;
        QCOMPARE(GbkEncoder::encode(all).toHex(), gbkFromIconv(all).toHex());
    }
};

TALLYPORT_GUILESS_TEST(TestPrinterTextEncoder)
#include "test_printer_text_encoder.moc"
