/*
 * Pins down the exact bytes of receipt and label commands. Table rows hold a small function that
 * drives a fresh EscPosBuilder or TsplBuilder, and the test compares what build() returns with the
 * bytes or lines expected. Receipt text passes through PrinterTextEncoder and so follows its
 * process-wide switch, whereas labels are UTF-8 regardless; a test that turns the switch on must
 * turn it off before it can fail. The paper sizes, the clipping of long names and the complete
 * location label are checked the same way.
 */
#include "print/print_templates.h"
#include "print/printer_commands.h"
#include "print/printer_text_encoder.h"
#include "test_registry.h"

#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Build = std::function<void(EscPosBuilder&)>;
using TsplBuild = std::function<void(TsplBuilder&)>;

QByteArray hex(const char* digits) {
    return QByteArray::fromHex(digits);
}

QByteArray ascii(const QString& text) {
    return text.toLatin1();
}

// Uses the app's own encoder, so rows built with it check cutting and padding, not the byte values
// of the characters. It needs the switch to be off when the table is filled.
QByteArray gbk(const QString& text) {
    return PrinterTextEncoder::encode(text);
}

// Code points above 0xFFFF become a surrogate pair, two QChars in the string, which is what the
// cutting rows need.
QString fromCodePoint(char32_t codePoint) {
    return QString::fromUcs4(&codePoint, 1);
}

// Twenty characters at two columns each take 40 columns: too wide for the 32 of the small paper,
// within the 48 of the large one.
const QString kTwentyChinese = u"入库出单据号盘点验收货拣调拨采购补损报退"_s;

} // namespace

// The macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Build)
Q_DECLARE_METATYPE(TsplBuild)

class TestPrinterCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Names are matched with their case, and an unknown or empty name falls back to the 58 mm
    // paper.
    void paperSizes() {
        QCOMPARE(charsPerLine(PaperSize::mm58), 32);
        QCOMPARE(charsPerLine(PaperSize::mm80), 48);
        QCOMPARE(paperLabel(PaperSize::mm58), u"58mm 小票"_s);
        QCOMPARE(paperLabel(PaperSize::mm80), u"80mm 小票"_s);
        QCOMPARE(paperSizeName(PaperSize::mm80), u"mm80"_s);
        QCOMPARE(paperSizeFromName(u"mm80"_s), PaperSize::mm80);
        QCOMPARE(paperSizeFromName(u"mm58"_s), PaperSize::mm58);
        QCOMPARE(paperSizeFromName(u"MM80"_s), PaperSize::mm58);
        QCOMPARE(paperSizeFromName(QString()), PaperSize::mm58);
    }

    // Expected values are raw command bytes. Rows that print text end in 0A, the line feed that
    // line(), kv() and divider() add.
    void escPos_data() {
        QTest::addColumn<int>("columns");
        QTest::addColumn<Build>("build");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("init") << 32 << Build([](EscPosBuilder& b) { b.init(); }) << hex("1B40");
        QTest::newRow("nothing") << 32 << Build([](EscPosBuilder&) {}) << QByteArray();
        QTest::newRow("align left") << 32 << Build([](EscPosBuilder& b) { b.align(PrintAlign::left); })
                                    << hex("1B6100");
        QTest::newRow("align center")
            << 32 << Build([](EscPosBuilder& b) { b.align(PrintAlign::center); }) << hex("1B6101");
        QTest::newRow("align right") << 32 << Build([](EscPosBuilder& b) { b.align(PrintAlign::right); })
                                     << hex("1B6102");
        QTest::newRow("bold on") << 32 << Build([](EscPosBuilder& b) { b.bold(true); }) << hex("1B4501");
        QTest::newRow("bold off") << 32 << Build([](EscPosBuilder& b) { b.bold(false); }) << hex("1B4500");
        // The size byte holds width minus one in its high four bits and height minus one in the
        // low four: size(2, 2) gives 11, size(3, 1) gives 20 and size(1, 8) gives 07.
        QTest::newRow("size normal") << 32 << Build([](EscPosBuilder& b) { b.size(); }) << hex("1D2100");
        QTest::newRow("size double") << 32 << Build([](EscPosBuilder& b) { b.size(2, 2); }) << hex("1D2111");
        QTest::newRow("size wide only")
            << 32 << Build([](EscPosBuilder& b) { b.size(3, 1); }) << hex("1D2120");
        QTest::newRow("size tall only")
            << 32 << Build([](EscPosBuilder& b) { b.size(1, 8); }) << hex("1D2107");
        // Both factors are held within 1 to 8 first. Width 20 becomes 8 and is sent as 7, height 0
        // becomes 1 and is sent as 0, giving 70; unchecked, one factor would spill into the
        // other's bits.
        QTest::newRow("size out of range stays in its nibble")
            << 32 << Build([](EscPosBuilder& b) { b.size(20, 0); }) << hex("1D2170");
        QTest::newRow("feed") << 32 << Build([](EscPosBuilder& b) { b.feed(); }) << hex("1B6404");
        QTest::newRow("cut") << 32 << Build([](EscPosBuilder& b) { b.cut(); }) << hex("1D564200");
        QTest::newRow("chained in order") << 32 << Build([](EscPosBuilder& b) {
            b.init().align(PrintAlign::center).bold(true).line(u"A"_s).cut();
        })
                                          << hex("1B40"
                                                 "1B6101"
                                                 "1B4501"
                                                 "410A"
                                                 "1D564200");

        QTest::newRow("empty line") << 32 << Build([](EscPosBuilder& b) { b.line(QString()); }) << hex("0A");
        QTest::newRow("40 ascii on 32 columns")
            << 32 << Build([](EscPosBuilder& b) { b.line(QString(40, u'x')); })
            << ascii(QString(32, u'x')) + "\n";
        // Width is counted in printed columns, not characters: 16 Chinese characters fill 32
        // columns.
        QTest::newRow("20 chinese on 32 columns")
            << 32 << Build([](EscPosBuilder& b) { b.line(kTwentyChinese); })
            << gbk(kTwentyChinese.left(16)) + "\n";
        QTest::newRow("20 chinese on 48 columns")
            << 48 << Build([](EscPosBuilder& b) { b.line(kTwentyChinese); }) << gbk(kTwentyChinese) + "\n";
        // After 31 letters one column is free and the character needs two, so the line ends a
        // column short rather than running to 33.
        QTest::newRow("a chinese character that would pass the edge is dropped")
            << 32 << Build([](EscPosBuilder& b) { b.line(QString(31, u'a') + u"入"_s); })
            << ascii(QString(31, u'a')) + "\n";
        // Ten thousand characters in one call still give a single line of 16, with no wrapped
        // remainder.
        QTest::newRow("far wider than the paper")
            << 32 << Build([](EscPosBuilder& b) { b.line(kTwentyChinese.repeated(500)); })
            << gbk(kTwentyChinese.left(16)) + "\n";
        // The letters take two columns and the pair two more, which fills all four, so the c is
        // dropped. The pair is encoded as one question mark, 3F.
        QTest::newRow("surrogate pair counts two columns as one character")
            << 4 << Build([](EscPosBuilder& b) { b.line(u"ab"_s + fromCodePoint(0x1F600) + u"c"_s); })
            << hex("61623F0A");
        // With three columns the pair would reach column four and goes as a whole; no half of it
        // is left to print as a question mark.
        QTest::newRow("a surrogate pair is never split by the cut")
            << 3 << Build([](EscPosBuilder& b) { b.line(u"ab"_s + fromCodePoint(0x1F600)); })
            << hex("61620A");
        QTest::newRow("lone surrogate")
            << 32 << Build([](EscPosBuilder& b) { b.line(QString(QChar(char16_t(0xD800)))); }) << hex("3F0A");
        // The line break and the escape byte each become 20. Passed through, 1B followed by the @
        // would be the init command 1B40 in the middle of a text.
        QTest::newRow("control characters print as spaces")
            << 32 << Build([](EscPosBuilder& b) { b.line(u"A\nB\x1B@"_s); }) << hex("41204220400A");
        // With no columns the text is cut to nothing, but the line feed is still sent.
        QTest::newRow("zero columns") << 0 << Build([](EscPosBuilder& b) { b.line(u"abc"_s); }) << hex("0A");

        // The gap is what key and value leave of the line: 32 - 4 - 5 = 23 spaces.
        QTest::newRow("kv on one line") << 32 << Build([](EscPosBuilder& b) { b.kv(u"设备"_s, u"BT-58"_s); })
                                        << gbk(u"设备"_s) + ascii(QString(23, u' ')) + "BT-58\n";
        // The tightest pair that stays on one line: 15 + 16 = 31 leaves a single space between
        // them.
        QTest::newRow("kv with a gap of one")
            << 32 << Build([](EscPosBuilder& b) { b.kv(QString(15, u'k'), QString(16, u'v')); })
            << ascii(QString(15, u'k') + u" "_s + QString(16, u'v')) + "\n";
        // At 16 + 16 = 32 no space would separate the two, so the value moves to a line of its
        // own, indented by two spaces.
        QTest::newRow("kv filling the line goes on two lines")
            << 32 << Build([](EscPosBuilder& b) { b.kv(QString(16, u'k'), QString(16, u'v')); })
            << ascii(QString(16, u'k')) + "\n  " + ascii(QString(16, u'v')) + "\n";
        // The key is cut at 32 columns. The value's indent counts towards its line, so 30 of its
        // characters remain.
        QTest::newRow("kv too wide, each line cut on its own")
            << 32 << Build([](EscPosBuilder& b) { b.kv(QString(40, u'k'), QString(40, u'v')); })
            << ascii(QString(32, u'k')) + "\n  " + ascii(QString(30, u'v')) + "\n";
        QTest::newRow("kv chinese key and value")
            << 32 << Build([](EscPosBuilder& b) { b.kv(u"纸张"_s, u"58mm 小票"_s); })
            << gbk(u"纸张"_s) + ascii(QString(19, u' ')) + "58mm " + gbk(u"小票"_s) + "\n";
        // With both sides empty the gap is the full line, 32 spaces.
        QTest::newRow("kv empty") << 32 << Build([](EscPosBuilder& b) { b.kv(QString(), QString()); })
                                  << ascii(QString(32, u' ')) + "\n";

        QTest::newRow("divider on 32")
            << 32 << Build([](EscPosBuilder& b) { b.divider(u"="_s); }) << ascii(QString(32, u'=')) + "\n";
        QTest::newRow("divider on 48")
            << 48 << Build([](EscPosBuilder& b) { b.divider(u"-"_s); }) << ascii(QString(48, u'-')) + "\n";
        // A pattern two columns wide fits 16 times into 32 columns.
        QTest::newRow("two-column divider is cut to half")
            << 32 << Build([](EscPosBuilder& b) { b.divider(u"点"_s); }) << gbk(QString(16, u'点')) + "\n";
        QTest::newRow("empty divider")
            << 32 << Build([](EscPosBuilder& b) { b.divider(QString()); }) << hex("0A");
    }

    // Comparing hex text instead of raw bytes makes a failure readable, as control bytes would not
    // show.
    void escPos() {
        QFETCH(int, columns);
        QFETCH(Build, build);
        QFETCH(QByteArray, expected);
        EscPosBuilder builder(columns);
        build(builder);
        QCOMPARE(builder.build().toHex(' '), expected.toHex(' '));
    }

    // The bytes are taken and the switch is reset before the comparison, because a failing
    // QCOMPARE returns at once and would leave UTF-8 on for the tests that follow.
    void utf8ModeReachesReceiptLines() {
        PrinterTextEncoder::useUtf8 = true;
        const QByteArray bytes = EscPosBuilder(32).line(u"入库"_s).build();
        PrinterTextEncoder::useUtf8 = false;
        QCOMPARE(bytes, u"入库"_s.toUtf8() + "\n");
    }

    // build() neither empties the builder nor hands out its live buffer: the first result keeps
    // its two bytes after cut() is added, and the second holds both commands.
    void buildIsACopy() {
        EscPosBuilder builder(32);
        builder.init();
        const QByteArray first = builder.build();
        builder.cut();
        QCOMPARE(first, hex("1B40"));
        QCOMPARE(builder.build(), hex("1B401D564200"));
    }

    // Rows list the commands one per line, without line ends. Text made up of ASCII gets font
    // \"0\", other text the Chinese font.
    void tspl_data() {
        QTest::addColumn<TsplBuild>("build");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("init") << TsplBuild([](TsplBuilder& b) { b.init(); })
                              << QStringList{u"SIZE 40 mm,25 mm"_s, u"GAP 2 mm,0 mm"_s, u"DIRECTION 1"_s,
                                             u"SPEED 4"_s,          u"DENSITY 8"_s,     u"CLS"_s};
        QTest::newRow("ascii text") << TsplBuild([](TsplBuilder& b) { b.text(u"A-01-02"_s, 16, 56); })
                                    << QStringList{u"TEXT 16,56,\"0\",0,1,1,\"A-01-02\""_s};
        QTest::newRow("chinese text") << TsplBuild([](TsplBuilder& b) { b.text(u"一号仓"_s, 16, 16); })
                                      << QStringList{u"TEXT 16,16,\"TSS24.BF2\",0,1,1,\"一号仓\""_s};
        // A double quote would close the command's quoted argument early, so text() replaces it
        // with a single one.
        QTest::newRow("quote in text becomes a single quote")
            << TsplBuild([](TsplBuilder& b) { b.text(u"5\" shelf"_s, 0, 0); })
            << QStringList{u"TEXT 0,0,\"0\",0,1,1,\"5' shelf\""_s};
        // Both the carriage return and the line feed become a space, hence the two spaces before
        // PRINT.
        QTest::newRow("line break in text cannot start a command")
            << TsplBuild([](TsplBuilder& b) { b.text(u"A\r\nPRINT 99"_s, 1, 2); })
            << QStringList{u"TEXT 1,2,\"0\",0,1,1,\"A  PRINT 99\""_s};
        QTest::newRow("empty text") << TsplBuild([](TsplBuilder& b) { b.text(QString(), 16, 16); })
                                    << QStringList{u"TEXT 16,16,\"0\",0,1,1,\"\""_s};
        // Guards against filling the command in with QString::arg() step by step, where a %1
        // inside the text would be taken for a placeholder.
        QTest::newRow("percent signs stay as they are")
            << TsplBuild([](TsplBuilder& b) { b.text(u"%1 %2"_s, 3, 4); })
            << QStringList{u"TEXT 3,4,\"0\",0,1,1,\"%1 %2\""_s};
        QTest::newRow("barcode") << TsplBuild([](TsplBuilder& b) { b.barcode(u"A-01-02"_s, 16, 96, 64); })
                                 << QStringList{u"BARCODE 16,96,\"128\",64,1,0,2,4,\"A-01-02\""_s};
        // The fifth argument is the readable line under the bars: 1 by default, 0 here.
        QTest::newRow("barcode without its readable line")
            << TsplBuild([](TsplBuilder& b) { b.barcode(u"A-01-02"_s, 16, 96, 64, false); })
            << QStringList{u"BARCODE 16,96,\"128\",64,0,0,2,4,\"A-01-02\""_s};
        // In a barcode a quote is removed and not replaced, since a substitute character would
        // become part of what a scanner reads.
        QTest::newRow("quote in barcode is removed")
            << TsplBuild([](TsplBuilder& b) { b.barcode(u"A\"1\""_s, 16, 96, 64); })
            << QStringList{u"BARCODE 16,96,\"128\",64,1,0,2,4,\"A1\""_s};
        QTest::newRow("line break in barcode is removed")
            << TsplBuild([](TsplBuilder& b) { b.barcode(u"A1\nCLS"_s, 16, 96, 64); })
            << QStringList{u"BARCODE 16,96,\"128\",64,1,0,2,4,\"A1CLS\""_s};
    }

    // Checks the list of commands first, then the job: the same lines joined by CR LF, with one
    // more at the end so the last command is complete.
    void tspl() {
        QFETCH(TsplBuild, build);
        QFETCH(QStringList, lines);
        TsplBuilder builder(40, 25);
        build(builder);
        QCOMPARE(builder.lines, lines);
        QCOMPARE(builder.build(), (lines.join(u"\r\n"_s) + u"\r\n"_s).toUtf8());
    }

    // The switch must be off here for the check to mean anything: in GBK mode a label following
    // the switch would hold C8EB BFE2 in place of the UTF-8 bytes.
    void tsplSizeLineAndUtf8Regardless() {
        TsplBuilder builder(100, 8);
        builder.init().text(u"入库"_s, 0, 0);
        QCOMPARE(builder.lines.first(), u"SIZE 100 mm,8 mm"_s);
        // Labels are UTF-8 whatever the receipt switch says.
        QVERIFY(!PrinterTextEncoder::useUtf8);
        QVERIFY(builder.build().contains(u"入库"_s.toUtf8()));
    }

    // No commands still leave the closing CR LF, as build() adds it after joining an empty list.
    void emptyTsplBuildIsOneLineEnd() { QCOMPARE(TsplBuilder(40, 25).build(), hex("0D0A")); }

    // Up to 18 characters stay as they are. Longer text keeps 17 and gains the ellipsis, so the
    // result is again at most 18.
    void clip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("18 characters") << QString(18, u'仓') << QString(18, u'仓');
        QTest::newRow("19 characters") << QString(19, u'仓') << QString(17, u'仓') + u"…"_s;
        QTest::newRow("ascii, long") << QString(40, u'a') << QString(17, u'a') + u"…"_s;
        // Lengths count QChars, and this text has 20. A cut at 17 would fall inside the pair,
        // which sits at 17 and 18, so the cut moves back to 16.
        QTest::newRow("surrogate pair across the cut")
            << (QString(16, u'a') + fromCodePoint(0x1F600) + u"bc"_s) << QString(16, u'a') + u"…"_s;
        // The pair takes places 16 and 17, ends right at the cut and is kept whole.
        QTest::newRow("surrogate pair before the cut")
            << (QString(15, u'a') + fromCodePoint(0x1F600) + u"bcd"_s)
            << QString(15, u'a') + fromCodePoint(0x1F600) + u"…"_s;
    }

    void clip() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(PrintTemplates::clipText(text), expected);
    }

    // The expected label prints the code twice as text, above and below the bars, and therefore
    // turns the barcode's own readable line off.
    void locationLabel_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("warehouse");
        QTest::addColumn<QStringList>("lines");
        const QStringList head{u"SIZE 40 mm,25 mm"_s, u"GAP 2 mm,0 mm"_s, u"DIRECTION 1"_s,
                               u"SPEED 4"_s,          u"DENSITY 8"_s,     u"CLS"_s};
        QTest::newRow("chinese warehouse")
            << u"A-01-02"_s << u"一号仓"_s
            << head + QStringList{u"TEXT 16,16,\"TSS24.BF2\",0,1,1,\"一号仓\""_s,
                                  u"TEXT 16,56,\"0\",0,1,1,\"A-01-02\""_s,
                                  u"BARCODE 16,96,\"128\",64,0,0,2,4,\"A-01-02\""_s,
                                  u"TEXT 16,168,\"0\",0,1,1,\"A-01-02\""_s, u"PRINT 1,1"_s};
        QTest::newRow("ascii warehouse")
            << u"A-01-02"_s << u"Main store"_s
            << head + QStringList{u"TEXT 16,16,\"0\",0,1,1,\"Main store\""_s,
                                  u"TEXT 16,56,\"0\",0,1,1,\"A-01-02\""_s,
                                  u"BARCODE 16,96,\"128\",64,0,0,2,4,\"A-01-02\""_s,
                                  u"TEXT 16,168,\"0\",0,1,1,\"A-01-02\""_s, u"PRINT 1,1"_s};
        // The ellipsis of a clipped name is no ASCII: the Chinese font prints it.
        QTest::newRow("ascii warehouse, clipped; quotes in the code")
            << u"B\"7"_s << u"Main warehouse north wing"_s
            << head + QStringList{u"TEXT 16,16,\"TSS24.BF2\",0,1,1,\"Main warehouse no…\""_s,
                                  u"TEXT 16,56,\"0\",0,1,1,\"B'7\""_s,
                                  u"BARCODE 16,96,\"128\",64,0,0,2,4,\"B7\""_s,
                                  u"TEXT 16,168,\"0\",0,1,1,\"B'7\""_s, u"PRINT 1,1"_s};
        // Empty values still produce the complete set of commands, with empty quotes, so the line
        // count does not depend on the data.
        QTest::newRow("empty") << QString() << QString()
                               << head + QStringList{u"TEXT 16,16,\"0\",0,1,1,\"\""_s,
                                                     u"TEXT 16,56,\"0\",0,1,1,\"\""_s,
                                                     u"BARCODE 16,96,\"128\",64,0,0,2,4,\"\""_s,
                                                     u"TEXT 16,168,\"0\",0,1,1,\"\""_s, u"PRINT 1,1"_s};
    }

    // Decodes the job as UTF-8 for a readable comparison, then checks on the raw bytes that the
    // print command and its line end close the job.
    void locationLabel() {
        QFETCH(QString, code);
        QFETCH(QString, warehouse);
        QFETCH(QStringList, lines);
        const QByteArray bytes = PrintTemplates::locationLabel(code, warehouse);
        QCOMPARE(QString::fromUtf8(bytes), lines.join(u"\r\n"_s) + u"\r\n"_s);
        QVERIFY(bytes.endsWith("PRINT 1,1\r\n"));
    }
};

TALLYPORT_GUILESS_TEST(TestPrinterCommands)
#include "test_printer_commands.moc"
