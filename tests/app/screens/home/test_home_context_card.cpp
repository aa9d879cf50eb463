/*
 * Checks how the home card's headline, status line, colour, weight, icon and sync button follow
 * from a warehouse name and three counters. Each data row gives the four inputs and the six
 * expected results, and card() makes one HomeContextCard from the inputs and compares it.
 */
#include "screens/home/home_context_card.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Icon = HomeContextCard::Icon;
// Makes the optional known to Qt's meta-type system, which test data columns rely on.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestHomeContextCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void card_data();
    void card();
};

void TestHomeContextCard::card_data() {
    QTest::addColumn<std::optional<QString>>("warehouse");
    QTest::addColumn<int>("stocktakePending");
    QTest::addColumn<int>("queuePending");
    QTest::addColumn<int>("queueFailed");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QRgb>("color");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("sync");

    const std::optional<QString> none;
    const std::optional<QString> main = u"一号仓"_s;
    QTest::newRow("all synced") << none << 0 << 0 << 0 << u"未选择仓库"_s << u"数据已全部同步"_s
                                << 0xFF388E3Cu << false << false << false;
    // Both stores add up in one number: 3 stocktake results and 2 queued operations give 5.
    QTest::newRow("waiting from both stores") << main << 3 << 2 << 0 << u"一号仓"_s << u"5 条离线数据待同步"_s
                                              << 0xFFEF6C00u << true << false << true;
    QTest::newRow("only a given-up operation")
        << none << 0 << 1 << 1 << u"未选择仓库"_s << u"1 条同步失败，需人工处理"_s << 0xFFD32F2Fu << true
        << true << true;
    // With 4 queued and 1 failed, the text names the failure count alone.
    QTest::newRow("failure wins over waiting")
        << main << 0 << 4 << 1 << u"一号仓"_s << u"1 条同步失败，需人工处理"_s << 0xFFD32F2Fu << true << true
        << true;
    QTest::newRow("stocktake results only") << main << 1 << 0 << 0 << u"一号仓"_s << u"1 条离线数据待同步"_s
                                            << 0xFFEF6C00u << true << false << true;
}

void TestHomeContextCard::card() {
    QFETCH(std::optional<QString>, warehouse);
    QFETCH(int, stocktakePending);
    QFETCH(int, queuePending);
    QFETCH(int, queueFailed);
    const HomeContextCard card =
        HomeContextCard::from(warehouse, stocktakePending, queuePending, queueFailed);
    // QTEST fetches the expected value from the named column itself, so those columns need no
    // QFETCH above.
    QTEST(card.headline, "headline");
    QTEST(card.status, "status");
    QTEST(card.statusColor.rgba(), "color");
    QTEST(card.statusBold, "bold");
    QTEST(card.icon == Icon::error, "error");
    QTEST(card.showSync, "sync");
}

TALLYPORT_TEST(TestHomeContextCard)
#include "test_home_context_card.moc"
