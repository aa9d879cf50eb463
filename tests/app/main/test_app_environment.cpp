/*
 * Installs the application environment and checks that default locale, long dates and Qt's
 * standard texts are Chinese.
 */
#include "main/app_environment.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAppEnvironment : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anEnglishDeviceStillGetsChinese();
};

void TestAppEnvironment::anEnglishDeviceStillGetsChinese() {
    installAppEnvironment();
    QCOMPARE(QLocale().name(), u"zh_CN"_s);
    // The first five characters are the year and its sign; the rest of the long format is left
    // open.
    QCOMPARE(QLocale().toString(QDate(2026, 12, 16), QLocale::LongFormat).left(5), u"2026年"_s);
    // The toolkit's own standard texts come in Chinese too.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"取消"_s);
}

TALLYPORT_TEST(TestAppEnvironment)
#include "test_app_environment.moc"
