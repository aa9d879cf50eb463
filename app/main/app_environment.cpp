#include "main/app_environment.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {

void installFonts() {
    QFont::insertSubstitutions(u"ErpSans"_s, {u"PingFang SC"_s, u"Microsoft YaHei"_s, u"Noto Sans CJK SC"_s,
                                              u"Source Han Sans SC"_s, u"sans-serif"_s});
    if (!QFontDatabase::families().contains(u"Material Icons"_s)) {
        // Debian's icon font package; fontconfig usually lists it already.
        QFontDatabase::addApplicationFont(
            u"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"_s);
    }
}

void installChinese() {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto* qtTexts = new QTranslator(QCoreApplication::instance());
    if (qtTexts->load(chinese, u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
}

} // namespace

void installAppEnvironment() {
    installFonts();
    installChinese();
}
