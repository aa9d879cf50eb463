#pragma once

#include "screens/stocktake/quantity_sheet_state.h"
#include "toolkit/modal_sheet.h"

#include <QList>

#include <optional>

class ChoiceChip;
class ElidedLabel;
class ErpButton;
class IconLabel;
class NumberEdit;
class Page;
class QAbstractButton;
class QFrame;
class QLabel;

// The bottom sheet in which the counted quantity of one product is set
// exactly: book quantity, the count (typed, stepped or changed by chips), at
// once whether it matches the book, and "确认" or "取消".
class QuantitySheet : public ModalSheet {
    Q_OBJECT
public:
    QuantitySheet(QWidget* context, QString name, QString unit, double initial,
                  std::optional<double> systemQty);

    // Opens the sheet over `page` and gives the confirmed count, or nothing when
    // it is cancelled, dismissed or the page closes first.
    static QCoro::Task<std::optional<double>> ask(Page* page, QString name, QString unit, double initial,
                                                  std::optional<double> systemQty);
    // Opens this sheet and waits for it; the sheet must outlive the wait.
    QCoro::Task<std::optional<double>> ask();

    QuantitySheetState& state() { return m_state; }
    NumberEdit* quantityEdit() const { return m_edit; }
    QAbstractButton* minusButton() const { return m_minus; }
    QAbstractButton* plusButton() const { return m_plus; }
    const QList<ChoiceChip*>& chips() const { return m_chips; }
    QFrame* resultBox() const { return m_resultBox; }
    QLabel* resultLabel() const { return m_resultText; }
    ErpButton* cancelButton() const { return m_cancel; }
    ErpButton* confirmButton() const { return m_confirm; }

    // The object name of the chip for a step: chipMinus10, chipPlus5.
    static QString chipObjectName(double step);

private:
    class StepButton;
    void render();
    void submit();
    void followKeyboard();

    QuantitySheetState m_state;
    ElidedLabel* m_name;
    QLabel* m_system;
    QAbstractButton* m_minus;
    NumberEdit* m_edit;
    QAbstractButton* m_plus;
    QList<ChoiceChip*> m_chips;
    QFrame* m_resultBox;
    IconLabel* m_resultIcon;
    QLabel* m_resultText;
    QLabel* m_resultUnit;
    ErpButton* m_cancel;
    ErpButton* m_confirm;
    std::optional<double> m_answer;
};
