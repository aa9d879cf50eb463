#include "main/app_environment.h"

#include <engine/app_context.h>

#include <QLabel>
#include <QLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

extern "C" __attribute__((visibility("default"))) int tallyport_app_entry(engine::AppContext* context) {
    installAppEnvironment();
    context->setTitle(u"仓立达 · 盘点机"_s);

    auto* title = new QLabel(u"仓立达 · 盘点机"_s);
    title->setObjectName(u"placeholderTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    QFont font(u"ErpSans"_s);
    font.setPointSize(22);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    context->rootView()->layout()->addWidget(title);
    return 0;
}
