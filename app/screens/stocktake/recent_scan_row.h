#pragma once

#include "screens/stocktake/scan_screen_state.h"

#include <QAbstractButton>

// One product of the scan screen's recent list: name, book quantity, the
// difference when there is one, and the count in large figures. A tap opens
// the quantity sheet.
class RecentScanRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit RecentScanRow(const ScanScreenState::RecentScan& scan, QWidget* parent = nullptr);

    QString subtitle() const;
    // Empty when the count matches the book.
    QString differenceText() const;
    QString countText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScanScreenState::RecentScan m_scan;
};
