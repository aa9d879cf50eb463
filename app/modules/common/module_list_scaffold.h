#pragma once

#include "toolkit/page.h"

#include <QString>
#include <QStringList>

class AsyncListView;
class IconButton;
class ModuleListControllerBase;
class PdaSearchField;
class QAbstractItemDelegate;
class QHBoxLayout;
class QLabel;

// What a module's list page says: its frame, its search field's hint, and
// what its list says when it has no rows and no search narrows it.
struct ModuleListTexts {
    QString title;
    QString subtitle;
    // Above the title, "首页" first.
    QStringList breadcrumbs;
    QString searchHint;
    QString emptyTitle;
    QString emptyDescription;
    // A Material Icons name.
    QString emptyIcon;
};

// The page of an ERP list module: breadcrumbs, a search field (typing searches
// after a pause, Enter at once, × clears), an optional area of the module's
// (filters or a summary), a refresh button, a hairline, and the list: a
// skeleton while the first page loads, "加载失败" with "重试" when a load
// failed, the rows, the module's empty state, or "没有匹配的记录" with
// "清除筛选" when a search found nothing. The next page loads when fewer than
// 240 pixels remain to scroll or its entry at the end is drawn. The first page
// is asked for once the page is first shown.
//
// A module makes its view by deriving from it:
//
//     StockQueryView::StockQueryView(const AppScope& scope, QWidget* parent)
//         : ModuleListScaffold(texts, controller /* new ModuleListController<StockRow> */,
//                              new StockRowDelegate(...), parent) {
//         setFiltersArea(summary);   // optional; redraw it on controller().changed()
//         addAction(u"add"_s, u"新增"_s, u"addButton"_s);   // optional header actions
//         connect(this, &ModuleListScaffold::rowTapped, this, [](int row) { ... });
//     }
//
// The delegate draws one row of controller->model() (see ModuleRowDelegate for
// the rows' dividers); rows are identified by their index in the model.
class ModuleListScaffold : public Page {
    Q_OBJECT
public:
    // `controller` and `delegate` are taken over.
    ModuleListScaffold(const ModuleListTexts& texts, ModuleListControllerBase* controller,
                       QAbstractItemDelegate* delegate, QWidget* parent = nullptr);
    ~ModuleListScaffold() override;

    // The module's area beside the search field (filters, a summary); taken
    // over, replacing the one before. The module keeps it up to date.
    void setFiltersArea(QWidget* area);

    const ModuleListTexts& texts() const { return m_texts; }
    ModuleListControllerBase& listController() const { return *m_controller; }
    QLabel* breadcrumbs() const { return m_breadcrumbs; }
    PdaSearchField* searchField() const { return m_search; }
    QWidget* filtersArea() const { return m_filters; }
    IconButton* refreshButton() const { return m_refresh; }
    AsyncListView* list() const { return m_list; }

Q_SIGNALS:
    // A row was tapped (or Enter pressed on it): its index in the model.
    void rowTapped(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    // Empties the search field and loads the list without a search.
    void clearSearch();

    ModuleListTexts m_texts;
    ModuleListControllerBase* m_controller;
    QLabel* m_breadcrumbs = nullptr;
    PdaSearchField* m_search = nullptr;
    QHBoxLayout* m_filtersRow = nullptr;
    QWidget* m_filters = nullptr;
    IconButton* m_refresh = nullptr;
    AsyncListView* m_list = nullptr;
    // Whether the empty state in place is the one for a search.
    bool m_noMatchShown = false;
    bool m_started = false;
};
