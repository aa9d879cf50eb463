#pragma once

#include "toolkit/modal_sheet.h"
#include "toolkit/screen_host.h"

#include <optional>

class ListTile;

// A bottom sheet listing choices; a tap on a row closes it with that row.
class ChoiceSheet : public ModalSheet {
    Q_OBJECT
public:
    ChoiceSheet(QWidget* context, const ChoiceRequest& request);

    QCoro::Task<std::optional<int>> ask();

    QList<ListTile*> rows() const { return m_rows; }

private:
    QList<ListTile*> m_rows;
    std::optional<int> m_chosen;
};
