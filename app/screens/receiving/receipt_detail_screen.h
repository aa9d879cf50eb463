#pragma once

#include "main/app_scope.h"
#include "screens/receiving/receipt_detail_screen_state.h"
#include "toolkit/page.h"

#include <vector>

class CircularProgress;
class IconButton;
class PdaEmptyState;
class PdaPrimaryButton;
class PdaScanField;
class PdaSecondaryButton;
class QScrollArea;
class QVBoxLayout;
class ReceiptHeaderCard;
class ReceiptLineCard;

// A receipt's lines to check and book: the scan field, the header card, one
// card per line, and "保存" / "完成入库" while the receipt can be changed.
class ReceiptDetailScreen : public Page {
    Q_OBJECT
public:
    ReceiptDetailScreen(const AppScope& scope, qint64 receiptId, QWidget* parent = nullptr);
    ~ReceiptDetailScreen() override;

    ReceiptDetailScreenState& state() const { return *m_state; }
    PdaScanField* scanField() const { return m_scan; }
    const std::vector<ReceiptLineCard*>& cards() const { return m_cards; }

    // Unsaved drafts are not dropped without asking.
    void requestBack() override;

private:
    QWidget* buildList();
    QWidget* buildBottomBar();
    void render();
    void renderCards();
    void showError(const QString& message);
    void locate(qint64 lineId);

    ReceiptDetailScreenState* m_state;
    PdaScanField* m_scan = nullptr;
    IconButton* m_reject = nullptr;
    CircularProgress* m_spinner = nullptr;
    QWidget* m_errorHolder = nullptr;
    QVBoxLayout* m_errorLayout = nullptr;
    QString m_shownError;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_banner = nullptr;
    ReceiptHeaderCard* m_header = nullptr;
    PdaEmptyState* m_noLines = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    std::vector<ReceiptLineCard*> m_cards;
    PdaSecondaryButton* m_save = nullptr;
    PdaPrimaryButton* m_complete = nullptr;
};
