#include "toolkit/accessibility_audit.h"

#include "toolkit/modal_sheet.h"
#include "toolkit/page.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {
// Deeper than any screen nests; a guard against an interface that lists its parent as its child.
constexpr int kMaxDepth = 80;

// The roles of what a user presses, types into, ticks, picks or slides.
bool isControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::ListItem:
    case QAccessible::Cell:
    case QAccessible::TreeItem:
    case QAccessible::PageTab:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropGrid:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::HotkeyField:
        return true;
    default:
        return false;
    }
}

QString roleName(QAccessible::Role role) {
    const char* key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(int(role));
}

// The kit and the screens name their titles so ("appBarTitle", "dialogTitle",
// "tileTitle", "contextHeadline", "moreHeading", a card's "deviceName" …).
bool isTitleName(const QString& objectName) {
    static const QRegularExpression titles(u"(title|headline|heading|name)(label|text)?$"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    return !objectName.isEmpty() && titles.match(objectName).hasMatch();
}

bool isTitle(const QObject* object) {
    if (!object)
        return false;
    // A page and a sheet carry their title as their own name.
    if (qobject_cast<const Page*>(object))
        return true;
    if (auto* sheet = qobject_cast<const ModalSheet*>(object))
        return !sheet->title().isEmpty();
    return isTitleName(object->objectName());
}

QString segment(QAccessibleInterface* node) {
    if (QObject* object = node->object())
        return object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                              : object->objectName();
    if (QAccessibleTableCellInterface* cell = node->tableCellInterface())
        return u"row %1"_s.arg(cell->rowIndex());
    return roleName(node->role());
}

struct Walker {
    AccessibilityAudit audit;

    void offend(const QString& path, QAccessible::Role role, const QString& problem) {
        audit.offenders.append({path, roleName(role), problem});
    }

    void walk(QAccessibleInterface* node, const QString& parentPath, int depth) {
        if (!node || !node->isValid() || depth > kMaxDepth)
            return;
        const QAccessible::State state = node->state();
        // Hidden widgets and rows scrolled out of the view: not on the screen now.
        if (state.invisible)
            return;
        ++audit.walked;
        const QString path = parentPath.isEmpty() ? segment(node) : parentPath + u'/' + segment(node);
        const QAccessible::Role role = node->role();
        const bool named = !node->text(QAccessible::Name).trimmed().isEmpty();
        QObject* object = node->object();

        if (isControl(role) && !named) {
            offend(path, role, u"control without a name"_s);
        } else if (role == QAccessible::Dialog && !named) {
            // What a screen reader says as the dialog opens.
            offend(path, role, u"dialog without a title"_s);
        } else if (!named && state.focusable && role == QAccessible::Client &&
                   !qobject_cast<QAbstractScrollArea*>(object)) {
            // A widget of our own that takes the keyboard focus is something to operate.
            offend(path, role, u"focusable widget without a name"_s);
        } else if (isTitle(object) && !named && node->text(QAccessible::Value).trimmed().isEmpty()) {
            offend(path, role, u"title without text"_s);
        }

        const int count = node->childCount();
        for (int i = 0; i < count; ++i)
            walk(node->child(i), path, depth + 1);
    }
};
} // namespace

QString AccessibilityAudit::report() const {
    QStringList lines;
    for (const AccessibilityOffender& offender : offenders)
        lines << u"%1 [%2]: %3"_s.arg(offender.path, offender.role, offender.problem);
    return lines.join(u'\n');
}

AccessibilityAudit auditAccessibility(QWidget& root) {
    Walker walker;
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&root);
    if (!top) {
        walker.offend(root.objectName(), QAccessible::NoRole, u"no accessible interface"_s);
        return walker.audit;
    }
    walker.walk(top, {}, 0);
    return walker.audit;
}
