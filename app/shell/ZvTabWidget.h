#pragma once
// The main window's tabs of image views. Closing a view always goes through
// here: a view with unsaved changes is asked about first.

#include <QTabWidget>

class QMenu;

class ZvTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit ZvTabWidget(QWidget* parent = nullptr);

    // Closes every view but the one at except (-1: none), last tab first;
    // false when the user cancelled (views closed before stay closed).
    bool closeAllViews(int except);
    void setCurrentTabModified(bool modified);
    // Adds or removes the "*" of the tab at index.
    void setTabModified(int index, bool modified);
    bool eventFilter(QObject* object, QEvent* event) override;

    QMenu* contextMenu() const { return m_menu; }

public slots:
    // False when the view stays open.
    bool closeWidgetAt(int index);
    void onCloseAct();
    void onCloseOtherAct();

private:
    int ask(int buttons);
    bool closeView(int index, bool save);

    QMenu* m_menu;
};
