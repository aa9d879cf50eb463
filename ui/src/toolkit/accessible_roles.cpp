#include "toolkit/accessible_roles.h"

#include "toolkit/elided_label.h"
#include "toolkit/modal_sheet.h"

#include <QAccessibleWidget>

namespace {
// Asked with the most derived class name first, so a subclass (a confirm
// dialog is a sheet) is answered here too.
QAccessibleInterface* kitInterface(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (qobject_cast<ElidedLabel*>(widget))
        return new QAccessibleWidget(widget, QAccessible::StaticText);
    if (qobject_cast<ModalSheet*>(widget))
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    return nullptr;
}
} // namespace

void installAccessibleRoles() {
    static const bool installed = [] {
        QAccessible::installFactory(kitInterface);
        return true;
    }();
    Q_UNUSED(installed);
}
