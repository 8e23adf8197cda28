#pragma once
// Pages of the preferences dialog: language, result-table columns and the
// default pens of the measurement shapes.

#include "app/shell/ShapeProperty.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QListWidget;
class QListWidgetItem;
class QRadioButton;
class QTreeWidget;
class ZvMeasureItem;

class ZvLangPanel : public QWidget {
    Q_OBJECT
public:
    explicit ZvLangPanel(QWidget* parent = nullptr);
    void setLanguage(const QString& code);
    // Code of the first button that is on; empty when none is.
    QString language() const;
    QList<QRadioButton*> buttons() const { return m_buttons; }

private:
    QList<QRadioButton*> m_buttons;
};

class ZvOptionPanel : public QWidget {
    Q_OBJECT
public:
    explicit ZvOptionPanel(QWidget* parent = nullptr);
    // Only a list with one entry per row is taken.
    void setStates(const QList<bool>& states);
    QList<bool> states() const;
    QListWidget* list() const { return m_list; }

public slots:
    void onItemClicked(QListWidgetItem* item);

private:
    QListWidget* m_list;
};

class PropTreeItem : public QWidget {
    Q_OBJECT
public:
    PropTreeItem(int width, const QColor& colour, int style, QWidget* parent = nullptr);
    ZvMeasureItem* widthEditor() const { return m_width; }
    ZvMeasureItem* colourEditor() const { return m_colour; }
    ZvMeasureItem* styleEditor() const { return m_style; }
    void setValues(int width, const QColor& colour, int style);

signals:
    void treeItemChanged();

private:
    ZvMeasureItem* m_width;
    ZvMeasureItem* m_colour;
    ZvMeasureItem* m_style;
};

class QTreeWidgetItem;

class ZvShapeSetPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShapeTypes = 25;
    explicit ZvShapeSetPanel(QWidget* parent = nullptr);
    // Takes a list of 25 entries; any other length changes nothing.
    void setProperties(const QList<ShapeProperty>& properties);
    QList<ShapeProperty> properties() const { return m_properties; }
    PropTreeItem* row(int type) const;

public slots:
    void onDefBtnClicked();
    void onTreeItemChanged();

private:
    QTreeWidget* m_tree;
    QList<ShapeProperty> m_properties;
};
