#pragma once

#include "screens/common/card_delegate.h"
#include "screens/documents/documents_screen_state.h"

// Draws a document of the centre's list as a card: the icon of its kind, its
// number, the kind, amount and day below it, and its status chip at the right.
class DocumentRowDelegate : public CardDelegate {
    Q_OBJECT
public:
    explicit DocumentRowDelegate(const DocumentsScreenState& state, QObject* parent = nullptr);

protected:
    void paintContent(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                      int row) const override;
    int contentHeight() const override;
    int rowCount() const override { return m_state.documents().rowCount(); }

private:
    const DocumentsScreenState& m_state;
};
