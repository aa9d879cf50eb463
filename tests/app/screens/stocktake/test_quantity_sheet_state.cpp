/*
 * Checks the logic behind the quantity sheet without any widget: reading the typed text, stepping
 * it, comparing it with the book quantity and deciding whether it may be confirmed. The text is
 * the state everything else is derived from. setText() and bump() change it, and verdict(),
 * parsedValue(), isValid() and confirmed() read it afresh. Reading is lenient for display, where
 * text that is no count stands for 0, and strict for confirming, where the same text gives
 * nothing.
 */
#include "screens/stocktake/quantity_sheet_state.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using Outcome = QuantitySheetState::Outcome;

// Each slot builds its own state object, so no text or signal count carries over between rows.
class TestQuantitySheetState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theInitialCountIsWrittenLikeEveryQuantity_data();
    void theInitialCountIsWrittenLikeEveryQuantity();
    void theBookLineHasThousandsSeparators_data();
    void theBookLineHasThousandsSeparators();
    void theResultBoxComparesTheTypedCountWithTheBook_data();
    void theResultBoxComparesTheTypedCountWithTheBook();
    void anUnknownBookQuantityShowsNoFigureAndNoComparison();
    void stepsStayWithinZeroAndTheLimit_data();
    void stepsStayWithinZeroAndTheLimit();
    void chipsComeInTheirOrderWithSignedLabels();
    void onlyACountCanBeConfirmed_data();
    void onlyACountCanBeConfirmed();
    void everyChangeOfTheTextIsAnnounced();
};

void TestQuantitySheetState::theInitialCountIsWrittenLikeEveryQuantity_data() {
    QTest::addColumn<double>("initial");
    QTest::addColumn<QString>("text");
    QTest::newRow("integral without decimals") << 3.0 << u"3"_s;
    QTest::newRow("zero") << 0.0 << u"0"_s;
    QTest::newRow("a fraction with exactly two") << 2.5 << u"2.50"_s;
    // 7.125 is exact in binary, so this is a true half: rounding halves to even would give 7.12
    // instead.
    QTest::newRow("a half at the third decimal rounds away from zero") << 7.125 << u"7.13"_s;
    // The field holds text that is read back as a number, so grouping is left to the book line.
    QTest::newRow("no thousands separator in the input") << 12000.0 << u"12000"_s;
}

// The constructor and the static formatter must agree, since the text a state starts with is the
// formatted initial count.
void TestQuantitySheetState::theInitialCountIsWrittenLikeEveryQuantity() {
    QFETCH(double, initial);
    QFETCH(QString, text);
    QuantitySheetState state(u"洗衣液"_s, u"瓶"_s, initial, 0);
    QCOMPARE(state.text(), text);
    QCOMPARE(QuantitySheetState::formatQuantity(initial), text);
}

// Same decimals rule as the input, none for a whole number and two otherwise, plus grouping:
// 1234.567 becomes 1,234.57.
void TestQuantitySheetState::theBookLineHasThousandsSeparators_data() {
    QTest::addColumn<double>("systemQty");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("line");
    QTest::newRow("integral") << 5.0 << u"件"_s << u"账面数量 5 件"_s;
    QTest::newRow("zero") << 0.0 << u"件"_s << u"账面数量 0 件"_s;
    QTest::newRow("thousands") << 1200.0 << u"箱"_s << u"账面数量 1,200 箱"_s;
    QTest::newRow("a fraction with two decimals") << 2.5 << u"kg"_s << u"账面数量 2.50 kg"_s;
    QTest::newRow("a fraction in the thousands") << 1234.567 << u"kg"_s << u"账面数量 1,234.57 kg"_s;
}

void TestQuantitySheetState::theBookLineHasThousandsSeparators() {
    QFETCH(double, systemQty);
    QFETCH(QString, unit);
    QFETCH(QString, line);
    QuantitySheetState state(u"大米"_s, unit, 0, systemQty);
    QCOMPARE(state.systemLine(), line);
}

// The difference is count minus book: below zero a shortage, above it a surplus. The figure is
// shown without a sign because the word already gives the direction.
void TestQuantitySheetState::theResultBoxComparesTheTypedCountWithTheBook_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("systemQty");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("shortage") << u"3"_s << 5.0 << Outcome::shortage << u"swap_vert"_s << u"盘亏 2"_s;
    QTest::newRow("surplus with two decimals")
        << u"2.50"_s << 2.0 << Outcome::surplus << u"swap_vert"_s << u"盘盈 0.50"_s;
    QTest::newRow("match") << u"5"_s << 5.0 << Outcome::match << u"check_circle"_s << u"账实相符"_s;
    // Numbers are compared, not texts, so "5.00" equals 5.
    QTest::newRow("match written differently")
        << u"5.00"_s << 5.0 << Outcome::match << u"check_circle"_s << u"账实相符"_s;
    QTest::newRow("empty counts as 0")
        << QString() << 5.0 << Outcome::shortage << u"swap_vert"_s << u"盘亏 5"_s;
    // Read as 0 and compared with a book quantity of 0, the text gives a match, although it could
    // not be confirmed. A verdict therefore says nothing about validity.
    QTest::newRow("letters count as 0")
        << u"abc"_s << 0.0 << Outcome::match << u"check_circle"_s << u"账实相符"_s;
    // The text is replaced by 0 as a whole: 0 - 2 is a shortage of 2. Using the -3 would give 5.
    QTest::newRow("a negative number is no count")
        << u"-3"_s << 2.0 << Outcome::shortage << u"swap_vert"_s << u"盘亏 2"_s;
    QTest::newRow("spaces around") << u" 7 "_s << 4.0 << Outcome::surplus << u"swap_vert"_s << u"盘盈 3"_s;
    QTest::newRow("full-width digits")
        << u"１２"_s << 10.0 << Outcome::surplus << u"swap_vert"_s << u"盘盈 2"_s;
    // 0.1 + 0.2 is slightly more than 0.3 in binary, so an exact comparison would report a
    // shortage of 0.00. The comparison needs a small tolerance.
    QTest::newRow("rounding noise of the book quantity is no difference")
        << u"0.3"_s << (0.1 + 0.2) << Outcome::match << u"check_circle"_s << u"账实相符"_s;
    // The counterpart of the row above: 1.004 - 1 = 0.004 is a surplus even though its figure
    // rounds to 0.00. The tolerance must stay below 0.004, and the outcome is not taken from the
    // rounded figure.
    QTest::newRow("a small real difference stays one")
        << u"1.004"_s << 1.0 << Outcome::surplus << u"swap_vert"_s << u"盘盈 0.00"_s;
}

void TestQuantitySheetState::theResultBoxComparesTheTypedCountWithTheBook() {
    QFETCH(QString, text);
    QFETCH(double, systemQty);
    QFETCH(Outcome, outcome);
    QFETCH(QString, icon);
    QFETCH(QString, verdict);
    // The initial 1 is irrelevant, as setText() replaces it before the verdict is read.
    QuantitySheetState state(u"洗衣液"_s, u"瓶"_s, 1, systemQty);
    state.setText(text);
    const auto shown = state.verdict();
    QVERIFY(shown);
    QCOMPARE(shown->outcome, outcome);
    QCOMPARE(shown->iconName, icon);
    QCOMPARE(shown->text, verdict);
}

// A blind count sends no book quantity: "账面 0" and "盘盈 7" would be false figures.
void TestQuantitySheetState::anUnknownBookQuantityShowsNoFigureAndNoComparison() {
    // std::nullopt means no book quantity, which differs from a book quantity of 0: there is no
    // verdict at all, yet the count of 7 can still be confirmed.
    QuantitySheetState state(u"洗衣液"_s, u"瓶"_s, 7, std::nullopt);
    QCOMPARE(state.systemLine(), u"无账面数量"_s);
    QVERIFY(!state.verdict());
    QCOMPARE(state.confirmed(), std::optional<double>(7));
}

// A step reads the text, adds, keeps the sum between 0 and 999999 and writes it back in the usual
// format.
void TestQuantitySheetState::stepsStayWithinZeroAndTheLimit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("after");
    QTest::newRow("plus one") << u"3"_s << 1.0 << u"4"_s;
    QTest::newRow("minus one") << u"3"_s << -1.0 << u"2"_s;
    QTest::newRow("minus one at zero stays zero") << u"0"_s << -1.0 << u"0"_s;
    QTest::newRow("-10 on 4 gives 0") << u"4"_s << -10.0 << u"0"_s;
    QTest::newRow("-5 on a fraction gives 0") << u"2.5"_s << -5.0 << u"0"_s;
    // 999990 + 50 = 1000040 is over the limit and is cut to 999999.
    QTest::newRow("+50 close to the limit stops there") << u"999990"_s << 50.0 << u"999999"_s;
    QTest::newRow("+1 at the limit stays") << u"999999"_s << 1.0 << u"999999"_s;
    QTest::newRow("a typed number over the limit comes down to it") << u"1000000"_s << -1.0 << u"999999"_s;
    // 7.125 + 1 = 8.125, written as 8.13. The third decimal is lost for good, because the text is
    // the only place the count is kept.
    QTest::newRow("a typed fraction is rounded to two decimals") << u"7.125"_s << 1.0 << u"8.13"_s;
    QTest::newRow("a fraction keeps two decimals") << u"0.5"_s << 10.0 << u"10.50"_s;
    QTest::newRow("empty starts from 0") << QString() << 5.0 << u"5"_s;
    QTest::newRow("letters start from 0") << u"abc"_s << 1.0 << u"1"_s;
    // The start is 0, not -3, so the result is 5 and not 2.
    QTest::newRow("a negative number starts from 0") << u"-3"_s << 5.0 << u"5"_s;
    QTest::newRow("spaces around are read") << u" 6 "_s << 10.0 << u"16"_s;
}

void TestQuantitySheetState::stepsStayWithinZeroAndTheLimit() {
    QFETCH(QString, text);
    QFETCH(double, step);
    QFETCH(QString, after);
    QuantitySheetState state(u"洗衣液"_s, u"瓶"_s, 1, 0);
    state.setText(text);
    state.bump(step);
    QCOMPARE(state.text(), after);
    // Whatever the text was before, a step leaves a count that can be confirmed, even after "abc".
    QVERIFY(state.isValid());
}

// The order of the list is the order of the chips, and a positive step carries an explicit plus so
// that it cannot be read as a count.
void TestQuantitySheetState::chipsComeInTheirOrderWithSignedLabels() {
    const QList<double> steps{-10, -5, 5, 10, 50};
    QCOMPARE(QuantitySheetState::chipSteps(), steps);
    QStringList labels;
    for (double step : QuantitySheetState::chipSteps())
        labels << QuantitySheetState::chipLabel(step);
    QCOMPARE(labels, (QStringList{u"-10"_s, u"-5"_s, u"+5"_s, u"+10"_s, u"+50"_s}));
}

// Pairs each text with the answer a confirm would give; none stands for a refusal.
void TestQuantitySheetState::onlyACountCanBeConfirmed_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("confirmed");
    const std::optional<double> none;
    QTest::newRow("typed decimals are kept as typed") << u"7.125"_s << std::optional<double>(7.125);
    QTest::newRow("spaces around") << u" 12 "_s << std::optional<double>(12);
    QTest::newRow("zero") << u"0"_s << std::optional<double>(0);
    // The limit of 999999 binds the steps only. A larger number that is typed is accepted
    // unchanged.
    QTest::newRow("typed over the step limit") << u"1000000"_s << std::optional<double>(1000000);
    QTest::newRow("full-width digits") << u"１２"_s << std::optional<double>(12);
    QTest::newRow("empty") << QString() << none;
    QTest::newRow("spaces") << u"   "_s << none;
    QTest::newRow("letters") << u"abc"_s << none;
    QTest::newRow("two points") << u"1..2"_s << none;
    // QString's number parsing accepts "inf" and "nan", so a successful conversion is not enough
    // and these two have to be turned away separately.
    QTest::newRow("infinity") << u"inf"_s << none;
    QTest::newRow("not a number") << u"nan"_s << none;
    QTest::newRow("negative") << u"-1"_s << none;
}

void TestQuantitySheetState::onlyACountCanBeConfirmed() {
    QFETCH(QString, text);
    QFETCH(std::optional<double>, confirmed);
    QuantitySheetState state(u"洗衣液"_s, u"瓶"_s, 1, 0);
    state.setText(text);
    QCOMPARE(state.confirmed(), confirmed);
    QCOMPARE(state.isValid(), confirmed.has_value());
    // parsedValue() gives 0 both for "0" and for text that is no count. Only confirmed() or
    // isValid() tells the two apart.
    QCOMPARE(state.parsedValue(), confirmed.value_or(0));
    QCOMPARE(QuantitySheetState::invalidMessage(), u"请输入有效的实盘数量"_s);
}

// The signal follows changes of the text, not calls. From "1": "12" is the first change, the
// repeated "12" none, the step to "13" the second, "0" the third, and the step down from 0 leaves
// "0" and adds none.
void TestQuantitySheetState::everyChangeOfTheTextIsAnnounced() {
    QuantitySheetState state(u"洗衣液"_s, u"瓶"_s, 1, 0);
    QSignalSpy changed(&state, &QuantitySheetState::changed);
    state.setText(u"12"_s);
    QCOMPARE(changed.size(), 1);
    state.setText(u"12"_s);
    QCOMPARE(changed.size(), 1);
    state.bump(1);
    QCOMPARE(changed.size(), 2);
    // At the bound the text stays the same and nothing needs redrawing.
    state.setText(u"0"_s);
    state.bump(-1);
    QCOMPARE(changed.size(), 3);
}

TALLYPORT_GUILESS_TEST(TestQuantitySheetState)
#include "test_quantity_sheet_state.moc"
