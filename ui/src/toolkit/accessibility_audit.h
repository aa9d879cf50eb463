#pragma once

#include <QList>
#include <QString>

class QWidget;

// What a screen reader or a UI automation client cannot tell about one node of
// the accessibility tree.
struct AccessibilityOffender {
    // The nodes from the walked widget down to this one: object names, class
    // names where a widget has none, "row N" for a list's rows.
    QString path;
    // The node's accessible role, as QAccessible spells it ("PushButton").
    QString role;
    QString problem;
};

// One walk of a screen's accessibility tree.
struct AccessibilityAudit {
    // How many shown nodes the walk reached: a walk that reaches almost none
    // means the interfaces were not made, not that the screen is fine.
    int walked = 0;
    QList<AccessibilityOffender> offenders;

    // One line per offender, for a test's failure message or the tour's log.
    QString report() const;
};

// Walks the shown part of the accessibility tree under `root` (as an
// assistive client does, through QAccessible's interfaces) and lists every
// control a user operates that has no name, every list row without text, and
// every page, sheet or card title that exposes no text. It needs no
// assistive client attached: the interfaces are made on demand, offscreen too.
AccessibilityAudit auditAccessibility(QWidget& root);
