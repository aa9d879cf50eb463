/*
 * Registers the fonts, then sets the default locale and Qt's own translations; the application
 * object must already exist, since the translator becomes its child.
 */
#include "main/app_environment.h"

#include "tokens/typography.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {

void installChinese() {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto* qtTexts = new QTranslator(QCoreApplication::instance());
    // When no file matches, the translator is dropped and Qt's texts stay untranslated.
    if (qtTexts->load(chinese, u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
}

} // namespace

void installAppEnvironment() {
    // The "ErpSans" family; the icon font loads itself on first use.
    ErpText::installFonts();
    installChinese();
}
